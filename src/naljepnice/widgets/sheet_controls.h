#pragma once
// The controls both makers' settings panels are built from: a titled section
// card, a continuous slider with its value, a drop-down beside its caption
// and a small number field beside its caption.
#include "app/widgets/tesmor_neu_app_bar.h"
#include "utils/typed_amount.h"

#include <QList>
#include <QString>
#include <optional>
#include <QWidget>
#include <functional>
#include <utility>

class CustomLabelType;

class DsText;
class NeuDropdown;
class NeuField;
class NeuSlider;
class QScrollArea;

namespace naljepnice {

// A raised card: an icon box with `icon`, the title (and a trailing control
// at the right, when given), then `child` under them.
QWidget *sectionCard(QWidget *child, const QString &icon, const QString &title, QWidget *trailing = nullptr);

// A caption row (optional icon, caption, the value with two decimals at its
// right) over a continuous slider from `min` to `max` in a sunk frame. The
// slider shows the value clamped to the range and reports every movement.
class ValueSlider : public QWidget
{
    Q_OBJECT
public:
    ValueSlider(const QString &icon, const QString &caption, double min, double max, double value,
                std::function<void(double)> onChanged, QWidget *parent = nullptr);
    // Shows `value` without reporting it (the caption shows it unclamped).
    void setValue(double value);
    // How far an arrow key and a click on the track (or Page Up/Down) move
    // the value, in its own units (default: a hundredth and a tenth of the
    // range); the value reported is then a whole number of single steps.
    void setValueSteps(double single, double page);
    // How the caption writes the value (default: two decimals, "0.70").
    void setValueFormat(std::function<QString(double)> format);
    double shownValue() const { return m_value; }
    NeuSlider *slider() const { return m_slider; }
    DsText *valueText() const { return m_valueText; }
    // The slider position of a value, and back (1000 steps over the range).
    int positionOf(double value) const;
    double valueAt(int position) const;

private:
    double m_min;
    double m_max;
    double m_value;
    bool m_setting = false;
    double m_snap = 0; // the single step of setValueSteps, 0 for none
    NeuSlider *m_slider;
    DsText *m_valueText;
    std::function<void(double)> m_onChanged;
    std::function<QString(double)> m_format;
};

// Entries of a drop-down: what it shows and the value (as text) it stands for.
using DropEntries = QList<std::pair<QString, QString>>;

// An icon and a caption at the left, the drop-down at the right.
struct CaptionedDropdown
{
    QWidget *row;
    NeuDropdown *dropdown;
};
CaptionedDropdown captionedDropdown(const QString &icon, const QString &caption, int dropdownWidth);

// The caption at the left and a one-line field `width` wide at the right;
// every edit reports the text.
struct CaptionedField
{
    QWidget *row;
    NeuField *field;
};
CaptionedField captionedNumberField(const QString &caption, const tesmor::AmountText &text, int width,
                                    std::function<void(const QString &)> onChanged);

// The line under a maker's count fields that says why they cannot be
// printed (in the error colour, wrapping), hidden while there is nothing to
// say; `showCountNote` sets it.
DsText *countNote();
void showCountNote(DsText *note, const QString &problem);
// A count as the panels show it: "–" for none (a figure of a refused count).
QString countFigure(std::optional<int> count);

// The grid choices: "Nema", "Prikaži", "Podebljano" for the GridOption names.
const DropEntries &gridEntries();
// Every type as "F-01 (38.0x21.2 mm)", standing for its index in `types`: a
// name past 40 characters cut with "…", and an entry that reads like one
// before it marked " – 2.", " – 3." (the editor takes a name twice).
DropEntries labelTypeEntries(const QList<CustomLabelType> &types);

// The screen's frame over `screen`: the soft background, the app bar of
// `bar` and `body` under it.
void screenFrame(QWidget *screen, TesmorNeuAppBar::Params bar, QWidget *body);

// A 1-pixel vertical line in the stroke colour at alpha 80, between two
// columns.
QWidget *verticalDivider();

// A vertically scrolling, see-through area around `content`, which takes
// its width.
QScrollArea *transparentScroll(QWidget *content);

} // namespace naljepnice

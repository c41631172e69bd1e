/*
 * Builds the widgets of the settings panels and the frame of the screens around them. The builder
 * functions mostly assemble a small widget tree and hand it over without a parent, for the caller
 * to place in a layout. ValueSlider holds the real logic: it maps a range of doubles onto whole
 * slider positions, and tells a movement by the user, which is reported, from a value set by code,
 * which is not. The remaining functions prepare texts: count figures, the problem note and
 * drop-down entries, where equal-looking label types are told apart.
 */
#include "naljepnice/widgets/sheet_controls.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_slider.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/tesmor_soft_background.h"
#include "naljepnice/models/custom_label_type.h"
#include "utils/json_utils.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace naljepnice {

namespace {

// The resolution of each ValueSlider, whatever its range: over a range of 6 to 24 one position is
// worth 0.018. Both conversions and the key steps divide by it, so they have to use the same
// number.
constexpr int kSteps = 1000;

} // namespace

QWidget *sectionCard(QWidget *child, const QString &icon, const QString &title, QWidget *trailing)
{
    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(10);
    head->addWidget(dsIconTile(icon, 30, 18, accentColor(),
                               [](const QWidget *w) {
                                   return dsStyle(w, 2, 0.5, 0.2, 10, neuBase(w), TesmorTokens::stroke(w));
                               }));
    auto *caption = new DsText(title, 14.2, 600, onSurface(235, 225));
    caption->setMinimumWidth(40);
    head->addWidget(caption, 1);
    if (trailing)
        head->addWidget(trailing);
    v->addLayout(head);
    v->addWidget(child);
    return new NeuCard(inner, NeuCard::Params{QMargins(14, 14, 14, 14), std::nullopt, 0, 16});
}

// The default format is set in the initializer list because the setValue call at the end of the
// constructor already writes the caption with it.
ValueSlider::ValueSlider(const QString &icon, const QString &caption, double min, double max, double value,
                         std::function<void(double)> onChanged, QWidget *parent)
    : QWidget(parent), m_min(min), m_max(max), m_value(value), m_onChanged(std::move(onChanged)),
      m_format([](double v) { return tesmor::formatDecimalHr(v, 2); })
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    if (!icon.isEmpty())
        top->addWidget(new DsIcon(icon, 18, accentColor()));
    auto *label = new DsText(caption, 12.5, 600, onSurface(225, 215));
    label->setMinimumWidth(40);
    top->addWidget(label, 1);
    m_valueText = new DsText(QString(), 12.5, 700, accentColor());
    top->addWidget(m_valueText);
    v->addLayout(top);
    m_slider = new NeuSlider;
    m_slider->setRange(0, kSteps);
    // A click on the track or Page Up/Down moves a tenth of the range, an
    // arrow key a hundredth: steps the value shown can follow.
    m_slider->setSingleStep(kSteps / 100);
    m_slider->setPageStep(kSteps / 10);
    auto *frameBody = new QWidget;
    auto *fb = new QHBoxLayout(frameBody);
    fb->setContentsMargins(0, 0, 0, 0);
    fb->addWidget(m_slider);
    v->addWidget(dsInset(frameBody, QMargins(10, 4, 10, 4), 12));
    connect(m_slider, &QSlider::valueChanged, this, [this](int pos) {
        // Set while setValue moves the handle. Without this return, the value given by code would
        // be replaced by the one its rounded position stands for, and reported as if the user had
        // moved the slider.
        if (m_setting)
            return;
        // With a range of 6 to 24 and a step of 0.5, position 167 gives 9.006; that is 6.012 steps
        // above the minimum, rounded to 6, so 9.0 is reported. Steps are counted from the minimum,
        // not from zero. The clamp matters when the range is no multiple of the step: from 0 to 1
        // in steps of 0.6, the end would round to 1.2 and is held at 1.
        m_value = valueAt(pos);
        // A slider with steps of its own reports whole steps (9.0 pt, not 8.996).
        if (m_snap > 0)
            m_value = std::clamp(m_min + std::round((m_value - m_min) / m_snap) * m_snap, m_min, m_max);
        m_valueText->setText(m_format(m_value));
        if (m_onChanged)
            m_onChanged(m_value);
    });
    // Comes after the connection, yet reports nothing, as setValue blocks the handler. A starting
    // value outside the range is kept as given until the slider is moved.
    setValue(value);
}

void ValueSlider::setValue(double value)
{
    m_value = value;
    // QSlider emits valueChanged from inside its own setValue, so a flag raised just around that
    // call is enough. The caption is then written here, because the handler has returned early and
    // a position that did not change emits nothing.
    m_setting = true;
    m_slider->setValue(positionOf(value));
    m_setting = false;
    m_valueText->setText(m_format(value));
}

void ValueSlider::setValueSteps(double single, double page)
{
    // Written as a negation so that a NaN bound is refused as well as an empty range, which would
    // divide by zero below. The steps then stay at their defaults and no snapping is set.
    if (!(m_max > m_min))
        return;
    // Turns a distance in value units into slider positions: 0.5 in a range of 6 to 24 is 27.8, so
    // 28. At least one position is kept, or a very small step would make the arrow keys do
    // nothing. The rounding left over is removed by the snap in the valueChanged handler.
    const auto positions = [this](double step) {
        return std::max(1, int(std::lround(step / (m_max - m_min) * kSteps)));
    };
    m_snap = single;
    m_slider->setSingleStep(positions(single));
    m_slider->setPageStep(positions(page));
}

void ValueSlider::setValueFormat(std::function<QString(double)> format)
{
    // The format must hold a function, since it is called right here and again at each change of
    // the value. The shown value is rewritten without being reported.
    m_format = std::move(format);
    m_valueText->setText(m_format(m_value));
}

int ValueSlider::positionOf(double value) const
{
    // An empty range or a value that is not finite lands at the left end, as lround has no usable
    // result for NaN.
    if (!(m_max > m_min) || !std::isfinite(value))
        return 0;
    const double clamped = std::clamp(value, m_min, m_max);
    return int(std::lround((clamped - m_min) / (m_max - m_min) * kSteps));
}

// Not an exact inverse of positionOf: in a range of 6 to 24, 9 goes to position 167, which reads
// back as 9.006. That is why setValue keeps the value itself instead of reading it from the
// slider.
double ValueSlider::valueAt(int position) const { return m_min + (m_max - m_min) * position / double(kSteps); }

CaptionedDropdown captionedDropdown(const QString &icon, const QString &caption, int dropdownWidth)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    if (!icon.isEmpty())
        h->addWidget(new DsIcon(icon, 18, accentColor()));
    auto *label = new DsText(caption, 12.5, 600, onSurface(225, 215));
    // A caption beside a control of fixed width shows whole: the row, not
    // the caption, gives way.
    label->setMinimumWidth(label->sizeHint().width());
    h->addWidget(label, 1);
    auto *dropdown = new NeuDropdown(icon.isEmpty() ? QStringLiteral("tune") : icon);
    dropdown->setFixedWidth(dropdownWidth);
    h->addWidget(dropdown);
    return {row, dropdown};
}

CaptionedField captionedNumberField(const QString &caption, const tesmor::AmountText &text, int width,
                                    std::function<void(const QString &)> onChanged)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto *label = new DsText(caption, 12.5, 600, onSurface(225, 215));
    label->setMinimumWidth(label->sizeHint().width());
    h->addWidget(label, 1);
    NeuFieldParams fp;
    fp.showLabel = false;
    fp.keyboard = TesmorKeyboard::number;
    fp.textInputAction = TesmorInputAction::done;
    fp.dense = true;
    fp.onChanged = std::move(onChanged);
    auto *field = new NeuField(fp);
    text.showIn(field);
    field->setFixedWidth(width);
    h->addWidget(field);
    // The layout has made the field a child of the row, so the caller places and owns only the
    // row; the field pointer is valid as long as the row lives.
    return {row, field};
}

DsText *countNote()
{
    auto *note = new DsText(QString(), 12.5, 600, errorColor());
    note->setObjectName(QStringLiteral("countNote"));
    note->setMaxLines(0);
    note->hide();
    return note;
}

void showCountNote(DsText *note, const QString &problem)
{
    if (note->text() != problem)
        note->setText(problem);
    note->setVisible(!problem.isEmpty());
}

QString countFigure(std::optional<int> count)
{
    // Only a missing count gives the dash; a count of 0 is written as a number.
    return count ? tesmor::formatIntHr(*count) : QString::fromUtf8("–");
}

namespace {

class Divider : public QWidget
{
public:
    Divider() { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor c = TesmorTokens::stroke(this);
        c.setAlpha(80);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // paintEvent returns, as Qt requires.
        QPainter(this).fillRect(rect(), c);
    }
};

} // namespace

QWidget *verticalDivider() { return new Divider; }

const DropEntries &gridEntries()
{
    static const DropEntries entries{{QStringLiteral("Nema"), QStringLiteral("noGrid")},
                                     {QString::fromUtf8("Prikaži"), QStringLiteral("thinGrid")},
                                     {QStringLiteral("Podebljano"), QStringLiteral("thickGrid")}};
    return entries;
}

DropEntries labelTypeEntries(const QList<CustomLabelType> &types)
{
    // A name that would run off the menu is cut; an entry that would read
    // like one before it (a type of a name and size already listed) is
    // marked with its place among them.
    namespace tj = tesmor::json;
    constexpr int kLongestName = 40;
    DropEntries out;
    QHash<QString, int> seen;
    for (int i = 0; i < types.size(); ++i) {
        const CustomLabelType &t = types[i];
        QString name = t.name();
        // A name of 45 characters keeps its first 39 and gets the ellipsis as the 40th; one of
        // exactly 40 stays whole. Cutting comes before counting, so two long names that differ
        // only past the cut are also told apart.
        if (name.size() > kLongestName)
            name = name.left(kLongestName - 1) + QChar(0x2026);
        QString text = name + QStringLiteral(" (") + tj::literalText(Json(t.width())) + u'x' +
                       tj::literalText(Json(t.height())) + QStringLiteral(" mm)");
        // Counted under the text without its mark, so a third equal entry finds the same key and
        // gets 3.
        const int repeat = ++seen[text];
        if (repeat > 1)
            text += QString::fromUtf8(" – %1.").arg(repeat);
        // The value is the position in the list passed in, so it has to be looked up in a list of
        // the same order.
        out.push_back({text, QString::number(i)});
    }
    return out;
}

void screenFrame(QWidget *screen, TesmorNeuAppBar::Params bar, QWidget *body)
{
    TesmorScreenShell::Params shell;
    shell.appBar = new TesmorNeuAppBar(std::move(bar));
    shell.body = body;
    // The screen must not have a layout yet, as Qt refuses a second one on the same widget.
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TesmorSoftBackground(new TesmorScreenShell(shell)));
}

QScrollArea *transparentScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector goes through the viewport to the content widget itself; widgets deeper
    // inside keep their own backgrounds.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    return scroll;
}

} // namespace naljepnice

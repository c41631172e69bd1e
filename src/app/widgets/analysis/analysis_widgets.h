#pragma once
// Pieces the retail and wholesale analysis screens share: the section frame,
// the chip of the period and view rows, and a soft-shadow row that opens
// something when tapped.
#include "app/widgets/ds_color.h"
#include "app/widgets/neu_tap_surface.h"
#include "core/imports/import_pipeline.h"

#include <QColor>
#include <QMargins>
#include <QString>
#include <functional>

class NeuSurface;
class QBoxLayout;
class QMimeData;
class QScrollArea;
class TesmorMetricChip;

class NeuUploadOverlay;

namespace analysis_ui {

// The theme's secondary colour (the analysis screens' accent).
QColor secondary(const QWidget *w);
QColor errorColor(const QWidget *w);
ColorFn secondaryFn(int alpha = 255);

// A flat panel in the surface colour, raised in the light theme and sunk in
// the dark one, around `child`.
NeuSurface *section(QWidget *child, const QMargins &padding = QMargins(14, 14, 14, 14), QWidget *parent = nullptr);

// A period or view chip; without an action it is inactive.
TesmorMetricChip *chip(const QString &icon, const QString &label, std::function<void()> onTap, bool selected,
                       QWidget *parent = nullptr);

// Gives `chips` (made by `chip` in this order) their present look and action.
// A screen that renders on every change of its state updates its chips in
// place instead of making them again: a press that began on a chip ends on the
// same chip even when an answer re-renders the screen between the press and
// the release, which on a busy machine happens.
struct ChipLook
{
    QString icon;
    QString label;
    std::function<void()> onTap;
    bool selected = false;
};
void updateChips(const QList<TesmorMetricChip *> &chips, const QList<ChipLook> &looks);

// A row of a list: raised while hovered when it opens something, flat
// otherwise, on a faint band of `band` when given.
class TapRow : public NeuTapSurface
{
    Q_OBJECT
public:
    TapRow(QWidget *child, std::function<void()> onOpen, std::optional<QColor> band, double corner,
           const QMargins &padding, QWidget *parent = nullptr);
    bool opens() const { return m_opens; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    std::optional<QColor> m_band;
    bool m_opens;
};

// A small turning arc in `color` (the busy marks of cards and buttons).
class Spinner : public QWidget
{
    Q_OBJECT
public:
    Spinner(int size, double stroke, ColorFn color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void timerEvent(QTimerEvent *) override;

private:
    double m_stroke;
    ColorFn m_color;
    int m_timer = 0;
    int m_angle = 0;
};

// While files are dragged over a screen: a tint and a centred box with the
// drag text. The pointer passes through.
class DragOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit DragOverlay(QWidget *parent);
    QString text;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The drag layer (over all of `body`, with `text`) and the busy layer as an
// import stands: the upload's fraction, else the preparation's (no busy layer: the caller
// shows another job on it).
void showImportLayers(DragOverlay *drag, const QWidget *body, bool dragging, const QString &text,
                      NeuUploadOverlay *busy, const imports::ProgressImportHost &import, const QString &busyText);

// The local files of a drop, empty ones left out.
QStringList droppedPaths(const QMimeData *data);

// The chart and the top list of an analysis screen: side by side (the top
// list 460 wide, 520 from a page width of 1200) from a page width of 900,
// stacked below it. `widthClass`: 0 below 900, 1 below 1200, 2 from 1200.
void arrangeChartAndTop(QBoxLayout *pair, QWidget *chart, QWidget *top, int widthClass);

// The import flow's dialogs, chooser and snack bars over `screen`; the
// chooser, titled `chooserTitle`, offers the files the import readers read
// under `chooserLabel` ("Prodaja": imports::chooserFilter) and takes one
// file or, for an import that asks for several, several.
imports::ImportUi importUi(QWidget *screen, const QString &chooserLabel,
                           QString chooserTitle = QStringLiteral("Odaberi datoteku"));

// Keeps the page where the user scrolled it: a reload that shortens the
// page for a moment (a list replaced by its placeholder, a chart rebuilt)
// lets the scroll bar drop, and once the page has its height again the
// bar goes back to the user's place, or to the end of a page left shorter
// than it. Any move but that drop (the user's scrolling, a jump the screen
// makes on purpose) sets the place.
void keepScrollPlace(QScrollArea *area);

} // namespace analysis_ui

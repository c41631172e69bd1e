/*
 * Builds the shared parts of the analysis screens and the callbacks an import uses to talk to the
 * user. Colours are mostly passed as functions of a widget, so they are looked up when needed; the
 * chips are the exception and take a resolved colour. The screens keep their widgets and push new
 * state into them, through updateChips, showImportLayers and arrangeChartAndTop. The import
 * callbacks and the scroll keeper work on their own afterwards, on captured state tied to the
 * screen or its scroll bar.
 */
#include "app/widgets/analysis/analysis_widgets.h"
#include "app/widgets/file_chooser.h"
#include "core/imports/readable_files.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_upload_overlay.h"
#include "app/widgets/tesmor_metric_chip.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace analysis_ui {

QColor secondary(const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).secondary; }
QColor errorColor(const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error; }

// Only the alpha is captured; the colour is looked up at each call, so the function stays right
// after a theme switch.
ColorFn secondaryFn(int alpha)
{
    return [alpha](const QWidget *w) {
        QColor c = secondary(w);
        c.setAlpha(alpha);
        return c;
    };
}

NeuSurface *section(QWidget *child, const QMargins &padding, QWidget *parent)
{
    auto *s = new NeuSurface(NeuStyle{}, parent);
    s->setStyleFunction([](const QWidget *w) {
        NeuStyle st;
        st.color = TesmorTokens::surface(w);
        st.depth = TesmorTokens::isDark(w) ? -2 : 4;
        st.intensity = 0.65;
        st.surfaceIntensity = 0.25;
        st.border = NeuBorder{true, QColor(0, 0, 0, 0), 0};
        st.setCorner(16);
        return st;
    });
    s->setPadding(padding);
    s->setChild(child);
    return s;
}

namespace {
// Used both for making and for updating a chip, so the two cannot drift apart in radius or style.
// The colour is resolved here from the current theme, and updateChips resolves it anew.
TesmorMetricChipParams chipParams(const QString &icon, const QString &label, std::function<void()> onTap,
                                  bool selected, const QWidget *parent)
{
    TesmorMetricChipParams p;
    p.icon = icon;
    p.label = label;
    p.onTap = std::move(onTap);
    p.selected = selected;
    p.radius = 10;
    p.style = TesmorMetricChipStyle::subtle;
    p.color = TesmorTokens::shift1(parent);
    return p;
}
} // namespace

TesmorMetricChip *chip(const QString &icon, const QString &label, std::function<void()> onTap, bool selected,
                       QWidget *parent)
{
    return new TesmorMetricChip(chipParams(icon, label, std::move(onTap), selected, parent), parent);
}

void updateChips(const QList<TesmorMetricChip *> &chips, const QList<ChipLook> &looks)
{
    // Where asserts are compiled out, the loop stops at the shorter list and leaves the remaining
    // chips as they were.
    Q_ASSERT(chips.size() == looks.size());
    for (qsizetype i = 0; i < chips.size() && i < looks.size(); ++i) {
        const ChipLook &l = looks.at(i);
        TesmorMetricChip *c = chips.at(i);
        c->setParams(chipParams(l.icon, l.label, l.onTap, l.selected, c->parentWidget()));
    }
}

// m_opens is taken from onOpen in the initialiser list, before the body moves onOpen into
// setOnTap; a moved-from std::function no longer tells whether it held an action.
TapRow::TapRow(QWidget *child, std::function<void()> onOpen, std::optional<QColor> band, double corner,
               const QMargins &padding, QWidget *parent)
    : NeuTapSurface(parent), m_band(band), m_opens(bool(onOpen))
{
    setDimWhenInactive(false);
    setStateStyle([corner](const NeuTapSurface *s) {
        NeuStyle st = TesmorNeuPlus::style(s, NeuState::flat, corner);
        // The resting row is transparent so that the band painted beneath it shows. A hovered row
        // that opens something takes the raised style with that style's own colour, at depth 2.
        st.color = QColor(0, 0, 0, 0);
        if (static_cast<const TapRow *>(s)->opens() && s->hovered()) {
            st = TesmorNeuPlus::style(s, NeuState::raised, corner);
            st.depth = 2;
        }
        return st;
    });
    setPadding(padding);
    setChild(child);
    setOnTap(std::move(onOpen));
    if (m_opens)
        setCursor(Qt::PointingHandCursor);
}

void TapRow::paintEvent(QPaintEvent *e)
{
    // The band goes first, as the base class paints over it. The block also ends this painter
    // before the base class starts its own, since a widget takes one active painter at a time.
    if (m_band) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(*m_band);
        p.drawRoundedRect(faceRect(), 12, 12);
    }
    NeuTapSurface::paintEvent(e);
}

Spinner::Spinner(int size, double stroke, ColorFn color, QWidget *parent)
    : QWidget(parent), m_stroke(stroke), m_color(std::move(color))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color(this), m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // A pen is centred on its path, so half its width would fall outside the widget; the extra
    // half pixel leaves room for antialiasing. A stroke of 2 gives an inset of 1.5 on each side.
    const double inset = m_stroke / 2 + 0.5;
    // Qt measures arcs in sixteenths of a degree, counter-clockwise. The negated start angle makes
    // the arc turn clockwise, and the span of 270 degrees leaves a quarter open.
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent *)
{
    // The timer runs only between show and hide, so a hidden spinner costs nothing. The check
    // keeps a repeated show event from starting a second timer whose id would overwrite the first.
    if (!m_timer)
        m_timer = startTimer(30);
}

void Spinner::hideEvent(QHideEvent *)
{
    if (m_timer)
        killTimer(m_timer);
    // Zero means no timer; without this reset the next showEvent would not start one.
    m_timer = 0;
}

void Spinner::timerEvent(QTimerEvent *)
{
    // At 12 degrees every 30 ms a full turn takes 30 ticks, about 0.9 seconds.
    m_angle = (m_angle + 12) % 360;
    update();
}

DragOverlay::DragOverlay(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void DragOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tint = secondary(this);
    tint.setAlpha(22);
    p.fillRect(rect(), tint);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    const QSize textSize = QFontMetrics(f).size(Qt::TextSingleLine, text);
    // The text gets 18 pixels on the left and right and 14 above and below: a text of 100 by 18
    // sits in a box of 136 by 46.
    QRectF box(0, 0, textSize.width() + 36, textSize.height() + 28);
    box.moveCenter(QRectF(rect()).center());
    QColor border = secondary(this);
    border.setAlpha(220);
    p.setPen(QPen(border, 1));
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(box, 16, 16);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
}

void showImportLayers(DragOverlay *drag, const QWidget *body, bool dragging, const QString &text,
                      NeuUploadOverlay *busy, const imports::ProgressImportHost &import, const QString &busyText)
{
    drag->setVisible(dragging);
    drag->text = text;
    // The rectangle is in the coordinates of body, so the layer has to be a child of body or of a
    // widget with the same origin. Raising it puts it above siblings added later.
    drag->setGeometry(body->rect());
    drag->raise();
    drag->update();
    if (busy)
        busy->setState(import.uploading(), busyText,
                       import.uploadProgress() ? import.uploadProgress() : import.prepProgress());
}

QStringList droppedPaths(const QMimeData *data)
{
    QStringList out;
    for (const QUrl &u : data->urls()) {
        // toLocalFile answers an empty string for a URL that is not a file, so a dragged web link
        // is dropped here too.
        const QString p = u.toLocalFile();
        if (!p.isEmpty())
            out << p;
    }
    return out;
}

void arrangeChartAndTop(QBoxLayout *pair, QWidget *chart, QWidget *top, int widthClass)
{
    if (widthClass == 0) {
        pair->setDirection(QBoxLayout::TopToBottom);
        // An empty alignment lets both widgets fill the width again. The fixed width of the
        // side-by-side layout set both the minimum and the maximum, so both have to be lifted when
        // stacking.
        pair->setAlignment(chart, Qt::Alignment());
        pair->setAlignment(top, Qt::Alignment());
        top->setMinimumWidth(0);
        top->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        pair->setDirection(QBoxLayout::LeftToRight);
        pair->setAlignment(chart, Qt::AlignTop);
        pair->setAlignment(top, Qt::AlignTop);
        top->setFixedWidth(widthClass == 1 ? 460 : 520);
    }
}

imports::ImportUi importUi(QWidget *screen, const QString &chooserLabel, QString chooserTitle)
{
    // The callbacks may be called after the screen is gone. Each tests this guarded pointer first
    // and then answers as if the user had cancelled, or does nothing.
    QPointer<QWidget> self(screen);
    const QString chooserFilter = imports::chooserFilter(chooserLabel);
    imports::ImportUi ui;
    ui.pickFile = [self, chooserFilter,
                   chooserTitle](QString startFolder) -> QCoro::Task<std::optional<imports::ImportUi::Picked>> {
        if (!self)
            co_return std::nullopt;
        const QString path =
            tesmor::chooser::openFile(self, QStringLiteral("import"), chooserTitle, chooserFilter, startFolder);
        // A cancelled chooser and a vanished screen give the same nullopt; the caller cannot tell
        // them apart.
        if (path.isEmpty())
            co_return std::nullopt;
        co_return imports::ImportUi::Picked{QFileInfo(path).fileName(), path, {}};
    };
    ui.pickFiles = [self, chooserFilter,
                    chooserTitle](QString startFolder) -> QCoro::Task<QList<imports::ImportUi::Picked>> {
        QList<imports::ImportUi::Picked> picked;
        if (!self)
            co_return picked;
        const QStringList paths =
            tesmor::chooser::openFiles(self, QStringLiteral("import"), chooserTitle, chooserFilter, startFolder);
        for (const QString &path : paths)
            picked << imports::ImportUi::Picked{QFileInfo(path).fileName(), path, {}};
        co_return picked;
    };
    ui.info = [self](QString title, QString message, imports::ImportUi::Kind kind) -> QCoro::Task<void> {
        if (!self)
            co_return;
        // A kind other than warning gets the destructive look.
        QCoro::Task<void> telling = showNeuInfoDialog(
            self, title, message,
            kind == imports::ImportUi::Kind::warning ? NeuDialogType::warning : NeuDialogType::destructive);
        co_await std::move(telling);
    };
    ui.confirm = [self](QString title, QString message, QString label,
                        imports::ImportUi::Yes yes) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        QCoro::Task<std::optional<bool>> asking = showNeuConfirmDialog(
            self, title, message, label,
            yes == imports::ImportUi::Yes::destroys ? NeuDialogType::destructive : NeuDialogType::confirm);
        // A coroutine lambda reaches its captures through the lambda object, which may be gone
        // after a suspension. So self is used only before the wait; title, message and label are
        // taken by value and live in the coroutine.
        const std::optional<bool> answer = co_await std::move(asking);
        // A dialog closed without an answer counts as no.
        co_return answer.value_or(false);
    };
    ui.snack = [self](QString text, bool isError, int ms) {
        if (self)
            showNeuSnackBar(self, text, isError ? NeuSnackType::error : NeuSnackType::success, ms);
    };
    return ui;
}

void keepScrollPlace(QScrollArea *area)
{
    QScrollBar *bar = area->verticalScrollBar();
    // Shared by the two connections below and freed with them; both have the bar as context, so
    // they end when the bar does.
    auto place = std::make_shared<int>(bar->value());
    // Every move counts but the drop to the end of a shortened page (the
    // bar at its new maximum, above the place): that one the page forced.
    QObject::connect(bar, &QAbstractSlider::valueChanged, bar, [bar, place](int value) {
        // With the place at 800 and a range that shrinks to 300, the bar lands on 300, its maximum
        // and below 800, and the place stays 800. Scrolling up to 200 from there is not the
        // maximum, so 200 becomes the new place.
        if (value == bar->maximum() && value < *place)
            return;
        *place = value;
    });
    // Back at the place, or as near as the page now lets: a search that
    // leaves a shorter page ends at its end, where the list is, not at the
    // height it had dropped to while the lists were reloading.
    QObject::connect(bar, &QAbstractSlider::rangeChanged, bar, [bar, place](int, int max) {
        // Continuing that case, a range grown back to 1000 gives min(800, 1000) and returns the
        // bar to 800; a range that ends at 500 leaves it at 500 with 800 still remembered.
        const int target = std::min(*place, max);
        if (bar->value() != target)
            bar->setValue(target);
    });
}

} // namespace analysis_ui

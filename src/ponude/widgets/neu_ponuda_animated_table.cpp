/*
 * Shows the items of an offer as a table of painted rows with a header, animated arrivals and
 * removals, and a footer for changing the total price. sync() is the way in for data: it matches
 * the rows to the state's items, refreshes their figures, then recomputes the column plan that the
 * header and the rows share by pointer. Edits travel the other way, from the footer and the delete
 * buttons into the state; the table does not call sync() after them, so the owner has to. An
 * animated removal goes through removeRowAnimated() before that sync().
 */
#include "ponude/widgets/neu_ponuda_animated_table.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_total_editor.h"
#include "app/widgets/tesmor_pressable.h"
#include "app/widgets/tesmor_segmented_pill.h"
#include "app/widgets/typed_since_shown.h"
#include "core/offers/ponuda_stavka.h"
#include "core/offers/round2.h"
#include "ponude/utils/ponuda_item_tooltip.h"
#include "ponude/vm/nova_ponuda_state.h"
#include "utils/typed_amount.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QFont>
#include <QFontMetrics>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

using ponude::priceFormat;

namespace ponuda_table {

namespace {

// Shares of the width in column order. They add up to 11, the divisor in columnRects(), so
// changing a weight means changing the divisor as well.
const int kWeights[7] = {2, 4, 1, 1, 1, 1, 1};
// Width kept free at the right end of a row for its delete button; the header leaves the same
// strip empty so that the columns line up.
const int kButton = 44;
const int kPadX = 10;
const QColor kAmber(0xFF, 0xB0, 0x20);

// Below these the name and the code give no more room to the figures.
const double kNameFloor = 80;
const double kCodeFloor = 48;
// A cell's inset (3 px a side) and the least room between two columns' texts.
const double kCellRoom = 14;

// The code and the name read from the left, the five figures are centred.
Qt::Alignment alignOf(int c) { return (c < 2 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter; }

// The order must match headerLabels() and kWeights, since cells are addressed by column number
// throughout. An empty code shows as "-".
QStringList figuresOf(const PonudaStavka &s, double udio)
{
    return {s.sifra.isEmpty() ? QStringLiteral("-") : s.sifra,
            s.naziv,
            priceFormat(s.kolicina),
            priceFormat(s.mpc()),
            tesmor::formatPercentHr(udio, 1),
            priceFormat(ponude::round2(s.vpcRaw())),
            priceFormat(s.iznos())};
}

void paintCells(QPainter &p, const QList<QRectF> &cols, const QStringList &cells, const QFont &font,
                const std::function<QColor(int)> &colour)
{
    p.setFont(font);
    const QFontMetricsF fm(font);
    // The second bound lets a row that has not been given its figures yet paint without texts.
    for (int c = 0; c < 7 && c < cells.size(); ++c) {
        p.setPen(colour(c));
        p.drawText(cols[c], alignOf(c), fm.elidedText(cells[c], Qt::ElideRight, cols[c].width()));
    }
}

// A small square button with one icon; the colours are the caller's.
class IconButton : public TesmorPressable
{
public:
    IconButton(QString icon, ColorFn iconColor, ColorFn fill, QString tooltip, std::function<void()> onTap)
        : m_icon(std::move(icon)), m_color(std::move(iconColor)), m_fill(std::move(fill))
    {
        setFixedSize(34, 34);
        if (!tooltip.isEmpty())
            setToolTip(tooltip);
        setOnPressed(std::move(onTap));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor f = m_fill ? m_fill(this) : QColor(Qt::transparent);
        // The steps add up when the mouse is over the button and presses it: a fill of alpha 14
        // goes to 38 on hover and to 86 when pressed, capped at 255.
        if (isHovered())
            f.setAlpha(std::min(255, f.alpha() + 24));
        if (isPressed())
            f.setAlpha(std::min(255, f.alpha() + 48));
        p.setPen(Qt::NoPen);
        p.setBrush(f);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        TesmorIcons::paint(p, QRectF(rect()), m_icon, m_color(this), 19);
    }

private:
    QString m_icon;
    ColorFn m_color;
    ColorFn m_fill;
};

// The fixed header row of the table.
class Header : public QWidget
{
public:
    // The plan is read at each paint through the shared pointer, so a plan the table rewrites
    // takes effect with the next repaint.
    explicit Header(std::shared_ptr<const ColumnPlan> plan) : m_plan(std::move(plan)) { setFixedHeight(46); }
    QList<QRectF> cellRects() const { return columnRects(width(), height(), *m_plan); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QColor c = TesmorTokens::text(this);
        paintCells(p, cellRects(), headerLabels(), headerFont(), [c](int) { return c; });
        QColor line = TesmorTokens::stroke(this);
        p.setPen(QPen(line, 1));
        p.drawLine(QPointF(kPadX, height() - 0.5), QPointF(width() - kPadX, height() - 0.5));
    }

private:
    std::shared_ptr<const ColumnPlan> m_plan;
};

} // namespace

QList<QRectF> columnRects(double w, double h, const ColumnPlan &plan)
{
    // A row 600 wide leaves 600 - 20 - 44 = 536 for the columns: about 97 for the code, 195 for
    // the name and 49 for each figure. Very narrow rows stop at 0.
    const double usable = std::max(0.0, w - 2 * kPadX - kButton);
    std::array<double, 7> cw{};
    for (int c = 0; c < 7; ++c)
        cw[c] = usable * kWeights[c] / 11.0;
    // A figure or a heading cut short reads as another value: its column
    // grows to its widest text, and the name, then the code, give the room.
    double lack = 0;
    // If the amount needs 70 and its share is 49, it grows by 21 and `lack` records those 21 as
    // the debt that the columns on the left should cover.
    for (int c = 2; c < 7; ++c)
        if (plan.natural[c] > cw[c]) {
            lack += plan.natural[c] - cw[c];
            cw[c] = plan.natural[c];
        }
    // Takes what it can from one column without going below its floor, and lowers `wanted` by that
    // much, so the next call asks for the rest.
    const auto give = [&](int c, double floor, double &wanted) {
        const double spare = std::max(0.0, cw[c] - floor);
        const double taken = std::min(spare, wanted);
        cw[c] -= taken;
        wanted -= taken;
    };
    // A column whose widest text is narrower than the fixed floor may shrink to that text, since
    // nothing gets cut. The name gives first and the code covers what remains.
    give(1, std::min(plan.natural[1], kNameFloor), lack);
    give(0, std::min(plan.natural[0], kCodeFloor), lack);
    if (lack > 0) {
        // Narrower than every figure together: they share what is left.
        double figures = 0;
        for (int c = 2; c < 7; ++c)
            figures += cw[c];
        // With figures of 400 together and 100 still lacking, each keeps 300 / 400 of its width,
        // and the columns add up to the usable width again.
        const double scale = figures > 0 ? std::max(0.0, figures - lack) / figures : 0;
        for (int c = 2; c < 7; ++c)
            cw[c] *= scale;
    }
    // The code whole too, while the name can spare the room; room the
    // codes do not need goes to the name.
    double codeLack = std::max(0.0, plan.natural[0] - cw[0]);
    const double before = codeLack;
    // If figures are still short of room the name is already at its floor, so it gives nothing
    // here and the code stays cut.
    give(1, std::min(plan.natural[1], kNameFloor), codeLack);
    // The difference is what the name actually gave, so the total width does not change.
    cw[0] += before - codeLack;
    // A natural width of 0 means nothing has been measured, and the code then keeps its share by
    // weight.
    if (plan.natural[0] > 0 && cw[0] > plan.natural[0]) {
        cw[1] += cw[0] - plan.natural[0];
        cw[0] = plan.natural[0];
    }

    QList<QRectF> out;
    double x = kPadX;
    for (int c = 0; c < 7; ++c) {
        // The text rectangle is 3 px in from either side, while x moves by the full column. Of the
        // 14 px in kCellRoom these insets use 6, and 8 remain as air around the widest text.
        out << QRectF(x + 3, 0, std::max(0.0, cw[c] - 6), h);
        x += cw[c];
    }
    return out;
}

QStringList headerLabels()
{
    return {QStringLiteral("Šifra"), QStringLiteral("Naziv"),   QStringLiteral("Kol."),
            QString::fromUtf8("MPC (€)"), QStringLiteral("Udio"), QString::fromUtf8("VPC (€)"),
            QString::fromUtf8("Iznos (€)")};
}

QFont headerFont() { return TesmorMaterialTheme::font(13, 600); }

QFont cellFont() { return TesmorMaterialTheme::font(13, 500); }

// ---------------------------------------------------------------------------
// NeuRow

NeuRow::NeuRow(std::shared_ptr<PonudaStavka> stavka, std::function<void()> onDelete,
               std::shared_ptr<const ColumnPlan> plan, QWidget *parent)
    : QWidget(parent), m_stavka(std::move(stavka)), m_plan(std::move(plan))
{
    setFixedHeight(kHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // The delete button is a child widget, unlike the painted cells, so the row has to position it
    // by hand in animateIn() and resizeEvent().
    m_delete = new IconButton(
        QStringLiteral("delete_outline"), [](const QWidget *w) { return TesmorTokens::iconDanger(w); },
        [](const QWidget *w) {
            QColor c = TesmorTokens::iconDanger(w);
            c.setAlpha(14);
            return c;
        },
        QStringLiteral("Obriši stavku"), std::move(onDelete));
    m_delete->setParent(this);
    // A single timer serves the tooltip; starting it again restarts the 450 ms, which is what
    // mouse movement relies on.
    m_tipTimer = new QTimer(this);
    m_tipTimer->setSingleShot(true);
    m_tipTimer->setTimerType(Qt::PreciseTimer);
    m_tipTimer->setInterval(450);
    connect(m_tipTimer, &QTimer::timeout, this, &NeuRow::showTip);
}

QSize NeuRow::sizeHint() const { return QSize(600, kHeight); }

// Called for each row at each sync, so unchanged figures return early without a repaint. The text
// widths are measured again when a text changed, but not for a change of the warning alone.
void NeuRow::setFigures(double udio, bool warning)
{
    QStringList cells = figuresOf(*m_stavka, udio);
    if (cells == m_cells && warning == m_warning)
        return;
    if (cells != m_cells) {
        const QFontMetricsF fm(cellFont());
        // Rounded up, so that a column sized to this width does not cut its own text by a fraction
        // of a pixel.
        for (int c = 0; c < 7; ++c)
            m_cellWidths[c] = std::ceil(fm.horizontalAdvance(cells[c])) + kCellRoom;
    }
    m_cells = std::move(cells);
    m_warning = warning;
    update();
}

QList<QRectF> NeuRow::cellRects() const { return columnRects(width(), height(), *m_plan); }

void NeuRow::animateIn(int ms)
{
    // The animation object is created once and reused; a second call stops it and starts from the
    // beginning.
    if (!m_anim) {
        m_anim = new QVariantAnimation(this);
        m_anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_entrance = v.toDouble();
            // The painter's shift does not move a child widget, so the button follows by the same
            // offset: 2 % of the width, 12 px in a row 600 wide, falling to 0.
            m_delete->move(int(width() - kPadX - kButton + 5 + (1 - m_entrance) * width() * 0.02),
                           (height() - m_delete->height()) / 2);
            update();
        });
    }
    m_anim->stop();
    m_anim->setDuration(ms);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    // Set before the start, so a paint ahead of the first tick shows no fully visible row.
    m_entrance = 0;
    m_anim->start();
}

void NeuRow::resizeEvent(QResizeEvent *)
{
    // The 5 px centre the 34 px button in its 44 px strip.
    m_delete->move(width() - kPadX - kButton + 5, (height() - m_delete->height()) / 2);
}

void NeuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The entrance value drives both the fade and the slide; it reaches 1 at the end, where
    // neither has an effect.
    p.setOpacity(m_entrance);
    p.translate((1 - m_entrance) * width() * 0.02, 0);
    const bool dark = TesmorTokens::isDark(this);
    const QRectF face = QRectF(rect()).adjusted(2, 3, -2, -3);
    if (m_warning) {
        QColor fill = TesmorTokens::surface(this);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(face, 12, 12);
        p.setBrush(TesmorTokens::tint(this, kAmber, 16, 12));
        p.drawRoundedRect(face, 12, 12);
        // Pressed in: a soft shade along the top inner edge.
        QColor shade(0, 0, 0, dark ? 60 : 22);
        p.setPen(QPen(shade, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(face.adjusted(1, 1.5, -1, 0), 11, 11);
        QColor border = kAmber;
        border.setAlpha(dark ? 180 : 165);
        p.setPen(QPen(border, 1.2));
        p.drawRoundedRect(face, 12, 12);
    } else {
        // Raised: a soft drop below the face.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, dark ? 70 : 18));
        p.drawRoundedRect(face.translated(0, 1.5), 12, 12);
        p.setBrush(m_hover ? TesmorTokens::surface2(this) : TesmorTokens::surface(this));
        p.setPen(QPen(TesmorTokens::stroke(this), 1));
        p.drawRoundedRect(face, 12, 12);
    }
    const QColor text = TesmorTokens::text(this);
    const QColor muted = TesmorTokens::textMuted(this);
    const QColor accent = TesmorTokens::accent(this);
    // Quantity and share are muted, the amount is in the accent colour, and the other columns use
    // the normal text colour.
    paintCells(p, cellRects(), m_cells, cellFont(), [&](int c) {
        return c == 2 || c == 4 ? muted : c == 6 ? accent : text;
    });
}

void NeuRow::enterEvent(QEnterEvent *e)
{
    m_hover = true;
    m_tipTimer->start();
    update();
    QWidget::enterEvent(e);
}

void NeuRow::leaveEvent(QEvent *e)
{
    m_hover = false;
    // Leaving cancels a tooltip that is still waiting and hides one already shown.
    m_tipTimer->stop();
    QToolTip::hideText();
    update();
    QWidget::leaveEvent(e);
}

void NeuRow::mouseMoveEvent(QMouseEvent *e)
{
    // The tooltip waits for the mouse to rest.
    if (!QToolTip::isVisible())
        m_tipTimer->start();
    // Each move restarts the wait while no tooltip is up. Once one is visible the timer is left
    // alone, so small movements do not make it appear anew.
    QWidget::mouseMoveEvent(e);
}

bool NeuRow::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip)
        return true; // our own timing, not Qt's
    return QWidget::event(e);
}

void NeuRow::showTip()
{
    // The row may have been hidden while the timer ran.
    if (!m_hover || !isVisible())
        return;
    const QString text = ponude::_buildTooltipMessage(*m_stavka);
    const QFontMetrics fm(QToolTip::font());
    // Counting line breaks gives the number of lines because the message ends with one; chopped(1)
    // below drops that last break. Both depend on this ending.
    const int lines = text.count(QLatin1Char('\n'));
    const int tipHeight = lines * fm.lineSpacing() + 16;
    // The tip should stand above the row. Three lines with a spacing of 17 give a height of 3 * 17
    // + 16 = 67, so it starts 75 px over the row's top edge.
    const QPoint at = mapToGlobal(QPoint(width() / 3, -tipHeight - 8));
    QToolTip::showText(at, text.chopped(1), this, rect(), 3000);
}

// ---------------------------------------------------------------------------
// RemovedRow

RemovedRow::RemovedRow(const PonudaStavka &s, std::shared_ptr<const ColumnPlan> plan, QWidget *parent)
    : QWidget(parent), m_plan(std::move(plan))
{
    // The texts are copied, so the leaving row does not depend on the item any more. The share and
    // the VPC are left out: these five cells belong to columns 0, 1, 2, 3 and 6.
    m_cells = {s.sifra.isEmpty() ? QStringLiteral("-") : s.sifra, s.naziv, priceFormat(s.kolicina),
               priceFormat(s.mpc()), priceFormat(s.iznos())};
    setFixedHeight(NeuRow::kHeight);
}

void RemovedRow::animateOut(int ms)
{
    // Heights are computed from the height at the start, not from the current one, which shrinks
    // with each step.
    m_startHeight = height();
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(ms);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toDouble();
        // The shrinking fixed height makes the layout pull up the rows below: from 50 px, a
        // progress of 0.5 leaves 25.
        setFixedHeight(std::max(0, int(std::round(m_startHeight * (1 - m_t)))));
        update();
    });
    // The row removes itself at the end; until then removingRows() counts it.
    connect(anim, &QVariantAnimation::finished, this, &QObject::deleteLater);
    anim->start();
}

QList<QRectF> RemovedRow::cellRects() const
{
    // The row keeps its face while it collapses: its texts stay where the
    // item's row had them.
    const QList<QRectF> cols = columnRects(width(), NeuRow::kHeight - 6, *m_plan);
    QList<QRectF> out;
    // The same columns, in the same order, as the texts collected in the constructor.
    for (int c : {0, 1, 2, 3, 6})
        out << cols[c].translated(0, 3);
    return out;
}

void RemovedRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(1 - m_t);
    p.setClipRect(rect());
    const QColor danger = TesmorTokens::iconDanger(this);
    // The face uses the full row height although the widget is getting lower, so the content is
    // covered from below and not squeezed.
    const QRectF face(2, 3, width() - 4, NeuRow::kHeight - 6);
    QColor fill = danger;
    fill.setAlpha(TesmorTokens::isDark(this) ? 22 : 14);
    QColor border = danger;
    border.setAlpha(160);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(face, 12, 12);
    p.setFont(cellFont());
    p.setPen(danger);
    const QFontMetricsF fm(p.font());
    const QList<QRectF> rects = cellRects();
    for (int c = 0; c < 5; ++c)
        p.drawText(rects[c], (c < 2 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                   fm.elidedText(m_cells[c], Qt::ElideRight, rects[c].width()));
    // The icon is painted in the strip of the item's delete button, so it appears where the button
    // was.
    TesmorIcons::paint(p, QRectF(width() - kPadX - kButton, face.top(), kButton, face.height()),
                       QStringLiteral("delete_outline"), danger, 19);
}

// ---------------------------------------------------------------------------
// NeuPercentEditor

NeuPercentEditor::NeuPercentEditor(const leave_guard::GuardedPage &, std::function<bool(double)> onApply,
                                   QWidget *parent)
    : QWidget(parent), m_onApply(std::move(onApply))
{
    m_ctrl = new QLineEdit(QStringLiteral("0"));
    m_ctrl->setObjectName(QStringLiteral("percent_total_editor"));
    m_ctrl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_ctrl->setPlaceholderText(QStringLiteral("Promjena %"));
    m_ctrl->setFrame(false);
    m_ctrl->setFont(TesmorMaterialTheme::font(14, 600));
    m_ctrl->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_ctrl->installEventFilter(this);
    m_typed = new TypedSinceShown(m_ctrl);
    // textEdited comes from typing, not from setText(), so writing back the formatted value in
    // _commit() keeps m_lastApplied. Typing again clears it, which allows the same percentage to
    // be applied a second time.
    connect(m_ctrl, &QLineEdit::textEdited, this, [this] { m_lastApplied.reset(); });
    auto *inset = dsInset(m_ctrl, QMargins(10, 0, 10, 0), 12);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(inset);
    setFixedSize(140, 40);
}

// Runs on Enter and on loss of focus, so it has to tolerate being called twice for one input.
void NeuPercentEditor::_commit()
{
    // Passing through the box re-prices nothing.
    if (!m_typed->edited())
        return;
    const std::optional<double> v = tesmor::TypedAmount(m_ctrl->text()).value();
    // Text that is not a number stays in the box and changes no price.
    if (!v)
        return;
    // After 5 and Enter, leaving the box would commit the same 5 again and raise the prices twice;
    // the remembered value stops that.
    if (m_lastApplied && std::fabs(*v - *m_lastApplied) < 0.000001)
        return;
    // A refused percentage stays as typed and is not remembered, so the next Enter or loss of
    // focus tries it again.
    if (m_onApply && m_onApply(*v)) {
        m_lastApplied = *v;
        m_ctrl->setText(tesmor::formatDecimalHr(*v, 2));
    }
}

bool NeuPercentEditor::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_ctrl) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                _commit();
                // Enter is consumed here so that it does not also reach the line edit.
                return true;
            }
        }
        // Loss of focus is acted on but passed along, because the line edit needs the event for
        // its own state.
        if (e->type() == QEvent::FocusOut)
            _commit();
    }
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------------------
// MpcAdjuster

MpcAdjuster::MpcAdjuster(const leave_guard::GuardedPage &form, std::function<void(double)> onApplyTotal,
                         std::function<bool(double)> onApplyPercent, QWidget *parent)
    : QWidget(parent), m_form(form), m_onApplyTotal(std::move(onApplyTotal)), m_onApplyPercent(std::move(onApplyPercent))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    TesmorSegmentedPillParams sp;
    sp.segments = {{int(MpcAdjustMode::manual), QString::fromUtf8("Ručno"), {}},
                   {int(MpcAdjustMode::percent), QStringLiteral("%"), {}}};
    sp.value = int(m_mode);
    sp.accent = TesmorTokens::accent(this);
    sp.expand = true;
    // The callbacks live in other widgets, so they hold a guarded pointer and do nothing once the
    // adjuster is gone.
    QPointer<MpcAdjuster> self(this);
    sp.onChanged = [self](const QVariant &v) {
        if (self)
            self->setMode(MpcAdjustMode(v.toInt()));
    };
    m_selector = new TesmorSegmentedPill(sp);
    // 132 wide unless the labels need more in this face.
    const double gap = std::fabs(m_selector->naturalWidth(0) - m_selector->naturalWidth(1));
    m_selector->setFixedWidth(std::max(132, m_selector->sizeHint().width() + int(std::ceil(gap))));
    row->addWidget(m_selector);
    const QString helpText = QString::fromUtf8("Ručno: upiši novi ukupni MPC i stavke se proporcionalno usklade.\n"
                                               "%: upiši postotak (npr. 5 ili -3) i sve stavke se povećaju/smanje za "
                                               "taj postotak.");
    // The explanation shows on hovering, and on a press, Space or Enter for
    // whoever does not point at it.
    auto *help = new NeuIconAction(QStringLiteral("help_outline"), helpText, [helpText, self] {
        if (!self)
            return;
        // The button is looked up by name because its pointer does not exist yet when this lambda
        // is created; the name set below must stay the same.
        if (auto *button = self->findChild<NeuIconAction *>(QStringLiteral("mpcAdjusterHelp")))
            QToolTip::showText(button->mapToGlobal(QPoint(0, button->height())), helpText, button);
    }, 30);
    help->setObjectName(QStringLiteral("mpcAdjusterHelp"));
    row->addWidget(help);
    // A host of its own keeps the editor's place in the row while buildEditor() exchanges what is
    // inside.
    m_editorHost = new QWidget;
    new QVBoxLayout(m_editorHost);
    m_editorHost->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_editorHost);
    buildEditor();
}

NeuTotalEditor *MpcAdjuster::totalEditor() const { return m_total.data(); }

void MpcAdjuster::setTotal(double total)
{
    // Remembered in percent mode as well, where no total editor exists, so that switching back
    // starts with the current total.
    m_totalValue = total;
    if (m_total) {
        NeuTotalEditorParams p = m_total->params();
        p.value = total;
        m_total->setParams(p);
    }
}

void MpcAdjuster::setMode(MpcAdjustMode m)
{
    // Choosing the active mode again must not rebuild the editor, as that would throw away what
    // was typed.
    if (m == m_mode)
        return;
    // Set before buildEditor(), which reads the mode to decide which editor to create.
    m_mode = m;
    TesmorSegmentedPillParams sp = m_selector->params();
    sp.value = int(m);
    m_selector->setParams(sp);
    buildEditor();
}

void MpcAdjuster::buildEditor()
{
    // At most one of the two pointers is set, because each branch below clears the other. Both are
    // null on the first call from the constructor.
    QWidget *old = m_total ? static_cast<QWidget *>(m_total.data()) : m_percent.data();
    if (old)
        old->deleteLater();
    QWidget *fresh;
    if (m_mode == MpcAdjustMode::manual) {
        NeuTotalEditorParams p;
        p.value = m_totalValue;
        p.format = [](double v) { return priceFormat(v); };
        p.onChanged = m_onApplyTotal;
        p.cursorColor = TesmorTokens::accent(this);
        p.hint = QStringLiteral("Novi ukupni");
        m_total = new NeuTotalEditor(p);
        m_total->setObjectName(QStringLiteral("manual_total_editor"));
        m_percent.clear();
        fresh = m_total;
    } else {
        m_percent = new NeuPercentEditor(m_form, m_onApplyPercent);
        m_total.clear();
        fresh = m_percent;
    }
    if (old)
        m_editorHost->layout()->removeWidget(old);
    m_editorHost->layout()->addWidget(fresh);
    // The first editor appears at once; the fade belongs to a change of mode.
    if (old) {
        // The new editor fades in over 160 ms.
        auto *fade = new QGraphicsOpacityEffect(fresh);
        fade->setOpacity(0);
        fresh->setGraphicsEffect(fade);
        auto *anim = new QVariantAnimation(fresh);
        anim->setDuration(160);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        QPointer<QWidget> target(fresh);
        connect(anim, &QVariantAnimation::valueChanged, fresh, [fade](const QVariant &v) { fade->setOpacity(v.toDouble()); });
        // The effect is dropped when the fade ends, so that later repaints are drawn directly. Qt
        // deletes the effect with this call, so `fade` must not be used afterwards.
        connect(anim, &QVariantAnimation::finished, fresh, [target] {
            if (target)
                target->setGraphicsEffect(nullptr);
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

} // namespace ponuda_table

// ---------------------------------------------------------------------------
// NeuPonudaAnimatedTable

using namespace ponuda_table;

NeuPonudaAnimatedTable::NeuPonudaAnimatedTable(const leave_guard::GuardedPage &form, NovaPonudaScreenState &state,
                                               std::function<void(const QString &)> onPercentRefused, QWidget *parent)
    : QWidget(parent), m_state(state), m_onPercentRefused(std::move(onPercentRefused)),
      m_plan(std::make_shared<ponuda_table::ColumnPlan>())
{
    setObjectName(QStringLiteral("NeuPonudaAnimatedTable"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 6, 8, 8);
    lay->setSpacing(4);
    m_header = new Header(m_plan);
    lay->addWidget(m_header);
    auto *listHost = new QWidget;
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 4, 0, 4);
    m_list->setSpacing(0);
    lay->addWidget(listHost);

    m_footer = new QWidget;
    m_footer->setMinimumHeight(52);
    m_footerLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_footer);
    m_footerLayout->setContentsMargins(kPadX, 6, kPadX, 6);
    m_footerLayout->setSpacing(10);
    auto *left = new QWidget;
    auto *ll = new QHBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(18);
    m_count = new DsText(QString(), 13.5, 600, [](const QWidget *w) { return TesmorTokens::text(w); });
    m_sum = new DsText(QString(), 13.5, 700, [](const QWidget *w) { return TesmorTokens::accent(w); });
    ll->addWidget(m_count);
    ll->addWidget(m_sum);
    ll->addStretch(1);
    auto *right = new QWidget;
    auto *rl = new QHBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(10);
    rl->addStretch(1);
    QPointer<NeuPonudaAnimatedTable> self(this);
    // A new total or percentage goes straight to the state. The boolean answer for the percentage
    // travels back to the percent editor, which keeps the typed text when it is false.
    m_adjuster = new MpcAdjuster(
        form,
        [self](double total) {
            if (self)
                self->m_state._recalculateAll(total);
        },
        [self](double percent) {
            if (!self)
                return false;
            const bool ok = self->m_state._recalculateAllByPercent(percent);
            if (!ok && self->m_onPercentRefused)
                self->m_onPercentRefused(_recalculateRefusedText());
            return ok;
        });
    rl->addWidget(m_adjuster);
    m_reset = new IconButton(
        QStringLiteral("restore"), [](const QWidget *) { return kAmber; },
        [](const QWidget *w) { return TesmorTokens::tint(w, kAmber, 40, 34); }, QStringLiteral("Resetiraj MPC vrijednosti"),
        [self] {
            if (self)
                self->m_state._resetMpc();
        });
    rl->addWidget(m_reset);
    m_footerLayout->addWidget(left, 1);
    m_footerLayout->addWidget(right);
    lay->addWidget(m_footer);
    // Last on purpose: sync() writes to the count, the sum and the adjuster, which must all exist
    // by now.
    sync();
}

void NeuPonudaAnimatedTable::sync()
{
    const auto &items = m_state.stavke();
    // Rows of items that are gone leave without animation (a removal the
    // editor announced has already been replaced by its leaving row).
    for (int i = m_rows.size() - 1; i >= 0; --i) {
        // Items are matched by identity, not by content: two items with equal texts keep their own
        // rows.
        const bool kept = std::any_of(items.begin(), items.end(),
                                      [&](const auto &s) { return s.get() == m_rows[i]->stavka().get(); });
        if (!kept) {
            m_list->removeWidget(m_rows[i]);
            delete m_rows[i];
            m_rows.removeAt(i);
        }
    }
    QPointer<NeuPonudaAnimatedTable> self(this);
    // With rows A, C and items A, B, C, index 1 finds C where B belongs, inserts B there, and C
    // then matches at index 2. This relies on the kept items staying in the same order relative to
    // each other.
    for (size_t i = 0; i < items.size(); ++i) {
        const int at = int(i);
        if (at < m_rows.size() && m_rows[at]->stavka() == items[i])
            continue;
        // The raw pointer serves as the item's identity for the removal. The row shares ownership
        // of the item, so the pointer stays valid as long as the row does.
        const PonudaStavka *item = items[i].get();
        auto *row = new NeuRow(
            items[i],
            [self, item] {
                if (self)
                    self->m_state._obrisiStavku(item);
            },
            m_plan);
        // Leaving rows stand in the list too: insert after what precedes.
        int layoutIndex = 0;
        if (at > 0)
            layoutIndex = m_list->indexOf(m_rows[at - 1]) + 1;
        m_list->insertWidget(layoutIndex, row);
        m_rows.insert(at, row);
        // Rows created by the first sync(), in the constructor, appear without an entrance; those
        // added later slide in.
        if (m_shownOnce)
            row->animateIn();
    }
    // Read once for the whole pass, so all shares are worked out against the same base.
    const double sp = m_state.sPlus();
    for (NeuRow *row : m_rows)
        row->setFigures(m_state.udio(*row->stavka(), sp), m_state.rowWarning(*row->stavka()));
    // Must follow setFigures(), which measures the cell widths that the plan is built from.
    updatePlan();
    const double sum = m_state.zbrojMpc();
    m_count->setText(countText());
    m_sum->setText(QStringLiteral("Zbroj MPC: ") + priceFormat(sum) + QString::fromUtf8(" €"));
    m_adjuster->setTotal(sum);
    m_shownOnce = true;
}

void NeuPonudaAnimatedTable::updatePlan()
{
    ponuda_table::ColumnPlan plan;
    const QFontMetricsF fm(ponuda_table::headerFont());
    const QStringList labels = ponuda_table::headerLabels();
    // The headings set the lower limit, so a table without items still shows them whole where
    // there is room.
    for (int c = 0; c < 7; ++c)
        plan.natural[c] = std::ceil(fm.horizontalAdvance(labels[c])) + ponuda_table::kCellRoom;
    // Each column takes its widest cell over all current rows. Leaving rows are not among them and
    // keep a plan of their own.
    for (const ponuda_table::NeuRow *row : m_rows)
        for (int c = 0; c < 7; ++c)
            plan.natural[c] = std::max(plan.natural[c], row->cellWidths()[c]);
    // An unchanged plan saves repainting each row, as most edits leave the widest texts alone.
    if (plan == *m_plan)
        return;
    *m_plan = plan;
    // The header and the rows hold the same plan object, so overwriting its content reaches them
    // without passing anything on; they just need a repaint.
    m_header->update();
    for (ponuda_table::NeuRow *row : m_rows)
        row->update();
}

QList<QRectF> NeuPonudaAnimatedTable::headerCellRects() const
{
    // The cast holds because the constructor puts a Header into m_header and nothing replaces it.
    return static_cast<const ponuda_table::Header *>(m_header)->cellRects();
}

QString NeuPonudaAnimatedTable::countText() const
{
    return QStringLiteral("Ukupno stavki: ") + tesmor::formatIntHr(m_state.stavke().size());
}

QString NeuPonudaAnimatedTable::sumText() const { return m_sum->text(); }

int NeuPonudaAnimatedTable::removingRows() const { return findChildren<RemovedRow *>().size(); }

// The index refers to the current rows, so this has to run before sync() drops the row of the
// removed item. The item comes along separately because the state may not hold it any longer. An
// index out of range does nothing.
void NeuPonudaAnimatedTable::removeRowAnimated(int index, std::shared_ptr<const PonudaStavka> item, int ms)
{
    if (index < 0 || index >= m_rows.size())
        return;
    // Out of m_rows first, so the next sync() neither finds this row nor deletes it a second time.
    NeuRow *row = m_rows.takeAt(index);
    const int layoutIndex = m_list->indexOf(row);
    m_list->removeWidget(row);
    // Deferred, because the removal can start from a press on this row's own delete button, whose
    // handler is then still running.
    row->deleteLater();
    row->hide();
    // The columns as they were: the rows left may soon need less room, the
    // leaving row's figures not.
    auto *ghost = new RemovedRow(*item, std::make_shared<const ponuda_table::ColumnPlan>(*m_plan));
    // The leaving row takes the exact place of the old one in the layout, so the rows below do not
    // jump before the collapse begins.
    m_list->insertWidget(layoutIndex, ghost);
    ghost->animateOut(ms);
}

void NeuPonudaAnimatedTable::layoutFooter()
{
    // The 16 px are the layout's side margins. At a width of 776 the inner 760 put the counts and
    // the adjuster side by side; at 775 they are stacked.
    m_footerLayout->setDirection(width() - 16 >= 760 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void NeuPonudaAnimatedTable::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    layoutFooter();
}

void NeuPonudaAnimatedTable::paintEvent(QPaintEvent *)
{
    // A raised frame of corner 18, painted flat so that a table of hundreds
    // of rows costs no shadow bitmap of its whole height.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = TesmorTokens::isDark(this);
    // The 3 px left at the bottom make room for the shadow, which is the same shape moved down by
    // 2 px.
    const QRectF face = QRectF(rect()).adjusted(1, 1, -1, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, dark ? 80 : 20));
    p.drawRoundedRect(face.translated(0, 2), 18, 18);
    p.setBrush(TesmorTokens::bg(this));
    p.setPen(QPen(TesmorTokens::stroke(this), 1));
    p.drawRoundedRect(face, 18, 18);
}

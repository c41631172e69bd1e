/*
 * Draws a selectable chip in two layers: the tap surface paints the body from a style callback,
 * and a mouse-transparent child paints icon, label and indicator. Both layers read the same
 * parameter struct, so setParams is the one place where state changes, and it must refresh both.
 * Depth and fill are computed from the current flags each time the style is asked for; nothing
 * here flips the selection on a tap.
 */
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QPainter>

using namespace tesmor::ui;
using tesmor::over;
using tesmor::withAlpha;

QString toString(TesmorMetricChipStyle s)
{
    return s == TesmorMetricChipStyle::subtle ? QStringLiteral("TesmorMetricChipStyle.subtle")
                                              : QStringLiteral("TesmorMetricChipStyle.solid");
}

namespace {
QFont chipFont() { return typeface(12.5, 600, 0.15); }

class ChipContent : public QWidget
{
public:
    ChipContent(TesmorMetricChip *chip) : QWidget(chip), m_chip(chip)
    {
        // Clicks and hover must reach the chip underneath, which does the press handling.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override
    {
        const auto &p = m_chip->params();
        // Mirrors the insets and gaps of paintEvent, so change both together. With icon and
        // indicator the width is the label plus 20 + 21 + 24 = 65, and the height is at least 16 +
        // 14 = 30.
        double w = 10 + textWidth(p.label, chipFont()) + 10;
        double h = lineHeightPx(chipFont(), 1.0);
        if (!p.icon.isEmpty()) {
            w += 15 + 6;
            h = std::max(h, 15.0);
        }
        if (p.showIndicator) {
            w += 8 + 16;
            h = std::max(h, 16.0);
        }
        return QSize(int(std::ceil(w)), int(std::ceil(h + 14)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &pr = m_chip->params();
        const bool sel = pr.selected;
        QRectF r = QRectF(rect()).adjusted(10, 7, -10, -7);
        if (!pr.icon.isEmpty()) {
            drawIcon(p, QRectF(r.left(), r.center().y() - 7.5, 15, 15), pr.icon, 15,
                     withAlpha(pr.color, sel ? 235 : 215));
            // The icon takes its share from the left and the indicator from the right; the label
            // is elided in what remains.
            r.setLeft(r.left() + 15 + 6);
        }
        QRectF ind;
        if (pr.showIndicator) {
            ind = QRectF(r.right() - 16, r.center().y() - 8, 16, 16);
            r.setRight(ind.left() - 8);
        }
        drawElided(p, r, pr.label, chipFont(), sel ? onSurface(this, 235, 230) : onSurface(this, 225, 215));
        if (pr.showIndicator) {
            const bool dk = dark(this);
            const QColor base = baseColor(this);
            const QColor fill = sel ? over(withAlpha(pr.color, dk ? 32 : 26), base) : base;
            const QColor border = sel ? withAlpha(pr.color, 180) : withAlpha(TesmorTokens::stroke(this), 140);
            NeuStyle s = surfaceStyle(fill, sel ? -3.4 : -2.8, 0.8, 0.18, 9, border, 1);
            s.setCorner(8); // a 16 px well: the 9 px corner draws as a circle
            NeuPaint::surface(p, ind, s, dk);
            if (sel)
                drawIcon(p, ind, QStringLiteral("check"), 12, withAlpha(pr.color, 235));
            else
                drawIcon(p, ind, QStringLiteral("radio_button_unchecked"), 12, onSurface(this, 170, 155));
        }
    }

private:
    TesmorMetricChip *m_chip;
};
} // namespace

TesmorMetricChip::TesmorMetricChip(const TesmorMetricChipParams &p, QWidget *parent) : NeuTapSurface(parent), m_p(p)
{
    // 5.4 is the largest depth, in either direction, that depthFor returns, so the shadow room
    // suits every state.
    setShadowExtent(NeuPaint::shadowExtent(5.4));
    setDimWhenInactive(false); // the chip fades itself, over 140 ms
    m_content = new ChipContent(this);
    setChild(m_content);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The cast holds because the callback is installed on this chip only. It reads m_p when
    // called, so new parameters need no new callback.
    setStateStyle([](const NeuTapSurface *s) {
        auto *chip = static_cast<const TesmorMetricChip *>(s);
        const auto &pr = chip->m_p;
        NeuStyle st = surfaceStyle(chip->fillColor(), chip->targetDepth(), 0.85, 0.18, pr.radius);
        st.border = pr.selected ? NeuBorder{true, withAlpha(pr.color, dl(s, 70, 55)), 1.15}
                                : NeuBorder{true, TesmorTokens::stroke(s), 1.0};
        return st;
    });
    // Comes last because setParams uses m_content.
    setParams(p);
}

void TesmorMetricChip::setParams(const TesmorMetricChipParams &p)
{
    m_p = p;
    setHoverable(p.hoverable);
    setOnTap(p.onTap);
    tesmorSetInactiveOpacity(this, bool(p.onTap), 140);
    m_content->updateGeometry();
    m_content->update();
    updateGeometry();
    adjustSize();
}

double TesmorMetricChip::depthFor(bool enabled, bool selected, bool pressed, bool hoverLift)
{
    // The order sets priority: inactive is flat, a press beats hover, and hover only strengthens
    // the resting depth (3.6 to 4.8, or -4.2 to -5.0 when selected).
    if (!enabled)
        return 0;
    if (pressed)
        return selected ? -5.4 : -4.2;
    if (hoverLift)
        return selected ? -5.0 : 4.8;
    return selected ? -4.2 : 3.6;
}

double TesmorMetricChip::targetDepth() const
{
    return depthFor(active(), m_p.selected, pressed(), hovered() && m_p.liftOnHover);
}

QColor TesmorMetricChip::fillColor() const
{
    const QColor base = baseColor(this);
    if (!m_p.selected)
        return base;
    QColor c = over(withAlpha(m_p.color, dl(this, 18, 14)), base);
    // The subtle style lays a second tint over the first, so its selected fill is more strongly
    // coloured than the solid one.
    if (m_p.style == TesmorMetricChipStyle::subtle)
        c = over(withAlpha(m_p.color, dl(this, 22, 16)), c);
    return c;
}

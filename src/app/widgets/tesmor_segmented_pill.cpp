/*
 * Paints a row of segments in one rounded pill and eases their depths as the pointer, a press or
 * the selection changes. The base class reports a change of view state through onPartsViewState,
 * which leads to animateDepths; that stores start and target depths and starts one animation
 * shared by the whole row, whose ticks only ask for a repaint. paintEvent then blends m_fromDepth
 * into m_depth by the animation's progress. A press does not move the selection here: partPressed
 * reports the value, and the pill changes once setParams brings new params.
 */
#include "app/widgets/tesmor_segmented_pill.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

using namespace tesmor::ui;
using tesmor::over;
using tesmor::withAlpha;

namespace {
constexpr double kHeight = 40;
QFont segFont() { return typeface(12.5, 600, 0.15); }
} // namespace

TesmorSegmentedPill::TesmorSegmentedPill(const TesmorSegmentedPillParams &p, QWidget *parent)
    : PressableParts(parent), m_anim(new QVariantAnimation(this))
{
    m_anim->setDuration(100);
    m_anim->setEasingCurve(QEasingCurve::Linear);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setParams(p);
}

void TesmorSegmentedPill::setParams(const TesmorSegmentedPillParams &p)
{
    m_p = p;
    setSizePolicy(m_p.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An empty m_depth sends the next animateDepths down its first-run path, so the new params
    // show their depths at once instead of easing from those of the old segments.
    m_depth.clear();
    partsChanged();
    updateGeometry();
    update();
}

void TesmorSegmentedPill::partPressed(int i)
{
    // A copy, not a reference: the callback may call setParams, which replaces m_p while seg.value
    // is still in use.
    const TesmorSegment seg = m_p.segments.at(i);
    if (seg.value != m_p.value && m_p.onChanged) {
        auto cb = m_p.onChanged; // the caller may rebuild this pill
        cb(seg.value);
    }
}

int TesmorSegmentedPill::preferredPart() const
{
    // With duplicate values the first match wins; -1 tells that no segment carries the selected
    // value.
    for (int i = 0; i < m_p.segments.size(); ++i)
        if (m_p.segments.at(i).value == m_p.value)
            return i;
    return -1;
}

double TesmorSegmentedPill::margin() const { return m_p.segments.isEmpty() ? 0 : NeuPaint::shadowExtent(3.6); }

QList<double> TesmorSegmentedPill::segmentWidths(const QList<double> &natural, bool expand, double total)
{
    if (!expand || natural.isEmpty())
        return natural;
    const int n = int(natural.size());
    // The dividers come off first: 302 px for 3 segments gives (302 - 2) / 3 = 100 each. A total
    // smaller than the dividers gives 0, not a negative width.
    const double share = std::max(0.0, (total - (n - 1)) / n);
    return QList<double>(n, share);
}

std::array<double, 4> TesmorSegmentedPill::segmentCorners(int i, int n, double c)
{
    if (i == 0)
        return {c, 0, 0, c};
    if (i == n - 1)
        return {0, c, c, 0};
    return {0, 0, 0, 0};
}

double TesmorSegmentedPill::segmentDepth(bool selected, bool hovered, bool pressed)
{
    // Negative depths are sunk, positive ones raised, and a press outranks hover. An unselected
    // segment goes from 3.2 at rest to 4.3 hovered and -3.8 pressed; the selected one from -3.8 to
    // -4.4 and -4.8.
    if (pressed)
        return selected ? -4.8 : -3.8;
    if (hovered)
        return selected ? -3.8 - 0.6 : 3.2 + 1.1;
    return selected ? -3.8 : 3.2;
}

double TesmorSegmentedPill::naturalWidth(int i) const
{
    const TesmorSegment &s = m_p.segments.at(i);
    // 12 px of padding on both sides, plus a 28 px icon tile and its 10 px gap: a 50 px label
    // takes 74 px, or 112 with an icon.
    double w = 12 + textWidth(s.label, segFont()) + 12;
    if (!s.icon.isEmpty())
        w += 28 + 10;
    return std::ceil(w);
}

QSize TesmorSegmentedPill::sizeHint() const
{
    if (m_p.segments.isEmpty())
        return QSize(0, 0);
    double w = 0;
    for (int i = 0; i < m_p.segments.size(); ++i)
        w += naturalWidth(i);
    w += m_p.segments.size() - 1;
    const int m = int(margin());
    return QSize(int(std::ceil(w)) + 2 * m, int(kHeight) + 2 * m);
}

QSize TesmorSegmentedPill::minimumSizeHint() const
{
    return m_p.expand ? QSize(0, sizeHint().height()) : sizeHint();
}

QRectF TesmorSegmentedPill::faceRect() const
{
    if (m_p.segments.isEmpty())
        return {};
    const double m = margin();
    QList<double> nat;
    for (int i = 0; i < m_p.segments.size(); ++i)
        nat << naturalWidth(i);
    double w = 0;
    for (double x : nat)
        w += x;
    w += nat.size() - 1;
    if (m_p.expand)
        w = width() - 2 * m;
    return QRectF(m, m, w, kHeight);
}

QRectF TesmorSegmentedPill::segmentRect(int i) const
{
    const QRectF f = faceRect();
    QList<double> nat;
    for (int k = 0; k < m_p.segments.size(); ++k)
        nat << naturalWidth(k);
    const QList<double> ws = segmentWidths(nat, m_p.expand, f.width());
    double x = f.left();
    // The extra 1 skips the divider: after widths of 80 and 112, segment 2 starts 194 px from the
    // left edge of the face.
    for (int k = 0; k < i; ++k)
        x += ws.at(k) + 1;
    return QRectF(x, f.top(), ws.at(i), kHeight);
}

void TesmorSegmentedPill::animateDepths()
{
    const int n = int(m_p.segments.size());
    QList<double> now(n, 0.0);
    // Works out where the depths stand right now, which must happen before m_depth is overwritten
    // and the animation stopped. A segment halfway from 3.2 to 4.3 stands at 3.75, and if the
    // pointer leaves then, it eases back from 3.75 without a jump.
    const double t = m_anim->state() == QAbstractAnimation::Running ? m_anim->currentValue().toDouble() : 1.0;
    for (int i = 0; i < n; ++i) {
        const double target = m_depth.size() == n ? m_depth.at(i) : 0.0;
        const double from = m_fromDepth.size() == n ? m_fromDepth.at(i) : target;
        now[i] = from + (target - from) * t;
    }
    const bool first = m_depth.size() != n;
    m_depth = QList<double>(n, 0.0);
    for (int i = 0; i < n; ++i)
        m_depth[i] = segmentDepth(m_p.segments.at(i).value == m_p.value, hoveredPart() == i, pressedPart() == i);
    m_fromDepth = first ? m_depth : now;
    m_anim->stop();
    // Left stopped on the first run or while hidden; paintEvent then takes progress as 1 and draws
    // the target depths directly.
    if (!first && isVisible())
        m_anim->start();
    update();
}

void TesmorSegmentedPill::paintEvent(QPaintEvent *)
{
    const int n = int(m_p.segments.size());
    if (n == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dk = dark(this);
    const QColor base = baseColor(this);
    const QRectF face = faceRect();
    NeuPaint::surface(p, face, surfaceStyle(base, 3.6, 0.85, 0.18, m_p.corner, TesmorTokens::stroke(this), 1), dk);

    QPainterPath clip = NeuPaint::shapePath(face, NeuCorners::all(m_p.corner));
    p.save();
    // Segments cast their own shadows, and the clip keeps these within the rounded outline of the
    // pill.
    p.setClipPath(clip);
    const double t = m_anim->state() == QAbstractAnimation::Running ? m_anim->currentValue().toDouble() : 1.0;
    const QColor divider = dk ? tesmor::argb(0x5AFFFFFF) : tesmor::argb(0x5A000000);
    for (int i = 0; i < n; ++i) {
        const TesmorSegment &s = m_p.segments.at(i);
        const bool sel = s.value == m_p.value;
        const QRectF r = segmentRect(i);
        const double from = m_fromDepth.size() == n ? m_fromDepth.at(i) : m_depth.at(i);
        const double depth = from + (m_depth.at(i) - from) * t;
        const QColor fill = sel ? over(withAlpha(m_p.accent, dk ? 18 : 14), base) : base;
        NeuStyle st = surfaceStyle(fill, depth, 0.85, 0.18, 0);
        const auto c = segmentCorners(i, n, m_p.corner);
        st.corners = NeuCorners{c[0], c[1], c[2], c[3]};
        st.border = sel ? NeuBorder{true, withAlpha(m_p.accent, dk ? 70 : 55), 1.15}
                        : NeuBorder{true, dk ? tesmor::argb(0x14FFFFFF) : tesmor::argb(0x12000000), 1.0};
        NeuPaint::surface(p, r, st, dk);

        // Content, centred.
        const QFont f = segFont();
        const double tw = textWidth(s.label, f);
        // The cap leaves 12 px free on both sides. In a 120 px segment an icon and a 50 px label
        // need 88 px, so the content starts 16 px in and the label 54 px in; a longer label is
        // elided.
        const double cw = std::min(r.width() - 24, tw + (s.icon.isEmpty() ? 0 : 38));
        double x = r.left() + (r.width() - cw) / 2;
        if (!s.icon.isEmpty()) {
            const QRectF tile(x, r.center().y() - 14, 28, 28);
            const QColor tf = sel ? over(withAlpha(m_p.accent, dk ? 18 : 14), base) : base;
            const QColor tb = sel ? withAlpha(m_p.accent, dk ? 75 : 55) : withAlpha(TesmorTokens::stroke(this), 160);
            const double td = sel ? -2.8 : (hoveredPart() == i ? 3.2 : 2.6);
            NeuPaint::surface(p, tile, surfaceStyle(tf, td, 0.85, 0.18, 10, tb, 0.3), dk);
            drawIcon(p, tile, s.icon, 18, withAlpha(m_p.accent, sel ? 235 : 220));
            x += 38;
        }
        drawElided(p, QRectF(x, r.top(), std::max(0.0, r.left() + r.width() - 12 - x), r.height()), s.label, f,
                   sel ? onSurface(this, 235, 230) : onSurface(this, 220, 210));
        if (i < n - 1) {
            // Fills the 1 px that segmentRect leaves between neighbours, 10 px short of the top
            // and bottom edges.
            p.fillRect(QRectF(r.right(), r.top() + 10, 1, r.height() - 20), divider);
        }
    }
    p.restore();
}


/*
 * Paints a push button by hand and animates its state. State changes from TesmorPressable arrive
 * in onViewState, which retargets the depth animation and the busy ring; their ticks store a value
 * and call update, and paintEvent turns those values into pixels. The widget is larger than its
 * visible face by shadowExtent() on each side, so sizing, painting and the placing of the loading
 * bar go through that margin. Caption and width depend on the busy state, so a change of it also
 * has to call updateGeometry.
 */
#include "app/widgets/neu_primary_button.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_surface.h"

#include <QPainterPath>
#include <QPainter>
#include <QVariantAnimation>

using tesmor::argb;
using tesmor::over;
using tesmor::withAlpha;

namespace {
QFont captionFont() { return TesmorMaterialTheme::font(14, 600, 0.2); }
} // namespace

NeuPrimaryButton::NeuPrimaryButton(Params p, QWidget *parent) : TesmorPressable(parent), m_p(std::move(p))
{
    // onViewState uses m_anim without a null check, so it has to exist before a state change can
    // be reported.
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(100);
    m_anim->setEasingCurve(QEasingCurve::Linear);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_depth = v.toDouble();
        update();
    });
    setOnPressed(m_p.onPressed);
    // Taken straight from the target, after the action is set, so that the button appears at its
    // resting depth instead of rising from 0.
    m_depth = targetDepth();
    if (m_p.loading) {
        m_bar = new NeuProgressIndeterminate(this);
        m_bar->setBarHeight(10);
        m_bar->setCorner(10);
        m_bar->setDepth(0);
        m_bar->setAccent(accentColor());
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(int(height) + 2 * shadowExtent());
}

QColor NeuPrimaryButton::accentColor() const
{
    // highlight wins over an accent the caller gave.
    if (m_p.highlight)
        return argb(0xFFFFAB40);
    return m_p.accent.value_or(TesmorMaterialTheme::scheme(TesmorTokens::isDark(this)).secondary);
}

QColor NeuPrimaryButton::captionColor() const
{
    const bool dark = TesmorTokens::isDark(this);
    const QColor on = TesmorMaterialTheme::scheme(dark).onSurface;
    if (!isActive())
        return withAlpha(on, dark ? 135 : 150);
    if (m_p.highlight)
        return withAlpha(argb(0xFF000000), 235);
    return withAlpha(on, dark ? 240 : 230);
}

QColor NeuPrimaryButton::fillColor() const
{
    const bool dark = TesmorTokens::isDark(this);
    const int a = isActive() ? (dark ? 26 : 18) : (dark ? 14 : 10);
    return over(withAlpha(accentColor(), a), TesmorNeuTheme::of(this).baseColor);
}

QColor NeuPrimaryButton::borderColor() const
{
    if (!isActive())
        return TesmorTokens::stroke(this);
    return withAlpha(accentColor(), TesmorTokens::isDark(this) ? 160 : 150);
}

double NeuPrimaryButton::restingDepth() const
{
    if (!isActive())
        return 0;
    // The theme's depth may be negative, hence abs. A depth of 8 gives 6, 2 gives 1.5 and is
    // raised to 3, 20 gives 15 and is cut to 10.
    return std::clamp(std::abs(TesmorNeuTheme::of(this).depth) * 0.75, 3.0, 10.0);
}

double NeuPrimaryButton::targetDepth() const
{
    const double d = restingDepth();
    if (d == 0)
        return 0;
    // Pressed is tested first because a pressed button is usually hovered too. A resting depth of
    // 6 becomes -3.6 when pressed and 7.5 when hovered.
    if (isPressed())
        return -d * 0.6; // sinks while pressed
    if (isHovered())
        return std::min(10.0, d * 1.25); // rises while hovered
    return d;
}

// Uses the largest depth, 10, not the current one, so the size stays put while the depth animates.
int NeuPrimaryButton::shadowExtent() const { return NeuPaint::shadowExtent(10); }

QRectF NeuPrimaryButton::faceRect() const
{
    const int e = shadowExtent();
    return QRectF(e, e, width() - 2 * e, height);
}

void NeuPrimaryButton::onViewState()
{
    syncSpin();
    // Restarting from the current m_depth lets a change that interrupts another go on without a
    // jump.
    m_anim->stop();
    m_anim->setStartValue(m_depth);
    m_anim->setEndValue(targetDepth());
    m_anim->start();
    update();
}

void NeuPrimaryButton::setBusy(bool busy, const QString &busyLabel)
{
    if (busy == m_busy && busyLabel == m_busyLabel)
        return;
    m_busy = busy;
    m_busyLabel = busyLabel;
    // blocked() reads m_busy, so the flag has to be set before this call.
    refreshActive();
    syncSpin();
    // syncSpin updates the geometry only when the ring appears or goes; this covers a new label
    // while already busy.
    updateGeometry();
}

void NeuPrimaryButton::syncSpin()
{
    const bool shown = showsBusy();
    // Both onViewState and setBusy come here, so an unchanged state returns early and leaves a
    // turning ring alone.
    if (shown == m_spinShown)
        return;
    m_spinShown = shown;
    if (shown && !m_spin) {
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(900);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_spinAngle = v.toDouble();
            update();
        });
    }
    if (m_spin) {
        if (shown)
            m_spin->start();
        else
            m_spin->stop();
    }
    updateGeometry();
    update();
}

QSize NeuPrimaryButton::sizeHint() const
{
    const QFontMetricsF fm(captionFont());
    double w = fm.horizontalAdvance(shownLabel());
    if (!m_p.icon.isEmpty() || showsBusy())
        w += 18 + 8;
    // 20 for the bar plus 28 of padding makes a 48 wide face, the same as in minimumSizeHint.
    if (m_p.loading)
        w = 20;
    return QSize(int(std::ceil(w + 28)) + 2 * shadowExtent(), int(height) + 2 * shadowExtent());
}

QSize NeuPrimaryButton::minimumSizeHint() const { return QSize(48 + 2 * shadowExtent(), sizeHint().height()); }

void NeuPrimaryButton::resizeEvent(QResizeEvent *)
{
    if (m_bar) {
        const QRectF f = faceRect();
        m_bar->setGeometry(QRect(int(f.center().x() - 10), int(f.center().y() - 10), 20, 20));
    }
}

void NeuPrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!isActive())
        p.setOpacity(inactiveOpacity);
    const NeuThemeData theme = TesmorNeuTheme::of(this);
    NeuStyle s;
    s.color = fillColor();
    s.border = {true, borderColor(), 1.1};
    s.setCorner(16);
    // An inactive button is flat at once, even if m_depth is still animating towards 0.
    s.depth = isActive() ? m_depth : 0;
    s.intensity = std::clamp(theme.intensity * 0.95, 0.1, 1.0);
    s.surfaceIntensity = s.intensity;
    const QRectF face = faceRect();
    NeuPaint::surface(p, face, s, theme.dark);
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(accentColor(), 200), 1.6));
        p.drawPath(NeuPaint::shapePath(face.adjusted(2, 2, -2, -2), NeuCorners::all(14)));
    }
    // The child m_bar draws the content in this case.
    if (m_p.loading)
        return;
    const QFont f = captionFont();
    const QFontMetricsF fm(f);
    const QRectF inner = face.adjusted(14, 0, -14, 0);
    const double iconW = m_p.icon.isEmpty() && !showsBusy() ? 0 : 18 + 8;
    // A 200 wide face leaves 172 inside the padding and 146 beside an icon; a longer caption is
    // elided.
    const QString text = fm.elidedText(shownLabel(), Qt::ElideRight, std::max(0.0, inner.width() - iconW));
    const double w = iconW + fm.horizontalAdvance(text);
    double x = inner.center().x() - w / 2;
    const QColor c = captionColor();
    if (showsBusy()) {
        p.setPen(QPen(accentColor(), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated angle turns
        // the ring clockwise; 270 degrees leave a quarter open.
        p.drawArc(QRectF(x + 2, face.center().y() - 7, 14, 14), int(-m_spinAngle * 16), 270 * 16);
        x += iconW;
    } else if (!m_p.icon.isEmpty()) {
        TesmorIcons::paint(p, QRectF(x, face.center().y() - 9, 18, 18), m_p.icon, c, 18);
        x += iconW;
    }
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(x, face.top(), w - iconW + 1, face.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

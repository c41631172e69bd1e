/*
 * Draws a push button whose surface depth follows its state and whose icon gives way to a spinner
 * during work. State changes meet in onViewState(), which starts or stops the spinner timer and
 * moves m_depth towards targetDepth(). The animation and the timer only change a number and ask
 * for a repaint; paintEvent() draws from those numbers. The base class supplies the active,
 * pressed and hovered states and runs the handler that setAction() gives it.
 */
#include "app/widgets/ds_neu_button.h"

#include "app/theme/neu_style.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/neu_surface.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

using tesmor::withAlpha;

DsNeuButton::DsNeuButton(Look look, QWidget *parent)
    : TesmorPressable(parent), m_look(std::move(look)), m_anim(new QVariantAnimation(this)), m_spin(new QTimer(this))
{
    // Reached by Tab; a click leaves the keyboard where it was (in the field
    // whose "Dodaj" or "+" was pressed), as it always did.
    setTakesFocus(true, false);
    m_anim->setDuration(100);
    m_anim->setEasingCurve(QEasingCurve::Linear);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_depth = v.toDouble();
        update();
    });
    m_spin->setInterval(30);
    connect(m_spin, &QTimer::timeout, this, [this] {
        // 12 degrees every 30 ms is a full turn in 30 ticks, or 900 ms; the modulo keeps the angle
        // below 360.
        m_spinAngle = (m_spinAngle + 12) % 360;
        update();
    });
    if (!m_look.fixedSize.isEmpty())
        setFixedSize(m_look.fixedSize);
    // Starting at the target leaves onViewState() no depth to animate.
    m_depth = targetDepth();
    onViewState();
}

void DsNeuButton::setLook(Look look)
{
    m_look = std::move(look);
    updateGeometry();
    onViewState();
}

// An empty action clears the base's handler instead of being wrapped: the wrapping lambda would
// count as a handler and throw when it called the empty function. tapped() goes out first, so
// directly connected slots run before the action.
void DsNeuButton::setAction(std::function<void()> action)
{
    m_hasAction = bool(action);
    if (!action) {
        setOnPressed({});
        return;
    }
    setOnPressed([this, action = std::move(action)] {
        emit tapped();
        action();
    });
}

void DsNeuButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    // The flag changes first because blocked() reports it to the base and onViewState() reads it
    // through showsSpinner().
    m_loading = loading;
    refreshActive();
    onViewState();
}

void DsNeuButton::setLabel(const QString &label)
{
    if (m_look.label == label)
        return;
    m_look.label = label;
    updateGeometry();
    update();
}

// The first match wins: inactive outranks pressed and pressed outranks hovered, so with the
// default depths a hovered button that is pressed aims for -4, not 5.2.
double DsNeuButton::targetDepth() const
{
    if (!isActive())
        return m_look.depths.inactive;
    if (isPressed())
        return m_look.depths.pressed;
    if (isHovered())
        return m_look.depths.hovered;
    return m_look.depths.idle;
}

void DsNeuButton::syncSpinner()
{
    // A running timer is left alone, since start() would begin its interval again and frequent
    // state changes could hold the spinner still.
    if (showsSpinner() && !m_spin->isActive())
        m_spin->start();
    else if (!showsSpinner())
        m_spin->stop();
}

void DsNeuButton::onViewState()
{
    syncSpinner();
    const double to = targetDepth();
    if (std::abs(to - m_depth) > 1e-9 && isVisible()) {
        m_anim->stop();
        // Starts from the depth now shown, so a reversal does not jump: a button let go halfway
        // from 4.2 to -4 rises again from 0.1. A hidden button skips the animation and takes the
        // new depth at once.
        m_anim->setStartValue(m_depth);
        m_anim->setEndValue(to);
        m_anim->start();
    } else {
        m_depth = to;
    }
    update();
}

QSize DsNeuButton::sizeHint() const
{
    if (!m_look.fixedSize.isEmpty())
        return m_look.fixedSize;
    const QFontMetricsF fm(TesmorMaterialTheme::font(m_look.labelSize, 600));
    // The 6 is the 3-pixel margin paintEvent() leaves on both sides of the face. With the default
    // look, an icon and a label 60 wide need 28 + 6 + 18 + 8 + 60 = 120.
    double w = m_look.padding.left() + m_look.padding.right() + 6;
    if (!m_look.icon.isEmpty())
        w += m_look.iconSize;
    if (!m_look.label.isEmpty())
        w += (m_look.icon.isEmpty() ? 0 : 8) + fm.horizontalAdvance(m_look.label);
    const double h = std::max(m_look.iconSize, fm.height()) + m_look.padding.top() + m_look.padding.bottom() + 6;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void DsNeuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = isActive();
    const bool dark = TesmorTokens::isDark(this);
    if (!active)
        p.setOpacity(0.55);
    NeuStyle s;
    s.depth = m_depth;
    s.intensity = m_look.intensity;
    s.surfaceIntensity = m_look.surfaceIntensity;
    s.setCorner(m_look.corner);
    s.color = m_look.fill ? m_look.fill(this, active) : neuBase(this);
    const QColor border = m_look.border ? m_look.border(this, active) : TesmorTokens::stroke(this);
    s.border = {true, border, 1.0};
    const QRectF face = QRectF(rect()).adjusted(3, 3, -3, -3);
    NeuPaint::surface(p, face, s, dark);
    if (hasFocus()) {
        // The keyboard's place, drawn as every soft control draws it.
        p.setPen(QPen(withAlpha(TesmorTokens::accent(this), 190), 1.6));
        p.setBrush(Qt::NoBrush);
        // The ring lies 1.5 pixels inside the face, so its radius shrinks by as much to stay
        // parallel (14 becomes 12.5); the maximum keeps a nearly square corner from going
        // negative.
        const double r = std::max(0.0, m_look.corner - 1.5);
        p.drawPath(NeuPaint::shapePath(face.adjusted(1.5, 1.5, -1.5, -1.5), NeuCorners::all(r)));
    }

    const QFont f = TesmorMaterialTheme::font(m_look.labelSize, 600);
    const QFontMetricsF fm(f);
    const bool hasIcon = !m_look.icon.isEmpty() || showsSpinner();
    double contentW = 0;
    if (hasIcon)
        contentW += m_look.iconSize;
    if (!m_look.label.isEmpty())
        contentW += (hasIcon ? 8 : 0) + fm.horizontalAdvance(m_look.label);
    double x = face.center().x() - contentW / 2;
    const double cy = face.center().y();
    const QColor iconColor = m_look.iconColor ? m_look.iconColor(this, active) : TesmorTokens::accent(this);
    if (showsSpinner()) {
        const QColor sc = m_look.spinnerColor.isValid() ? m_look.spinnerColor : iconColor;
        // A 16-pixel circle centred in the icon's slot, inset by 1.1, half the pen's width, so
        // that the stroke stays within the 16 pixels.
        const QRectF arc(x + (m_look.iconSize - 16) / 2 + 1.1, cy - 8 + 1.1, 16 - 2.2, 16 - 2.2);
        p.setPen(QPen(sc, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // drawArc() counts sixteenths of a degree, anticlockwise; the minus sign makes the growing
        // angle turn clockwise.
        p.drawArc(arc, -m_spinAngle * 16, 270 * 16);
    } else if (!m_look.icon.isEmpty()) {
        TesmorIcons::paint(p, QRectF(x, cy - m_look.iconSize / 2, m_look.iconSize, m_look.iconSize), m_look.icon,
                           iconColor, m_look.iconSize);
    }
    if (hasIcon)
        x += m_look.iconSize + 8;
    if (!m_look.label.isEmpty()) {
        p.setFont(f);
        p.setPen(m_look.labelColor ? m_look.labelColor(this, active)
                                   : withAlpha(TesmorTokens::text(this), dark ? 235 : 230));
        p.drawText(QRectF(x, face.top(), face.right() - x, face.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   m_look.label);
    }
}

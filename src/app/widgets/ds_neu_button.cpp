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
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

using tesmor::withAlpha;

DsNeuButton::DsNeuButton(Look look, QWidget *parent)
    : QWidget(parent), m_look(std::move(look)), m_anim(new QVariantAnimation(this)), m_spin(new QTimer(this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    m_anim->setDuration(100);
    m_anim->setEasingCurve(QEasingCurve::Linear);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_depth = v.toDouble();
        update();
    });
    m_spin->setInterval(30);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 12) % 360;
        update();
    });
    if (!m_look.fixedSize.isEmpty())
        setFixedSize(m_look.fixedSize);
    m_depth = targetDepth();
    refreshState();
}

void DsNeuButton::setLook(Look look)
{
    m_look = std::move(look);
    updateGeometry();
    refreshState();
}

void DsNeuButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    if (!isActive())
        m_pressed = false;
    refreshState();
}

void DsNeuButton::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading)
        m_spin->start();
    else
        m_spin->stop();
    refreshState();
}

void DsNeuButton::setLabel(const QString &label)
{
    if (m_look.label == label)
        return;
    m_look.label = label;
    updateGeometry();
    update();
}

double DsNeuButton::targetDepth() const
{
    if (!isActive())
        return m_look.depths.inactive;
    if (m_pressed)
        return m_look.depths.pressed;
    if (m_hovered)
        return m_look.depths.hovered;
    return m_look.depths.idle;
}

void DsNeuButton::refreshState()
{
    setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const double to = targetDepth();
    if (std::abs(to - m_depth) > 1e-9 && isVisible()) {
        m_anim->stop();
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

    const QFont f = TesmorMaterialTheme::font(m_look.labelSize, 600);
    const QFontMetricsF fm(f);
    const bool hasIcon = !m_look.icon.isEmpty() || m_loading;
    double contentW = 0;
    if (hasIcon)
        contentW += m_look.iconSize;
    if (!m_look.label.isEmpty())
        contentW += (hasIcon ? 8 : 0) + fm.horizontalAdvance(m_look.label);
    double x = face.center().x() - contentW / 2;
    const double cy = face.center().y();
    const QColor iconColor = m_look.iconColor ? m_look.iconColor(this, active) : TesmorTokens::accent(this);
    if (m_loading) {
        const QColor sc = m_look.spinnerColor.isValid() ? m_look.spinnerColor : iconColor;
        const QRectF arc(x + (m_look.iconSize - 16) / 2 + 1.1, cy - 8 + 1.1, 16 - 2.2, 16 - 2.2);
        p.setPen(QPen(sc, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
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

void DsNeuButton::enterEvent(QEnterEvent *e)
{
    m_hovered = true;
    refreshState();
    QWidget::enterEvent(e);
}

void DsNeuButton::leaveEvent(QEvent *e)
{
    m_hovered = false;
    m_pressed = false;
    refreshState();
    QWidget::leaveEvent(e);
}

void DsNeuButton::mousePressEvent(QMouseEvent *e)
{
    if (isActive() && e->button() == Qt::LeftButton) {
        m_pressed = true;
        refreshState();
    }
    e->accept();
}

void DsNeuButton::mouseReleaseEvent(QMouseEvent *e)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    refreshState();
    e->accept();
    if (wasPressed && isActive() && rect().contains(e->position().toPoint())) {
        emit tapped();
        // The action may rebuild (and delete) this button: call a copy.
        auto action = m_action;
        action();
    }
}

void DsNeuButton::keyPressEvent(QKeyEvent *e)
{
    if (isActive() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        auto action = m_action;
        action();
        return;
    }
    QWidget::keyPressEvent(e);
}

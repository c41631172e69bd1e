/*
 * Combines a decimal text field with a small status dot laid over it. setParams() stores the new
 * params, forwards them to the field and, when the dot has to appear or vanish, starts a fade; the
 * animation writes m_opacity, which the dot reads from its owner as it paints. The dot is outside
 * the layout, so placeDot() must run on each resize. m_target is where the fade is heading and
 * m_opacity where it is now.
 */
#include "app/widgets/neu_number_field.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_paint_util.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace tesmor::ui;
using tesmor::withAlpha;

namespace {
constexpr int kDot = 8;
constexpr int kDotRoom = 12; // for the dot's shadow (offset 6, blur 10)
} // namespace

class NeuNumberDot : public QWidget
{
public:
    explicit NeuNumberDot(NeuNumberField *owner) : QWidget(owner), m_owner(owner)
    {
        // The dot's widget covers part of the field; clicks there must pass through to it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_owner->m_opacity <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_owner->m_opacity);
        const QColor c = m_owner->statusColor();
        const QRectF dot(kDotRoom, kDotRoom, kDot, kDot);
        // A soft glow under the dot: a few widening rings fading out.
        const int glowAlpha = dark(this) ? 80 : 60;
        for (int i = 5; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            // The rings overlap, so the glow builds up towards its middle: from 80, the outermost
            // gets alpha 80 / 6 = 13 and the innermost 80 / 2 = 40.
            p.setBrush(withAlpha(c, glowAlpha / (i + 1)));
            p.drawEllipse(dot.translated(0, 6).adjusted(-i, -i, i, i));
        }
        p.setBrush(c);
        p.drawEllipse(dot);
    }

private:
    NeuNumberField *m_owner;
};

NeuNumberField::NeuNumberField(const NeuNumberFieldParams &p, QWidget *parent)
    : QWidget(parent), m_p(p), m_fade(new QVariantAnimation(this))
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_field = new NeuField(fieldParams());
    l->addWidget(m_field);
    m_dot = new NeuNumberDot(this);
    m_fade->setDuration(140);
    m_fade->setEasingCurve(QEasingCurve::Linear);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toDouble();
        m_dot->update();
    });
    m_target = m_opacity = (p.error || p.warning) ? 1 : 0;
    placeDot();
}

NeuFieldParams NeuNumberField::fieldParams() const
{
    NeuFieldParams f;
    f.label = m_p.label;
    f.keyboard = TesmorKeyboard::decimal;
    f.nextFocus = m_p.nextFocus;
    f.onChanged = m_p.onChanged;
    f.onEditingComplete = m_p.onEditingComplete;
    f.maxLines = 1;
    f.enabled = true;
    return f;
}

void NeuNumberField::setParams(const NeuNumberFieldParams &p)
{
    // Stored first, as fieldParams() reads m_p.
    m_p = p;
    m_field->setParams(fieldParams());
    const double target = (p.error || p.warning) ? 1 : 0;
    // A change from error to warning keeps the target at 1: no fade starts, and the repaint below
    // shows the new colour. Starting from the current opacity keeps an interrupted fade from
    // jumping.
    if (target != m_target) {
        m_target = target;
        m_fade->stop();
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(target);
        if (isVisible())
            m_fade->start();
        else
            m_opacity = target;
    }
    m_dot->update();
}

QColor NeuNumberField::statusColor() const
{
    // An error outranks a warning when both are set.
    if (m_p.error)
        return scheme(this).error;
    if (m_p.warning)
        return tesmor::argb(0xFFFFAB40);
    return secondary(this);
}

double NeuNumberField::dotOpacity() const { return m_target; }

QRect NeuNumberField::dotRect() const { return QRect(m_dot->pos() + QPoint(kDotRoom, kDotRoom), QSize(kDot, kDot)); }

void NeuNumberField::placeDot()
{
    // 30 px from the top and 10 px from the right, measured as if the well had
    // no room for its shadow around it (the label and the well's face keep
    // their distances, so the dot sits just inside the well's top edge).
    const int e = NeuPaint::shadowExtent(4);
    const int right = width() - e - 10;
    // The extra 6 px make room for the glow's downward offset, giving 32 by 38 px around the 8 px
    // dot.
    m_dot->setGeometry(right - kDot - kDotRoom, 30 + e - kDotRoom, kDot + 2 * kDotRoom, kDot + 2 * kDotRoom + 6);
    m_dot->raise();
}

void NeuNumberField::resizeEvent(QResizeEvent *) { placeDot(); }

void NeuNumberField::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::PaletteChange)
        m_dot->update();
    QWidget::changeEvent(e);
}

/*
 * Keeps the on/off value and paints it with a sliding thumb. m_on changes at once while m_anim
 * moves m_pos after it, so paintEvent takes the colours from m_on and the thumb's place from
 * m_pos. A press runs the handler installed by setOnToggled.
 */
#include "servisni_obrazac/widgets/servis_switch.h"

#include "app/theme/tesmor_tokens.h"

#include <QPainter>
#include <QVariantAnimation>

ServisSwitch::ServisSwitch(bool on, std::function<void(bool)> onToggled, QWidget *parent)
    : TesmorPressable(parent), m_on(on), m_pos(on ? 1 : 0), m_anim(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    m_anim->setDuration(200);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_pos = v.toDouble();
        update();
    });
    setOnToggled(std::move(onToggled));
}

void ServisSwitch::setOnToggled(std::function<void(bool)> f)
{
    m_onToggled = std::move(f);
    if (!m_onToggled) {
        setOnPressed({});
        return;
    }
    setOnPressed([this] {
        // The value flips before the callback runs, so isOn() already gives the new value inside
        // it.
        setOn(!m_on);
        if (m_onToggled)
            m_onToggled(m_on);
    });
}

void ServisSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_anim->stop();
    // Starting from the present m_pos lets a switch flipped back in mid-slide, say at 0.4, return
    // from there without a jump.
    m_anim->setStartValue(m_pos);
    m_anim->setEndValue(on ? 1.0 : 0.0);
    m_anim->start();
}

void ServisSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isActive())
        p.setOpacity(inactiveOpacity);
    const QColor accent = TesmorTokens::accent(this);
    const QColor off = TesmorTokens::textMuted(this);
    const QRectF track(1, 3, width() - 2, height() - 6);
    QColor trackColor = m_on ? accent : off;
    trackColor.setAlpha(m_on ? 110 : 70);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At 44 × 24 the thumb is 22 wide and x runs from 1 to 21, which leaves 1 px free at either
    // end.
    const double d = height() - 2;
    const double x = 1 + m_pos * (width() - 2 - d);
    p.setBrush(m_on ? accent : TesmorTokens::surface(this));
    p.setPen(QPen(TesmorTokens::stroke(this), 1));
    p.drawEllipse(QRectF(x, 1, d, d));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent, 1.2));
        p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), height() / 2.0, height() / 2.0);
    }
}

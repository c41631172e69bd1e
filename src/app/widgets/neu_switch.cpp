/*
 * Keeps a boolean, its sliding thumb and its accessible state in step. The press action installed
 * by setOnToggled calls setOn and then reports the value. setOn changes m_on at once while the
 * animation moves m_pos after it, so paintEvent takes the colours from m_on and the thumb's place
 * from m_pos.
 */
#include "app/widgets/neu_switch.h"

#include "app/theme/tesmor_tokens.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// What assistive tools read: a check box, checked while on, toggled by its
// default action.
class NeuSwitchAccessible : public QAccessibleWidget
{
public:
    explicit NeuSwitchAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::CheckBox) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = sw()->isOn();
        return s;
    }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString &name) override
    {
        if (name == toggleAction() || name == pressAction())
            sw()->click();
    }

private:
    NeuSwitch *sw() const { return static_cast<NeuSwitch *>(widget()); }
};

QAccessibleInterface *switchAccessible(const QString &className, QObject *object)
{
    // Qt asks a factory again with the names of the base classes, so a subclass of NeuSwitch
    // matches here too.
    if (className == QLatin1String("NeuSwitch") && object && object->isWidgetType())
        return new NeuSwitchAccessible(static_cast<QWidget *>(object));
    // Null means "not mine" and lets Qt go on looking for another interface.
    return nullptr;
}

} // namespace

NeuSwitch::NeuSwitch(bool on, std::function<void(bool)> onToggled, QWidget *parent)
    : TesmorPressable(parent), m_on(on), m_pos(on ? 1 : 0), m_anim(new QVariantAnimation(this))
{
    // The initialiser of a local static runs once, when the first switch is built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(switchAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFixedSize(sizeHint());
    m_anim->setDuration(200);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_pos = v.toDouble();
        update();
    });
    setOnToggled(std::move(onToggled));
}

void NeuSwitch::setOnToggled(std::function<void(bool)> f)
{
    m_onToggled = std::move(f);
    if (!m_onToggled) {
        setOnPressed({});
        return;
    }
    // The action reads m_onToggled when pressed, and m_on is already flipped when it is passed on.
    setOnPressed([this] {
        setOn(!m_on);
        if (m_onToggled)
            m_onToggled(m_on);
    });
}

void NeuSwitch::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_anim->stop();
    // Starting from the thumb's present place avoids a jump: switched off at 0.6, it runs from 0.6
    // to 0.
    m_anim->setStartValue(m_pos);
    m_anim->setEndValue(on ? 1.0 : 0.0);
    m_anim->start();
    QAccessible::State changed;
    // In this event a set bit names a state that changed, not its new value; the reader gets that
    // from state().
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void NeuSwitch::changeEvent(QEvent *e)
{
    TesmorPressable::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        refreshActive();
}

void NeuSwitch::paintEvent(QPaintEvent *)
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
    // At 44 × 24 the thumb is 22 wide and x runs from 1 to 1 + (44 - 2 - 22) = 21, leaving 1 px at
    // either end.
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

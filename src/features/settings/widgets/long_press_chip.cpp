#include "features/settings/widgets/long_press_chip.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>

LongPressChip::LongPressChip(Params p, std::function<void()> onLongPress, QWidget *parent)
    : NeuSoftButton(std::move(p), parent), m_onLongPress(std::move(onLongPress)), m_hold(new QTimer(this))
{
    m_hold->setSingleShot(true);
    connect(m_hold, &QTimer::timeout, this, &LongPressChip::held);
}

int LongPressChip::holdInterval() const { return QGuiApplication::styleHints()->mousePressAndHoldInterval(); }

bool LongPressChip::holding() const { return m_hold->isActive(); }

void LongPressChip::mousePressEvent(QMouseEvent *e)
{
    NeuSoftButton::mousePressEvent(e);
    if (e->isAccepted() && isPressed()) {
        m_pressAt = e->position().toPoint();
        m_hold->start(holdInterval());
    }
}

void LongPressChip::mouseMoveEvent(QMouseEvent *e)
{
    if (m_hold->isActive() && (e->position().toPoint() - m_pressAt).manhattanLength() > QApplication::startDragDistance())
        m_hold->stop();
    NeuSoftButton::mouseMoveEvent(e);
}

void LongPressChip::mouseReleaseEvent(QMouseEvent *e)
{
    m_hold->stop();
    NeuSoftButton::mouseReleaseEvent(e);
}

void LongPressChip::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Delete && isActive() && m_onLongPress) {
        e->accept();
        m_onLongPress();
        return;
    }
    NeuSoftButton::keyPressEvent(e);
}

void LongPressChip::held()
{
    if (!isPressed() || !isActive() || !m_onLongPress)
        return;
    // The hold has acted: the press ends here, so its release is no tap
    // (wherever it lands once a dialog has opened).
    QMouseEvent off(QEvent::MouseButtonRelease, QPointF(-1, -1), mapToGlobal(QPointF(-1, -1)), Qt::LeftButton,
                    Qt::NoButton, Qt::NoModifier);
    NeuSoftButton::mouseReleaseEvent(&off);
    m_onLongPress();
}

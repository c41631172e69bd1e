#pragma once
// A chip that acts on a press held still: the schedule editor's time and
// recipient chips, removed by holding the pointer on them (a tap does what
// the chip's own action says). Delete on the focused chip does the same for
// keyboard users.
#include "app/widgets/neu_soft_button.h"

#include <functional>

class QTimer;

class LongPressChip : public NeuSoftButton
{
    Q_OBJECT
public:
    // `p.onPressed` is the tap (an empty one keeps the chip focusable);
    // `onLongPress` runs once the press has been held for the platform's
    // press-and-hold time without moving further than a drag would.
    LongPressChip(Params p, std::function<void()> onLongPress, QWidget *parent = nullptr);
    int holdInterval() const;
    // A press is being held and has not acted yet.
    bool holding() const;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void held();

    std::function<void()> m_onLongPress;
    QTimer *m_hold;
    QPoint m_pressAt;
};

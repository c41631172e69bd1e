#pragma once
#include <QPointer>
#include <QWidget>

class QMouseEvent;

// Soft-shadow controls are larger than their face: the shadow room around it
// may lie over a neighbour. A mouse event that lands in that room belongs to
// whatever is seen there: this hands it to the topmost sibling under the
// pointer below `self`, and a press there focuses what a real click would.
// Returns false when nothing lies below; the event then goes to the parent.
class MouseThrough
{
public:
    bool forward(QWidget *self, QMouseEvent *e);

private:
    QPointer<QWidget> m_target; // where the press went: the rest of the gesture follows it
};

#pragma once
// Input as a person gives it: a click lands on the window at a point, and Qt
// decides, as for a real click, which widget lies there and gets the focus.
#include <QPointF>
#include <QRectF>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Clicks `w`'s window at `pos` (in `w`'s coordinates).
inline void userClick(QWidget *w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget *top = w->window();
    QTest::mouseClick(top->windowHandle(), button, Qt::NoModifier, w->mapTo(top, pos.toPoint()));
}

// Clicks the centre of `face` (in `w`'s coordinates), where a person aims.
inline void userClickCentre(QWidget *w, const QRectF &face) { userClick(w, face.center()); }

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

// A key as a person presses it: to `w`'s window, which hands it to its focused
// widget after the window's shortcuts, so the focus rules apply as for a real
// key (a Tab that leaves a dialog, an Escape a page stack would take).
inline void userKey(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(w->window()->windowHandle(), key, modifiers);
}

// Types Latin-1 `text` into whatever has the focus in `w`'s window.
inline void userType(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(w->window()->windowHandle(), c.toLatin1());
}

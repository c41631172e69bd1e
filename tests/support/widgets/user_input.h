#pragma once
// Input as a person gives it: a click lands on the window at a point, and Qt
// decides, as for a real click, which widget lies there and gets the focus.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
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

// Clicks into the text field `editor`, selects what it holds and types
// `text` over it, one key at a time (any character, not only Latin-1).
inline void userType(QWidget *editor, const QString &text)
{
    userClickCentre(editor, QRectF(editor->rect()));
    QTRY_VERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
    }
}

// Pastes `text` over what the text field `editor` holds, as a person does:
// the text on the clipboard, then Ctrl+A and Ctrl+V in the field.
inline void userPaste(QWidget *editor, const QString &text)
{
    editor->setFocus(Qt::OtherFocusReason);
    QApplication::clipboard()->setText(text);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
}

// A key as a person presses it: to `w`'s window, which hands it to its focused
// widget after the window's shortcuts, so the focus rules apply as for a real
// key (a Tab that leaves a dialog, an Escape a page stack would take).
inline void userKey(QWidget *w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(w->window()->windowHandle(), key, modifiers);
}

// Types Latin-1 `text` into whatever has the focus in `w`'s window.
inline void userTypeFocused(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(w->window()->windowHandle(), c.toLatin1());
}

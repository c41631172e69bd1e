#pragma once
// Where the keyboard goes back to. A dialog, a page, a chooser or a message
// that closes gives the focus back to the control that opened it; a control
// that a reload rebuilt or hid meanwhile is found again by its twin (the
// control of the same kind and name the rebuild put in its place), else the
// keyboard goes to the first control of the nearest part of the screen still
// shown round it: the one Tab reaches next from where the control stood,
// else the one before it. Never to the window's start, never into the rail
// (focusEntersOnlyByUser) and never to sign-out.
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace tesmor {
class WorkGroup;
}

class FocusPlace
{
public:
    FocusPlace() = default;
    // The place of `control` (nothing for none).
    static FocusPlace of(QWidget *control);
    // The place of the control that has the focus now.
    static FocusPlace current();
    // The place of what is being opened from: the control whose press is
    // acting now (OpenedFrom), else the control that has the focus.
    static FocusPlace opener();
    // The control opener() is the place of (nullptr for none).
    static QWidget *openerControl();
    // Where an outcome (a dialog that closes) gives the keyboard back: this
    // place, or, for one in the rail (focusEntersOnlyByUser), the user's
    // last place outside it, as a question cancelled from a rail entry
    // leaves the user on the page.
    FocusPlace outsideTheRail() const;

    bool isEmpty() const { return m_around.isEmpty() && !m_control; }
    // The record behind the control is being destroyed (its deletion was
    // confirmed): once it is gone, the control of another record that a
    // rebuild put in its place (the next card's delete button) is no twin of
    // it, and the keyboard goes to a neighbour of another kind.
    void setDestroyed();
    QWidget *control() const { return m_control; }
    // The control the focus would go to now, inside `within` when one is
    // given; nullptr when nothing of the place is left shown.
    QWidget *target(const QWidget *within = nullptr) const;
    // The control itself while it can take the focus, else its twin a
    // rebuild put in its place; nullptr when neither is there.
    QWidget *exact() const;
    // Where the keyboard stays when a rebuild made the control anew but
    // the twin takes no focus now (a status that became the order's own,
    // shown pressed in): the next control Tab reaches from it in `area`, as
    // when a focused control is disabled; nullptr when there is no such twin.
    QWidget *besideInertTwin(const QWidget *area) const;
    // Gives the focus to target(within); false when there is none.
    bool restore(const QWidget *within = nullptr, Qt::FocusReason reason = Qt::OtherFocusReason) const;

private:
    QPointer<QWidget> m_control;
    // The widgets round the control, its parent first, up to its window.
    QList<QPointer<QWidget>> m_around;
    QString m_identity;
    // Which of the window's shown controls of that identity it was.
    int m_twinIndex = -1;
    // The controls Tab reached after it and before it, the nearest first.
    QList<QPointer<QWidget>> m_after;
    QList<QPointer<QWidget>> m_before;
    bool m_destroyed = false;
    QWidget *neighbourIn(const QWidget *area) const;

public:
    // How near `w` lies to the place: the index of the nearest part round
    // the control that holds it (a large number for none).
    int nearness(const QWidget *w) const;
};

// A page, layer or chooser opened by a press gives the focus back to the
// control pressed when it closes, wherever the focus is meanwhile. A click on
// a tile, a card or an icon button leaves the focus where it was (on the
// screen's first control, or in a field), so the control that was pressed,
// and not that one, is where the user was; a menu's choice acts from the
// menu's control. The press kinds hold one round the action of a pointer
// tap. What the action opens at once, and what the work it left running in
// `work` opens later (after the server answered), opens from `control`, as
// long as the keyboard has not moved since the press.
class OpenedFrom
{
public:
    explicit OpenedFrom(QWidget *control, std::shared_ptr<tesmor::WorkGroup> work = nullptr);
    ~OpenedFrom();
    OpenedFrom(const OpenedFrom &) = delete;
    OpenedFrom &operator=(const OpenedFrom &) = delete;

private:
    bool m_outer;
};

// A system dialog run over a window (a file chooser, the print dialog): when
// it closes, the window that opened it takes the keyboard back, with the
// focus on the place it was opened from (opener()). A window manager does
// that for a closed dialog, but without one (a kiosk session, a bare X
// server) the keyboard stayed with the gone dialog and no key reached the
// window. Held round the dialog's run.
class KeyboardBack
{
public:
    explicit KeyboardBack(QWidget *parent);
    ~KeyboardBack();
    KeyboardBack(const KeyboardBack &) = delete;
    KeyboardBack &operator=(const KeyboardBack &) = delete;

private:
    QPointer<QWidget> m_window;
    FocusPlace m_focus;
};

// The record behind `control` is being destroyed: every place the keyboard
// keeps of it is made one without a twin (FocusPlace::setDestroyed). The
// destroying questions call it on their yes.
void destroysItsRecord(QWidget *control);

// The keyboard enters `area` (the rail) only by the user's own Tab,
// Shift+Tab or click: nothing given back, handed on or fallen back to after
// an outcome lands in it, and a click on it while the keyboard is elsewhere
// leaves the keyboard's place where it was. Inside it, its controls hand the
// focus on among themselves as ever.
void focusEntersOnlyByUser(QWidget *area);

// `w` (the rail's sign-out) takes the focus only from the user's own Tab,
// Shift+Tab or click: a control that hides, a page or tab that switches or a
// message that closes never hands the focus on to it.
void focusOnlyByUser(QWidget *w);

// The keyboard's place kept for the whole application: a focus that a hidden
// or deleted control drops goes back to its place (FocusPlace) instead of to
// nobody, and a control marked with focusOnlyByUser is passed over unless
// the user moved there. Installed once (installKeyboardFocusRules); calling
// it again does nothing.
void keepKeyboardPlace();

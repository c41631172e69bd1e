#pragma once
#include "app/widgets/focus_keeper.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedLayout;
class QToolButton;

// The pages of one main-screen entry: the entry's screen at the bottom and
// the detail screens opened from it (an article, a document, a supplier)
// above it. Only the top page is shown; going back deletes it and shows the
// one below as it was left (its scroll position, filters and selection).
//
// Screens find the stack they live in with PageStack::of(this):
//
//     if (auto *stack = PageStack::of(this))
//         stack->push(new ProductDetailsScreen(...));
//
// A pushed page puts PageStack::backButton(this) in its header; the button
// and Escape go back. A page with unsaved work (the stack's own screen or a
// pushed one) sets a leave check, which is asked before the page goes (false
// keeps it): by the back button and Escape for the top page, and by the main
// screen for every page before it closes the whole entry (another rail entry,
// signing out).
class PageStack : public QWidget
{
    Q_OBJECT
public:
    // `root` is the entry's own screen; the stack takes ownership.
    explicit PageStack(QWidget *root, QWidget *parent = nullptr);

    // The nearest stack above `w`, or nullptr when `w` lives in none.
    static PageStack *of(const QWidget *w);

    // Shows `page` above the current one; the stack takes ownership.
    void push(QWidget *page);
    // Pushes `page` and completes once it is gone (popped, or deleted with
    // the stack).
    QCoro::Task<void> pushUntilGone(QWidget *page);
    // Goes back one page after asking the top page's leave check; completes
    // with whether the page went.
    QCoro::Task<bool> pop();
    // Goes back without asking (after the page saved, say).
    void popNow();
    // Asks the leave check of every page that has one, the top page first,
    // before the whole stack goes; each asks while it is shown, so the pages
    // above it, which have let go, are closed first. Completes with false as
    // soon as one keeps its page, true when all may go. A stack that is
    // already asking answers false.
    QCoro::Task<bool> askLeave();

    QWidget *root() const;
    QWidget *top() const;
    int depth() const { return int(m_pages.size()); }

    using LeaveCheck = std::function<QCoro::Task<bool>()>;
    // Asked before `page` is left by pop(); answering false keeps it. A modal
    // dialog's card carries one the same way: its layer asks it before a user
    // closes it without saving (NeuModalOverlay::dismiss). Set them through
    // leave_guard (app/widgets/leave_guard.h), which asks the one question.
    static void setLeaveCheck(QWidget *page, LeaveCheck check);
    static bool hasLeaveCheck(const QWidget *page);
    // The page's leave check, answering true for a page without one.
    static QCoro::Task<bool> mayLeave(QPointer<QWidget> page);

    // The first control of `page` in the Tab order that takes the focus, or
    // nullptr: where the keyboard starts when the page is shown.
    static QWidget *firstControl(QWidget *page);

    // A round "back" button that pops the stack of `page`; Space, Enter and a
    // click go back.
    static QToolButton *backButton(QWidget *page);

signals:
    // The top page changed (after a push or a pop).
    void topChanged(QWidget *top);

private:
    QStackedLayout *m_layout;
    QList<QPointer<QWidget>> m_pages;
    // Per page above the first: the control of the page below that had the
    // focus when it was pushed, which gets it back when the page goes.
    QList<FocusPlace> m_returnFocus;
    bool m_popping = false;
};

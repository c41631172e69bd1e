#include "app/widgets/page_stack.h"
#include "app/widgets/tab_order.h"

#include "utils/coro_utils.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QApplication>
#include <QFuture>
#include <QPromise>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>

namespace {
const char *const kLeaveCheckProperty = "_tesmor_leave_check";

struct LeaveCheckHolder
{
    PageStack::LeaveCheck check;
};
} // namespace
Q_DECLARE_METATYPE(LeaveCheckHolder)

PageStack::PageStack(QWidget *root, QWidget *parent) : QWidget(parent), m_layout(new QStackedLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Escape goes back from wherever the focus is inside the stack.
    auto *back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] {
        if (m_pages.size() > 1)
            tesmor::fireAndForget(pop(), "page back (Escape)");
    });
    if (root) {
        m_layout->addWidget(root);
        m_pages.append(root);
        // Tab goes through the page as it stands on screen, whatever its
        // controls were made in.
        orderTabsOnTab(root);
    }
}

PageStack *PageStack::of(const QWidget *w)
{
    for (QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto *stack = qobject_cast<PageStack *>(p))
            return stack;
    return nullptr;
}

QWidget *PageStack::root() const { return m_pages.isEmpty() ? nullptr : m_pages.first().data(); }
QWidget *PageStack::top() const { return m_pages.isEmpty() ? nullptr : m_pages.last().data(); }

QWidget *PageStack::firstControl(QWidget *page)
{
    if (!page)
        return nullptr;
    for (QWidget *w = page->nextInFocusChain(); w && w != page && page->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
            return w;
    return nullptr;
}

void PageStack::push(QWidget *page)
{
    if (!page)
        return;
    QWidget *had = FocusPlace::openerControl();
    QWidget *below = m_pages.isEmpty() ? nullptr : m_pages.last().data();
    if (below)
        m_returnFocus.append(below->isAncestorOf(had) ? FocusPlace::of(had) : FocusPlace());
    m_layout->addWidget(page);
    m_pages.append(page);
    m_layout->setCurrentWidget(page);
    // The keyboard starts on the page's first control, so Tab and typing
    // act on what the user sees; a page without one holds the focus itself,
    // inside the stack, where Escape still goes back.
    page->ensurePolished();
    orderTabsOnTab(page);
    orderTabsByLayout(page);
    if (QWidget *first = firstControl(page))
        first->setFocus(Qt::TabFocusReason);
    else
        page->setFocus(Qt::OtherFocusReason);
    emit topChanged(page);
}

QCoro::Task<void> PageStack::pushUntilGone(QWidget *page)
{
    if (!page)
        co_return;
    // A page's destroyed signal comes from its destructor, which a signal
    // awaiter does not see; a promise relays it. (Awaiting a timer's timeout
    // signal instead binds its private-signal tag to a null reference.)
    auto gone = std::make_shared<QPromise<void>>();
    gone->start();
    QFuture<void> done = gone->future();
    QObject::connect(page, &QObject::destroyed, [gone] { gone->finish(); });
    push(page);
    co_await done;
}

QCoro::Task<bool> PageStack::mayLeave(QPointer<QWidget> page)
{
    const QVariant holder = page ? page->property(kLeaveCheckProperty) : QVariant();
    if (!holder.isValid())
        co_return true;
    // A copy: the page may drop or replace its check while it asks.
    const LeaveCheck check = holder.value<LeaveCheckHolder>().check;
    co_return co_await check();
}

QCoro::Task<bool> PageStack::pop()
{
    if (m_pages.size() < 2 || m_popping)
        co_return false;
    QPointer<PageStack> self(this);
    QPointer<QWidget> page = m_pages.last();
    m_popping = true;
    const bool leave = co_await mayLeave(page);
    if (!self)
        co_return false;
    m_popping = false;
    if (!leave)
        co_return false;
    // The page may have gone meanwhile (its entry was closed).
    if (!page || m_pages.isEmpty() || m_pages.last() != page)
        co_return false;
    popNow();
    co_return true;
}

QCoro::Task<bool> PageStack::askLeave()
{
    if (m_popping)
        co_return false;
    QPointer<PageStack> self(this);
    const QList<QPointer<QWidget>> pages = m_pages;
    m_popping = true;
    for (qsizetype i = pages.size() - 1; i >= 0; --i) {
        if (!pages[i] || !pages[i]->property(kLeaveCheckProperty).isValid())
            continue;
        // The page asks while it is shown: the pages above it have let go.
        while (m_pages.size() > 1 && m_pages.last() != pages[i])
            popNow();
        const bool leave = co_await mayLeave(pages[i]);
        if (!self)
            co_return false;
        if (!leave) {
            m_popping = false;
            co_return false;
        }
    }
    m_popping = false;
    co_return true;
}

void PageStack::popNow()
{
    if (m_pages.size() < 2)
        return;
    QPointer<QWidget> page = m_pages.takeLast();
    const FocusPlace back = m_returnFocus.isEmpty() ? FocusPlace() : m_returnFocus.takeLast();
    QWidget *below = m_pages.last();
    m_layout->setCurrentWidget(below);
    if (page) {
        m_layout->removeWidget(page);
        page->hide();
        page->deleteLater();
    }
    // The keyboard goes back where it was (the card whose details closed,
    // or its twin when the page below rebuilt it), else to the page's first
    // control.
    if (back.isEmpty() || !back.restore(below)) {
        if (QWidget *first = firstControl(below))
            first->setFocus(Qt::OtherFocusReason);
        else
            below->setFocus(Qt::OtherFocusReason);
    }
    emit topChanged(below);
}

void PageStack::setLeaveCheck(QWidget *page, LeaveCheck check)
{
    if (!page)
        return;
    page->setProperty(kLeaveCheckProperty,
                      check ? QVariant::fromValue(LeaveCheckHolder{std::move(check)}) : QVariant());
}

bool PageStack::hasLeaveCheck(const QWidget *page)
{
    return page && page->property(kLeaveCheckProperty).isValid();
}

namespace {
// The round back button: Enter goes back as Space and a click do.
class BackButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
            click();
            return;
        }
        QToolButton::keyPressEvent(e);
    }
};
} // namespace

QToolButton *PageStack::backButton(QWidget *page)
{
    auto *b = new BackButton(page);
    b->setObjectName(QStringLiteral("pageBackButton"));
    b->setText(QString::fromUtf8("←"));
    b->setToolTip(QString::fromUtf8("Natrag"));
    b->setAccessibleName(QString::fromUtf8("Natrag"));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(36, 36);
    QFont f = b->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    b->setFont(f);
    QPointer<QWidget> owner(page);
    QObject::connect(b, &QToolButton::clicked, b, [owner] {
        if (!owner)
            return;
        if (PageStack *stack = PageStack::of(owner))
            tesmor::fireAndForget(stack->pop(), "page back");
    });
    return b;
}

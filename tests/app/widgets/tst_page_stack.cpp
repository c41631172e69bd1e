/*
 * Drives a PageStack with key and mouse events and with direct calls, checking which page is on
 * top, which pages are destroyed and where the keyboard focus lands. The tests push pages built by
 * detailPage over a root widget and leave them by the back button, Escape, pop or popNow. They
 * call settle before checking that a page is gone, because its deletion may still be queued. pop
 * is a coroutine with a bool result, so the tests block on it, while popNow is called plainly.
 */
#include "app/widgets/page_stack.h"
#include "utils/coro_utils.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A detail page as features build them: a header with the back button and a
// field that holds the focus.
QWidget *detailPage(QLineEdit **field = nullptr)
{
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->addWidget(PageStack::backButton(page));
    auto *edit = new QLineEdit(page);
    col->addWidget(edit);
    // The page owns the field, so the pointer handed out here dangles once the page is destroyed.
    if (field)
        *field = edit;
    return page;
}

void settle()
{
    // processEvents does not deliver deferred deletions posted at this same loop level, so they
    // are sent explicitly; the rounds repeat because handling one event may post another.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
} // namespace

class TestPageStack : public QObject
{
    Q_OBJECT
private slots:
    void pushShowsTheTopAndBackRestoresTheRoot()
    {
        auto *root = new QLineEdit;
        root->setText(QStringLiteral("filter kept"));
        PageStack stack(root);
        stack.resize(600, 400);
        stack.show();
        QCOMPARE(PageStack::of(root), &stack);

        QLineEdit *field = nullptr;
        // A QPointer turns null when its widget is destroyed, so the deletion can be checked
        // without touching freed memory.
        QPointer<QWidget> page = detailPage(&field);
        stack.push(page);
        QCOMPARE(stack.depth(), 2);
        QCOMPARE(stack.top(), page.data());
        QVERIFY(page->isVisible());
        QVERIFY(!root->isVisible());
        // The lookup also works from a widget nested inside a page, not just from the page itself.
        QCOMPARE(PageStack::of(field), &stack);

        // The back button, pressed where a user presses it.
        auto *back = page->findChild<QToolButton *>(QStringLiteral("pageBackButton"));
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
        settle();
        QCOMPARE(stack.depth(), 1);
        QVERIFY(page.isNull());
        QVERIFY(root->isVisible());
        QCOMPARE(root->text(), QStringLiteral("filter kept"));
    }

    void escapeGoesBackFromAFocusedField()
    {
        PageStack stack(new QWidget);
        stack.resize(600, 400);
        stack.show();
        // Keyboard focus needs an active window; without this wait the field might not have it
        // when Escape is sent.
        QVERIFY(QTest::qWaitForWindowActive(&stack));
        QLineEdit *field = nullptr;
        QPointer<QWidget> page = detailPage(&field);
        stack.push(page);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        settle();
        QVERIFY(page.isNull());
        QCOMPARE(stack.depth(), 1);

        // Escape on the root page leaves it alone.
        QTest::keyClick(&stack, Qt::Key_Escape);
        settle();
        QCOMPARE(stack.depth(), 1);
        QVERIFY(stack.top());
    }

    // A page opened from a control of the page below (a card's details)
    // gives the keyboard back to that control when it goes.
    void leavingGivesTheFocusBackToTheOpener()
    {
        auto *root = new QWidget;
        auto *col = new QVBoxLayout(root);
        auto *first = new QLineEdit;
        auto *opener = new QLineEdit;
        col->addWidget(first);
        col->addWidget(opener);
        PageStack stack(root);
        stack.resize(600, 400);
        stack.show();
        QVERIFY(QTest::qWaitForWindowActive(&stack));
        opener->setFocus(Qt::TabFocusReason);
        QLineEdit *field = nullptr;
        QPointer<QWidget> page = detailPage(&field);
        stack.push(page);
        // Nothing here focused the page by hand, so push itself must have moved the focus into it.
        QVERIFY(page->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        QVERIFY(page.isNull());
        QCOMPARE(QApplication::focusWidget(), opener);

        // An opener gone meanwhile: the page's first control.
        stack.push(detailPage());
        delete opener;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        QCOMPARE(stack.depth(), 1);
        QCOMPARE(QApplication::focusWidget(), first);
    }

    void leaveCheckDecides()
    {
        PageStack stack(new QWidget);
        QPointer<QWidget> page = detailPage();
        stack.push(page);
        int asked = 0;
        bool answer = false;
        // The check captures by reference, so setting answer to true later changes what the second
        // pop is told without installing a new check.
        PageStack::setLeaveCheck(page, [&]() -> QCoro::Task<bool> {
            ++asked;
            co_return answer;
        });
        // A refused pop leaves the page in place: asked goes from 0 to 1 and the depth stays 2.
        QCOMPARE(tesmor::blockingWait(stack.pop()), false);
        QCOMPARE(asked, 1);
        QCOMPARE(stack.depth(), 2);

        answer = true;
        QCOMPARE(tesmor::blockingWait(stack.pop()), true);
        settle();
        QCOMPARE(asked, 2);
        QVERIFY(page.isNull());

        // popNow skips the question; the root never goes.
        QPointer<QWidget> saved = detailPage();
        PageStack::setLeaveCheck(saved, [&]() -> QCoro::Task<bool> {
            ++asked;
            co_return false;
        });
        stack.push(saved);
        // The first call takes the depth from 2 to 1 although the check would refuse; the second
        // finds just the root and changes nothing, so asked stays 2.
        stack.popNow();
        stack.popNow();
        settle();
        QCOMPARE(asked, 2);
        QVERIFY(saved.isNull());
        QCOMPARE(stack.depth(), 1);
        QCOMPARE(tesmor::blockingWait(stack.pop()), false);
    }

    void aWidgetOutsideAStackHasNone()
    {
        QWidget lone;
        QCOMPARE(PageStack::of(&lone), nullptr);
        QCOMPARE(PageStack::of(nullptr), nullptr);
    }
};

QTEST_MAIN(TestPageStack)
#include "tst_page_stack.moc"

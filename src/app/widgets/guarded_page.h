#pragma once
// What a page's leave check hands to the pieces of its form it builds. A
// piece that holds typed work takes it in its constructor, so only a page
// that asks before its work goes can build the piece, and the page's rule
// (leave_guard::PageGuard::hasUnsavedWork) is the one that counts what the
// piece holds. scripts/check-leave-checks knows such a piece by it.
class QWidget;

namespace leave_guard {

struct PageGuard;
class GuardedPage;
GuardedPage guardPage(QWidget *page, PageGuard guard);

class GuardedPage
{
    // Made only by guardPage.
    GuardedPage() = default;
    friend GuardedPage guardPage(QWidget *page, PageGuard guard);
};

} // namespace leave_guard

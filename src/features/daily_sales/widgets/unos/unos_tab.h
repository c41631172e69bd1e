#pragma once
#include "app/widgets/guarded_page.h"

#include <QScrollArea>
#include <array>
#include <functional>
#include <QWidget>

class DailySalesVM;
class DailySummaryCard;
class DateShiftCard;
class EmailRecipientsCard;
class NeuProgressIndeterminate;
class QStackedLayout;
class UnosProdajeCard;
class VisitorsCard;

// The cards of the entry tab, bound to the view model. Both arrangements show
// the same cards; a change of width moves them from one to the other.
struct UnosCards
{
    DateShiftCard *date = nullptr;
    UnosProdajeCard *sales = nullptr;
    VisitorsCard *visitors = nullptr;
    DailySummaryCard *summary = nullptr;
    EmailRecipientsCard *recipients = nullptr;
};

// The stacked entry arrangement below 1100 pixels: one scrolling list of the
// date card, the sales card, visitors and summary side by side, and the
// recipients card (visitors and summary one under the other when the width
// would cut their texts). Turning the wheel up past the top refreshes, like pulling
// the list down.
class UnosTab : public QScrollArea
{
    Q_OBJECT
public:
    explicit UnosTab(QWidget *parent = nullptr);
    void take(const UnosCards &cards);
    void setRefreshAction(std::function<void()> refresh) { m_refresh = std::move(refresh); }
    void setRefreshing(bool refreshing);
    bool isRefreshing() const { return m_refreshing; }

protected:
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void arrangePair();
    QWidget *m_content;
    class QBoxLayout *m_pair = nullptr;
    std::array<QWidget *, 2> m_pairCards{};
    NeuProgressIndeterminate *m_spinner;
    std::function<void()> m_refresh;
    bool m_refreshing = false;
    int m_pull = 0;
};

// The two-column entry arrangement from 1100 pixels: date and sales cards on
// the left, visitors, summary and recipients in a 420-wide column on the right.
class UnosTabDesktop : public QWidget
{
    Q_OBJECT
public:
    explicit UnosTabDesktop(QWidget *parent = nullptr);
    void take(const UnosCards &cards);
    QScrollArea *left() const { return m_left; }
    QScrollArea *right() const { return m_right; }

private:
    QScrollArea *m_left;
    QScrollArea *m_right;
};

// Chooses the arrangement by the width the tab gets: two columns from 1100.
class UnosTabResponsive : public QWidget
{
    Q_OBJECT
public:
    UnosTabResponsive(const leave_guard::GuardedPage &form, DailySalesVM *vm, QWidget *parent = nullptr);
    void sync();
    bool isDesktop() const { return m_desktopShown; }
    const UnosCards &cards() const { return m_cards; }
    UnosTab *stacked() const { return m_stacked; }
    UnosTabDesktop *desktop() const { return m_desktop; }

    static bool desktopFor(int width) { return width >= 1100; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void arrange(bool desktop);

    DailySalesVM *m_vm;
    UnosCards m_cards;
    QStackedLayout *m_stack;
    UnosTab *m_stacked;
    UnosTabDesktop *m_desktop;
    bool m_desktopShown = false;
    bool m_arranged = false;
    bool m_pullRefreshing = false;
};

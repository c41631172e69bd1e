#pragma once
#include "core/sales/sale_models.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class NeuTapSurface;
class NeuIconAction;
class DsText;
namespace analysis_ui {
class TapRow;
}

// One page of sold lines as the server sorted and cut it: a header whose
// cells ask for another order, the rows (a tap opens the article) and a
// pager with a window of at most five page numbers. Without the navigation
// actions (the screen is busy) the pager and the headers do nothing.
class SalesTable : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        std::optional<PagedSales> pageData; // none: still loading, unless it failed
        // Why the load of the page failed: shown in the list's place, with
        // "Pokušaj ponovno" running onRetry.
        std::optional<QString> failure;
        std::function<void()> onRetry;
        std::function<QString(const QString &)> formatDate;
        int pageSize = 10;
        std::function<void()> onPrev;
        std::function<void()> onNext;
        std::function<void(int)> onPage;
        std::function<void(const QString &sku)> onOpen;
        std::function<void(const QString &key, const QString &direction)> onSort;
        int tableHeight = 520;
    };
    explicit SalesTable(Params p, QWidget *parent = nullptr);
    void setParams(Params p);

    static constexpr int kColumnWidths[5] = {110, 130, 520, 80, 110};
    static QString sortKey(int column);
    // The column the page is sorted by (exact key), none when no key matches.
    static std::optional<int> sortColumnIndexFromPage(const PagedSales &page);
    // The cell texts of one line, in column order.
    QStringList cellTexts(const SaleRecord &r) const;
    // What a tap on heading `column` asks for.
    void triggerSort(int column);

    QString summaryText() const;
    QList<NeuTapSurface *> headCells() const { return m_headCells; }
    QList<analysis_ui::TapRow *> rows() const { return m_rows; }
    QList<NeuTapSurface *> pagePills() const { return m_pills; }
    QList<int> pageNumbers() const { return m_pageNumbers; }
    NeuIconAction *prevButton() const { return m_prev; }
    NeuIconAction *nextButton() const { return m_next; }
    QScrollArea *tableArea() const { return m_area; }
    QString stateText() const { return m_stateText; } // the loading or empty text

private:
    void rebuild();
    QWidget *buildHeader(const PagedSales &page);
    QWidget *buildPager(const PagedSales &page);

    Params m_p;
    QVBoxLayout *m_layout;
    QList<NeuTapSurface *> m_headCells;
    QList<analysis_ui::TapRow *> m_rows;
    QList<NeuTapSurface *> m_pills;
    QList<int> m_pageNumbers;
    NeuIconAction *m_prev = nullptr;
    NeuIconAction *m_next = nullptr;
    QScrollArea *m_area = nullptr;
    DsText *m_summary = nullptr;
    QString m_stateText;
};

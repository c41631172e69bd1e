#pragma once
#include "features/wholesale/models/wholesale_models.h"

#include <QWidget>
#include <functional>
#include <optional>

class DsText;
class NeuIconAction;
class QVBoxLayout;

// The paged list of wholesale documents: one page that the server sorted and
// cut, a header whose cells ask for another order, the rows (a tap opens a
// document) and the pager. Without a callback its control is inert.
class WholesaleDocsTable : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void()> onPrev;
        std::function<void()> onNext;
        std::function<void(int)> onPage;
        std::function<void(QString key, QString dir)> onSort;
        std::function<void(const WholesaleDoc &)> onOpen;
        // Why the load of the page failed (shown in the list's place), and
        // its "Pokušaj ponovno".
        std::optional<QString> failure;
        std::function<void()> onRetry;
    };

    explicit WholesaleDocsTable(QWidget *parent = nullptr);

    void setData(std::optional<PagedWholesaleDocs> page, Callbacks callbacks, int pageSize = 10,
                 int tableHeight = 520);

    // The five columns' sort keys, in order.
    static const QStringList &sortKeys();
    // "Prikazano 31 - 37 od 37 dokumenata".
    static QString summaryText(const PagedWholesaleDocs &page, int pageSize);
    static int pageCount(qint64 total, int pageSize);

    // For tests: what is shown.
    QString summary() const;
    NeuIconAction *prevButton() const { return m_prev; }
    NeuIconAction *nextButton() const { return m_next; }
    QList<QWidget *> pagePills() const { return m_pills; }
    QList<QWidget *> headerCells() const { return m_headers; }
    QList<QWidget *> rows() const { return m_rows; }

private:
    void rebuild();

    std::optional<PagedWholesaleDocs> m_page;
    Callbacks m_cb;
    int m_pageSize = 10;
    int m_tableHeight = 520;
    QVBoxLayout *m_col;
    DsText *m_summary = nullptr;
    NeuIconAction *m_prev = nullptr;
    NeuIconAction *m_next = nullptr;
    QList<QWidget *> m_pills;
    QList<QWidget *> m_headers;
    QList<QWidget *> m_rows;
};

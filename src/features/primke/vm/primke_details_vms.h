#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "features/primke/models/primke_models.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class OneShotTimer;
class PrimkeApi;

// One receipt document with its lines: loaded once on opening and on each
// refresh; the line search is local.
class PrimkaDetailsVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    PrimkaDetailsVM(PrimkeApi &api, qint64 docNo, QString docDate, qint64 supplierId, QObject *parent = nullptr);

    QCoro::Task<void> load();
    void setSearch(const QString &text);

    // Loading from the start, before the screen asks for the first load.
    bool loading() const { return m_ops.busy() || !m_settled; }
    const std::optional<QString> &error() const { return m_ops.error(); }
    const std::optional<PrimkaDocDetails> &details() const { return m_details; }
    const QString &search() const { return m_search; }
    // The lines matching the search, in the server's order.
    std::vector<PrimkaLineDetails> visibleLines() const;
    double totalValue() const;
    QString title() const;

private:
    PrimkeApi &m_api;
    qint64 m_docNo;
    QString m_docDate;
    qint64 m_supplierId;
    VmOperations m_ops{*this};
    bool m_settled = false;
    std::optional<PrimkaDocDetails> m_details;
    QString m_search;
};

// One supplier's articles, 40 a page, searched on the server 300 ms after
// the last change of the search field.
class SupplierSkusVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    SupplierSkusVM(PrimkeApi &api, qint64 supplierId, QObject *parent = nullptr);
    ~SupplierSkusVM() override;
    void dispose() override;
    void setTimer(std::unique_ptr<OneShotTimer> t);

    QCoro::Task<void> load();
    // Every change of the field (a move of the cursor too).
    void onSearchChanged(const QString &text);
    void clearSearch();
    void previousPage();
    void nextPage();

    // Loading from the start, before the screen asks for the first load.
    bool loading() const { return m_ops.busy() || !m_settled; }
    const std::optional<QString> &error() const { return m_ops.error(); }
    const std::optional<SupplierDetailsResponse> &answer() const { return m_answer; }
    qint64 page() const { return m_page; }
    const QString &search() const { return m_search; }
    bool showPager() const { return m_answer && m_answer->total > kPageSize; }
    bool hasPrevious() const { return m_page > 1 && !loading(); }
    bool hasNext() const { return !loading() && m_answer && m_page * kPageSize < m_answer->total; }
    QString title() const;
    // "1.234 artikala • Stranica 1".
    QString countText() const;

    static constexpr qint64 kPageSize = 40;

private:
    PrimkeApi &m_api;
    qint64 m_supplierId;
    std::unique_ptr<OneShotTimer> m_timer;
    VmOperations m_ops{*this};
    bool m_settled = false;
    std::optional<SupplierDetailsResponse> m_answer;
    qint64 m_page = 1;
    QString m_search;
};

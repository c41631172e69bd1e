#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/offers/artikl_predlozak.h"
#include "core/stock/stock_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class PonudaApi;
class StockApi;

// The articles and prices lists: the offer templates and one page of the
// stock roll-up less the articles that have a template. Every change of the
// search text reloads from page 1 at once; only the newest load applies.
class ArtikliCijeneVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    ArtikliCijeneVM(PonudaApi &api, StockApi &stockApi, QObject *parent = nullptr);

    QCoro::Task<void> fetch();
    QCoro::Task<void> fetchFromFirstPage();
    void setSearch(const QString &text) { m_search = text; }
    bool canGoBack() const { return m_page >= 2 && !m_loading; }
    bool canGoForward() const;
    QCoro::Task<void> previousPage();
    QCoro::Task<void> nextPage();
    void setSelectedTab(int i);

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<ArtiklPredlozak> &templates() const { return m_templates; }
    const QList<StockRow> &rollup() const { return m_rollup; }
    int page() const { return m_page; }
    qint64 total() const { return m_total; }
    int selectedTab() const { return m_selectedTab; }
    const QString &search() const { return m_search; }
    QString pagerText() const;

signals:
    // A load failed; `text` is already the user text.
    void loadFailed(const QString &text);

private:
    PonudaApi &m_api;
    StockApi &m_stockApi;
    QString m_search;
    std::optional<QString> m_error;
    QList<ArtiklPredlozak> m_templates;
    QList<StockRow> m_rollup;
    int m_selectedTab = 1;
    int m_page = 1;
    qint64 m_total = 0;
    bool m_loading = true;
    quint64 m_generation = 0;
};

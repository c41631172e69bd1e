#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/offers/artikl_predlozak.h"
#include "core/stock/stock_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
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
    bool canGoBack() const { return m_page >= 2 && !loading(); }
    bool canGoForward() const;
    QCoro::Task<void> previousPage();
    QCoro::Task<void> nextPage();
    void setSelectedTab(int i);

    // ---- Changes; each answers the failure's text ("Greška: " and why),
    // nothing once the server took it. The lists show no busy state meanwhile.
    // A new template from the add dialog's nine fields (šifra, naziv, then the
    // price row's numbers). When its price row failed, the next try of the
    // same dialog adds only the price row, after bringing the template's code
    // and name up to date; beginAdd() starts a new dialog.
    void beginAdd() { m_created.reset(); }
    QCoro::Task<std::optional<QString>> addArtikl(QStringList fields);
    QCoro::Task<std::optional<QString>> editArtikl(qint64 id, QString sifra, QString naziv);
    QCoro::Task<std::optional<QString>> deleteArtikl(qint64 id);
    // The price history of a template, or the failure's text.
    struct History
    {
        QList<CijenaZapis> rows;
        std::optional<QString> failure;
    };
    QCoro::Task<History> priceHistory(qint64 id);

    // Loading from the start, before the screen asks for the first load.
    bool loading() const { return m_ops.busy() || !m_settled; }
    const std::optional<QString> &error() const { return m_ops.error(); }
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
    QList<ArtiklPredlozak> m_templates;
    QList<StockRow> m_rollup;
    int m_selectedTab = 1;
    int m_page = 1;
    qint64 m_total = 0;
    VmOperations m_ops{*this};
    VmOperations m_changes{*this};
    bool m_settled = false;
    // The template an add created whose price row has not gone in yet.
    struct Created
    {
        qint64 id = 0;
        QString sifra, naziv;
    };
    std::optional<Created> m_created;
};

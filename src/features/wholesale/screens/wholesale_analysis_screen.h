/*
 * Declares the wholesale analysis page: a widget that draws what its state object holds and passes
 * user actions back to it. The page holds the state through a unique_ptr, made by itself or handed
 * in by a test, and keeps plain pointers to the widgets it draws into. One render method covers
 * the whole page, with separate ones for the chips, the import part, the chart and the top card,
 * and one fits the layout to a page width. Work that waits on the server or on a dialog is
 * declared as coroutines. The accessors lend widgets without giving up ownership.
 */
#pragma once
#include "core/imports/import_screen.h"
#include "features/wholesale/models/wholesale_models.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>

class DsText;
class DsWrap;
class NeuUploadOverlay;
class PeriodBanner;
class Preferences;
class QBoxLayout;
class SalesImportCard;
class TopCard;
class NeuField;
class NeuIconAction;
class TesmorKpiWrap;
class WholesaleAnalysisVM;
class WholesaleApi;
class WholesaleCustomersPanel;
class WholesaleDocsTable;

// "Analiza VP": the wholesale analysis of a period, with its period chips,
// KPI tiles, view switch, customers panel, error card and documents list,
// the exclusion rules, the cache clearing and the export. Everything shown
// comes from its state (WholesaleAnalysisVM).
namespace sales {
// Declared inside its own namespace because m_chart points to sales::ChartCard; a global ChartCard
// would be a different type.
class ChartCard;
}

// QWidget has to stay the first base: moc needs the QObject-derived class first when there are
// several.
class WholesaleAnalysisScreen : public QWidget, public imports::ImportScreen
{
    Q_OBJECT
public:
    imports::ImportFlow &importFlow() override;
    // The api is kept as a reference, so it must outlive the screen.
    WholesaleAnalysisScreen(WholesaleApi &api, Preferences &prefs, QWidget *parent = nullptr);
    // `vm` replaces the state the screen makes itself (tests).
    WholesaleAnalysisScreen(WholesaleApi &api, std::unique_ptr<WholesaleAnalysisVM> vm, QWidget *parent = nullptr);
    // Defined in the source file, because deleting the state through its unique_ptr needs the
    // complete type, which is just forward-declared here.
    ~WholesaleAnalysisScreen() override;

    WholesaleAnalysisVM *vm() const { return m_vm.get(); }

    // The controls tests reach.
    NeuIconAction *rulesButton() const { return m_rules; }
    NeuIconAction *clearCacheButton() const { return m_clearCache; }
    NeuIconAction *exportButton() const { return m_export; }
    QList<QWidget *> periodChips() const;
    QList<QWidget *> viewChips() const;
    NeuField *searchField() const { return m_search; }
    WholesaleDocsTable *docsTable() const { return m_docs; }
    WholesaleCustomersPanel *customersPanel() const { return m_customers; }
    sales::ChartCard *chartCard() const { return m_chart; }
    TopCard *topCard() const { return m_top; }
    SalesImportCard *importCard() const { return m_importCard; }
    PeriodBanner *periodBanner() const { return m_banner; }
    NeuUploadOverlay *busyOverlay() const { return m_overlay; }
    QWidget *dragOverlay() const { return m_dragOverlay; }
    // The chart and the top card stand side by side (from a page width of 900).
    bool sideBySide() const;
    QWidget *errorCard() const { return m_errorCard; }
    TesmorKpiWrap *kpis() const { return m_kpis; }

    // Taken by value: a coroutine that suspends keeps its own copy, while a reference into the
    // table's rows could dangle after a reload.
    QCoro::Task<void> openCustomerDetails(WholesaleCustomerStat customer);
    QCoro::Task<void> openDocDetails(WholesaleDoc doc);

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void render();
    void renderImport();
    void renderTop();
    void applyWidth(int pageWidth);
    void renderChips();
    QCoro::Task<void> exportToExcel();
    QCoro::Task<void> clearCache();
    QCoro::Task<void> pickRange();
    QCoro::Task<void> openRules();

    WholesaleApi &m_api;
    // As a member it is destroyed before ~QWidget deletes the child widgets, so a child's
    // destructor must not reach for the state.
    std::unique_ptr<WholesaleAnalysisVM> m_vm;
    NeuIconAction *m_rules = nullptr;
    NeuIconAction *m_clearCache = nullptr;
    NeuIconAction *m_export = nullptr;
    DsWrap *m_periodChips = nullptr;
    DsWrap *m_viewChips = nullptr;
    TesmorKpiWrap *m_kpis = nullptr;
    WholesaleCustomersPanel *m_customers = nullptr;
    QWidget *m_customersSection = nullptr;
    QWidget *m_chartSlot = nullptr;
    QBoxLayout *m_pairLayout = nullptr;
    QWidget *m_chartSection = nullptr;
    QWidget *m_topSection = nullptr;
    sales::ChartCard *m_chart = nullptr;
    TopCard *m_top = nullptr;
    QWidget *m_chartSkeleton = nullptr;
    QWidget *m_topSkeleton = nullptr;
    QWidget *m_bannerSection = nullptr;
    PeriodBanner *m_banner = nullptr;
    SalesImportCard *m_importCard = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_content = nullptr; // the centred column of the page
    QWidget *m_dragOverlay = nullptr;
    NeuUploadOverlay *m_overlay = nullptr;
    // Starts at -1, before any width has been applied.
    int m_widthClass = -1;
    QWidget *m_errorCard = nullptr;
    DsText *m_errorText = nullptr;
    DsText *m_docsCount = nullptr;
    NeuField *m_search = nullptr;
    WholesaleDocsTable *m_docs = nullptr;

    void renderChart();
};

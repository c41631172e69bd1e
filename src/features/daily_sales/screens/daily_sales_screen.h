#pragma once
#include "features/daily_sales/models/daily_sales_enums.h"
#include "features/daily_sales/models/period_stats.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QVariantList>
#include <QWidget>
#include <functional>

class DailySalesApi;
class DailySalesTabs;
class DailySalesVM;
class DailySalesView;
class DsNeuButton;
class DsText;
class HelpActionButton;
class NeuErrorStrip;
class QLabel;
class QStackedLayout;
class QVariantAnimation;
class ReportsTab;
class UnosTabResponsive;

// The header bar: leading tile, the tab chips, orders, export (reports tab
// only), refresh and help; two lines with a title when compact.
class DailySalesHeaderBar : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        bool compact = false;
        DailySalesTab tab = DailySalesTab::unos;
        std::function<void(DailySalesTab)> onTab;
        bool busy = false;
        std::function<void()> onRefresh;
        std::function<void()> onExport;
        std::function<void()> onOrders;
    };
    explicit DailySalesHeaderBar(QWidget *parent = nullptr);
    void setParams(const Params &p);
    const Params &params() const { return m_p; }

    DailySalesTabs *tabs() const { return m_tabs; }
    DsNeuButton *ordersButton() const { return m_orders; }
    DsNeuButton *exportButton() const { return m_export; }
    DsNeuButton *refreshButton() const { return m_refresh; }
    // The one-line title of the compact layout ("Unos" / "Dnevno"); empty when wide.
    QString titleText() const;
    bool isTwoLines() const { return m_p.compact; }

private:
    void relayout();
    Params m_p;
    bool m_laidOutCompact = false;
    bool m_laidOut = false;
    QWidget *m_tile;
    DsText *m_title;
    DailySalesTabs *m_tabs;
    DsNeuButton *m_orders;
    DsNeuButton *m_export;
    DsNeuButton *m_refresh;
    HelpActionButton *m_help;
};

// The screen's view: header, the tab body (entry or reports, cross-faded),
// the error strip, the loading overlay and the period export.
class DailySalesView : public QWidget
{
    Q_OBJECT
public:
    DailySalesView(DailySalesVM *vm, std::function<void()> onOrders, QWidget *parent = nullptr);

    void sync();
    bool isCompact() const { return width() < 720; }
    DailySalesHeaderBar *header() const { return m_header; }
    UnosTabResponsive *unosTab() const { return m_unos; }
    ReportsTab *reportsTab() const { return m_reports; }
    NeuErrorStrip *errorStrip() const { return m_error; }
    QWidget *loadingOverlay() const { return m_loading; }
    DailySalesTab shownTab() const { return m_shownTab; }
    // Where the centred content column lies (margins included).
    QRect contentRect() const;

    // The period export: nothing while busy; a snackbar when the period has no
    // days; otherwise the workbook in the documents folder, opened. A failure
    // is shown in a snackbar.
    QCoro::Task<void> exportToExcel();

    static QStringList periodExportHeaders();
    static QList<QVariantList> periodExportRows(const PeriodStats &stats);
    static QString periodExportFileName(const QDateTime &now);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    void placeContent();
    void showTab(DailySalesTab tab, bool animate);

    QPointer<DailySalesVM> m_vm;
    std::function<void()> m_onOrders;
    QWidget *m_column;
    DailySalesHeaderBar *m_header;
    QWidget *m_tabArea;
    QStackedLayout *m_tabStack;
    UnosTabResponsive *m_unos;
    ReportsTab *m_reports;
    NeuErrorStrip *m_error;
    QVariantAnimation *m_errorAnim;
    QWidget *m_loading;
    DailySalesTab m_shownTab = DailySalesTab::unos;
    bool m_exporting = false;
};

// The daily sales screen, opened by default. It makes its view model from the
// registry's DailySalesApi, starts its first load at once and disposes it
// when the screen goes away. The orders button opens the quick order page
// over it; that page's back button returns here.
class DailySalesScreen : public QWidget
{
    Q_OBJECT
public:
    explicit DailySalesScreen(QWidget *parent = nullptr);
    explicit DailySalesScreen(DailySalesApi &api, QWidget *parent = nullptr);
    ~DailySalesScreen() override;

    DailySalesVM *viewModel() const { return m_vm; }
    DailySalesView *view() const { return m_view; }
    QWidget *ordersPage() const { return m_orders; }
    void openOrders();
    void closeOrders();

private:
    void build(DailySalesApi &api);
    DailySalesVM *m_vm = nullptr;
    DailySalesView *m_view = nullptr;
    QStackedLayout *m_pages = nullptr;
    QPointer<QWidget> m_orders;
};

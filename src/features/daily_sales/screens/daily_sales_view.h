#pragma once
#include "app/widgets/guarded_page.h"
#include "core/daily_sales/daily_sales_enums.h"
#include "features/daily_sales/models/period_stats.h"
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QVariantList>
#include <QWidget>
#include <functional>

class DailySalesHeaderBar;
class DailySalesVM;
class ListLoadFailure;
class NeuErrorStrip;
class QStackedLayout;
class QVariantAnimation;
class ReportsTab;
class UnosTabResponsive;

// The screen's view: header, the tab body (entry or reports, cross-faded),
// the error strip, the loading overlay and the period export.
class DailySalesView : public QWidget
{
    Q_OBJECT
public:
    DailySalesView(const leave_guard::GuardedPage &form, DailySalesVM *vm, std::function<void()> onOrders,
                   QWidget *parent = nullptr);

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
    // days; otherwise the workbook in the documents folder, opened, and a
    // snackbar naming where it went. A failure is shown in a snackbar.
    QCoro::Task<void> exportToExcel();
    // How the saved workbook is shown (tests replace the desktop's program);
    // it answers whether a viewer took the file.
    void setFileOpener(FileOpener open) { m_opener = std::move(open); }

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
    ListLoadFailure *m_failure;
    NeuErrorStrip *m_error;
    QVariantAnimation *m_errorAnim;
    QWidget *m_loading;
    DailySalesTab m_shownTab = DailySalesTab::unos;
    bool m_exporting = false;
    FileOpener m_opener;
};

#pragma once
#include "core/imports/import_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class SalesApi;
class SalesAnalysisVM;
class Preferences;
class DsWrap;
class DsText;
class NeuField;
class NeuIconAction;
class NeuPill;
class NeuSurface;
class NeuUploadOverlay;
class TesmorKpiWrap;
class TesmorNeuAppBar;
class QBoxLayout;
class QScrollArea;
class QVBoxLayout;
class PeriodBanner;
class SalesImportCard;
class SalesTable;
class TopCard;
class TesmorMetricChip;

// "Analiza MP": what the shop sold over the counter in a chosen period:
// totals, the daily series, the best-selling articles, every sold line page
// by page and the history of imported till files. Files dropped anywhere on
// it are imported. It makes its view model from the API it is given and
// starts its first load at once.
class SalesAnalysisScreen : public QWidget, public imports::ImportScreen
{
    Q_OBJECT
public:
    imports::ImportFlow &importFlow() override;
    SalesAnalysisScreen(SalesApi &api, Preferences &prefs, QWidget *parent = nullptr);
    // `cacheFolder` replaces the default cache folder (tests); `startLoad`
    // false leaves the first load to the caller.
    SalesAnalysisScreen(SalesApi &api, Preferences *prefs, const QString &cacheFolder, bool startLoad,
                        QWidget *parent = nullptr);
    ~SalesAnalysisScreen() override;

    SalesAnalysisVM *viewModel() const { return m_vm; }

    // ---- What tests look at.
    QList<TesmorMetricChip *> rangeChips() const { return m_rangeChips; }
    QList<TesmorMetricChip *> viewChips() const { return m_viewChips; }
    NeuIconAction *exportButton() const { return m_export; }
    NeuIconAction *clearCacheButton() const { return m_clearCache; }
    NeuField *searchField() const { return m_search; }
    NeuIconAction *clearSearchButton() const { return m_clearSearch; }
    SalesTable *table() const { return m_table; }
    TopCard *topCard() const { return m_top; }
    SalesImportCard *importCard() const { return m_importCard; }
    TesmorKpiWrap *kpis() const { return m_kpis; }
    NeuUploadOverlay *busyOverlay() const { return m_overlay; }
    QWidget *bannerSection() const { return m_bannerSection; }
    QWidget *errorCard() const { return m_errorCard; }
    QWidget *chartSection() const { return m_chartSection; }
    QWidget *topSection() const { return m_topSection; }
    QWidget *dragOverlay() const { return m_dragOverlay; }
    QWidget *content() const { return m_content; }
    QWidget *body() const { return m_body; }
    bool sideBySide() const;
    // Opens the article page on this entry's page stack.
    void openArticle(const QString &sku, bool fromTop);

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void build();
    void rebuild();
    void applyWidth();
    void rebuildChips();
    void rebuildChartAndTop();
    void installImportUi();
    QCoro::Task<void> exportNow();
    QCoro::Task<void> clearCacheNow();

    SalesApi &m_api;
    SalesAnalysisVM *m_vm = nullptr;
    TesmorNeuAppBar *m_appBar = nullptr;
    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_page = nullptr;
    DsWrap *m_chipWrap = nullptr;
    QList<TesmorMetricChip *> m_rangeChips;
    QWidget *m_viewRow = nullptr;
    QList<TesmorMetricChip *> m_viewChips;
    QWidget *m_bannerSection = nullptr;
    QWidget *m_bannerGap = nullptr;
    PeriodBanner *m_banner = nullptr;
    SalesImportCard *m_importCard = nullptr;
    TesmorKpiWrap *m_kpis = nullptr;
    QWidget *m_pair = nullptr;
    QBoxLayout *m_pairLayout = nullptr;
    QWidget *m_chartSection = nullptr;
    QWidget *m_topSection = nullptr;
    TopCard *m_top = nullptr;
    QWidget *m_errorCard = nullptr;
    QWidget *m_errorGap = nullptr;
    DsText *m_errorText = nullptr;
    NeuPill *m_linesPill = nullptr;
    NeuField *m_search = nullptr;
    NeuIconAction *m_clearSearch = nullptr;
    SalesTable *m_table = nullptr;
    NeuIconAction *m_export = nullptr;
    NeuIconAction *m_clearCache = nullptr;
    NeuUploadOverlay *m_overlay = nullptr;
    QWidget *m_dragOverlay = nullptr;
    int m_lastWidthClass = -1;
};

/*
 * Shows the sales of a chosen period as chips, figures, a chart with a top list and a searchable
 * table, and takes in import files. One view model holds the state: build() lays the widgets out
 * once, and each changed signal then runs rebuild(), which gives the sections new values and
 * callbacks. Actions go the other way, as coroutines of the model started through fireAndForget.
 * While the model is busy, many of these callbacks are empty or left unset. The arrangement
 * depends on the width alone and is handled apart from this, in applyWidth().
 */
#include "features/sales/screens/sales_analysis_screen.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/export_progress_layer.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/icon_tile.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_pill.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_upload_overlay.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/tesmor_skeleton_card.h"
#include "core/sales/sales_api.h"
#include "features/sales/screens/product_details_screen.h"
#include "core/sales/sales_table_logic.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "app/widgets/analysis/sales_chart_card.h"
#include "app/widgets/analysis/analysis_widgets.h"
#include "app/widgets/analysis/period_banner.h"
#include "app/widgets/analysis/sales_import_card.h"
#include "features/sales/widgets/sales_table.h"
#include "app/widgets/analysis/top_card.h"
#include "utils/coro_utils.h"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QUrl>

namespace {

// A widget rather than layout spacing, so that a gap can be hidden together with the section it
// belongs to, as the error card and the banner need.
QWidget *gap(int h)
{
    auto *w = new QWidget;
    w->setFixedHeight(h);
    return w;
}

// One period chip: the filter it stands for and, where there is one, the preset from which its
// range is worked out.
struct PresetChip
{
    ActiveRangeFilter filter;
    // Must be set for each filter except all and custom, because rebuildChips() reads it without a
    // test for the others.
    std::optional<QuickRange> preset;
    const char *label;
    const char *icon;
};

// The chips appear in this order. The labels hold UTF-8 text, so they have to be read with
// fromUtf8.
const PresetChip kChips[] = {
    {ActiveRangeFilter::all, std::nullopt, "Prikaži sve", "all_inclusive"},
    {ActiveRangeFilter::thisWeek, QuickRange::thisWeek, "Ovaj tjedan", "view_week"},
    {ActiveRangeFilter::lastWeek, QuickRange::lastWeek, "Prošli tjedan", "history"},
    {ActiveRangeFilter::thisMonth, QuickRange::thisMonth, "Ovaj mjesec", "calendar_month"},
    {ActiveRangeFilter::lastMonth, QuickRange::lastMonth, "Prošli mjesec", "event_repeat"},
    {ActiveRangeFilter::thisYear, QuickRange::thisYear, "Ova godina", "trending_up"},
    {ActiveRangeFilter::lastYear, QuickRange::lastYear, "Prošla godina", "query_stats"},
    {ActiveRangeFilter::custom, std::nullopt, "Ručni odabir", "tune"},
};

} // namespace

// Takes the preferences by reference, so a screen made this way has them for certain, whereas the
// constructor it forwards to accepts a pointer. The first load is switched on.
SalesAnalysisScreen::SalesAnalysisScreen(SalesApi &api, Preferences &prefs, QWidget *parent)
    : SalesAnalysisScreen(api, &prefs, QString(), true, parent)
{
}

// The steps depend on each other. The model comes first, because installImportUi() reaches into
// it; build() has to come before rebuild(), which fills its widgets. The load starts last, once
// changes are connected and a first picture is drawn. With startLoad false the page stays in that
// first state and nothing is fetched from here.
SalesAnalysisScreen::SalesAnalysisScreen(SalesApi &api, Preferences *prefs, const QString &cacheFolder,
                                         bool startLoad, QWidget *parent)
    : QWidget(parent), m_api(api)
{
    m_vm = new SalesAnalysisVM(api, prefs, cacheFolder, {}, this);
    build();
    installImportUi();
    QPointer<SalesAnalysisScreen> self(this);
    connect(m_vm, &SafeChangeNotifier::changed, this, [self] {
        if (self)
            self->rebuild();
    });
    rebuild();
    if (startLoad)
        tesmor::fireAndForget(m_vm->refreshAllWithCache(false), "sales analysis: first load");
}

// The model is a child of the screen and would be deleted only by the base class destructor.
// Disposing of it here ends its work for this page while it still exists.
SalesAnalysisScreen::~SalesAnalysisScreen()
{
    if (m_vm)
        m_vm->dispose();
}

void SalesAnalysisScreen::installImportUi()
{
    m_vm->importFlow().setUi(analysis_ui::importUi(this, QStringLiteral("Prodaja")));
}

// Creates the widgets from top to bottom of the page. Many start with empty texts or parameters,
// because rebuild() fills them before the constructor is done. Callbacks set here are made only
// once, so they have to look up the model's state when they run.
void SalesAnalysisScreen::build()
{
    QPointer<SalesAnalysisScreen> self(this);
    setAcceptDrops(true);
    // This action and the next get their taps in rebuild(), since those depend on whether the
    // model is busy.
    m_export = new NeuIconAction(QStringLiteral("download"), QStringLiteral("Export u XLSX (filtrirano)"), {}, 40);
    m_clearCache = new NeuIconAction(QStringLiteral("cleaning_services"), QString::fromUtf8("Očisti cache i osvježi"),
                                     {}, 40);
    TesmorNeuAppBar::Params ap;
    ap.title = QStringLiteral("Analiza MP");
    ap.icon = QStringLiteral("bar_chart");
    ap.actions = {m_export, m_clearCache};
    m_appBar = new TesmorNeuAppBar(ap);

    m_body = new QWidget;
    // The body's own resize is needed, as the screen's resize event can arrive before the layout
    // has given the body its new width.
    m_body->installEventFilter(this);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_scroll->viewport()->setAutoFillBackground(false);
    // A wrapper between the scroll area and the content: the scroll area stretches the wrapper,
    // and applyWidth() can then change its margins and centre the narrower content within it.
    auto *outer = new QWidget;
    outer->setAutoFillBackground(false);
    auto *outerLayout = new QHBoxLayout(outer);
    outerLayout->setContentsMargins(12, 14, 12, 18);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    outerLayout->addWidget(m_content);
    m_scroll->setWidget(outer);
    analysis_ui::keepScrollPlace(m_scroll); // a search's reload leaves the list in view
    bodyLayout->addWidget(m_scroll);

    m_page = new QVBoxLayout(m_content);
    m_page->setContentsMargins(0, 0, 0, 0);
    m_page->setSpacing(0);

    // The error card, first: a failed load (the server out of reach, the
    // figures from the cache) is said where the user looks.
    auto *errorRow = new QWidget;
    auto *eh = new QHBoxLayout(errorRow);
    eh->setContentsMargins(0, 0, 0, 0);
    eh->setSpacing(10);
    eh->addWidget(new DsIcon(QStringLiteral("error_outline"), 20,
                             [](const QWidget *w) { return analysis_ui::errorColor(w); }));
    // A failure reads in the theme's error colour, as its icon does.
    m_errorText = new DsText(QString(), 13, 500, [](const QWidget *w) { return analysis_ui::errorColor(w); });
    m_errorText->setMaxLines(4);
    eh->addWidget(m_errorText, 1);
    eh->addWidget(loadAgainAction([self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->refreshAll(), "sales: again");
    }));
    eh->addWidget(new NeuIconAction(QStringLiteral("close"), QStringLiteral("Zatvori"),
                                    [self] {
                                        if (self)
                                            self->m_vm->clearError();
                                    },
                                    32));
    NeuCard::Params ep;
    ep.padding = QMargins(14, 14, 14, 14);
    ep.corner = 18;
    m_errorCard = new NeuCard(errorRow, ep);
    m_page->addWidget(m_errorCard);
    // Hidden along with the card, so a page without an error does not start with an empty strip.
    m_errorGap = gap(16);
    m_page->addWidget(m_errorGap);
    // 1. Period chips.
    m_chipWrap = new DsWrap(8, 8);
    m_page->addWidget(analysis_ui::section(m_chipWrap));
    // 2. Period banner.
    m_bannerGap = gap(12);
    m_page->addWidget(m_bannerGap);
    m_banner = new PeriodBanner(QString(), QString(), 0);
    m_bannerSection = analysis_ui::section(m_banner, QMargins(12, 12, 12, 12));
    m_page->addWidget(m_bannerSection);
    // 3. Import card.
    m_page->addWidget(gap(12));
    m_importCard = new SalesImportCard({});
    m_page->addWidget(analysis_ui::section(m_importCard, QMargins(12, 12, 12, 12)));
    // 4. KPI tiles.
    m_page->addWidget(gap(12));
    m_kpis = new TesmorKpiWrap;
    m_page->addWidget(m_kpis);
    // 5. View switch.
    m_page->addWidget(gap(16));
    m_viewRow = new QWidget;
    auto *viewLayout = new QHBoxLayout(m_viewRow);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(8);
    m_page->addWidget(analysis_ui::section(m_viewRow));
    // 6. Chart and top list.
    m_page->addWidget(gap(16));
    m_pair = new QWidget;
    m_pairLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_pair);
    m_pairLayout->setContentsMargins(0, 0, 0, 0);
    m_pairLayout->setSpacing(12);
    // The empty widget only holds the place. rebuildChartAndTop() swaps the child of the section,
    // so the section itself can stay where it is in the layout.
    m_chartSection = analysis_ui::section(new QWidget, QMargins(10, 10, 10, 10));
    m_top = new TopCard({});
    m_topSection = analysis_ui::section(m_top, QMargins(10, 10, 10, 10));
    // Aligned to the top, so the shorter of the two keeps its own height instead of being
    // stretched to match the other. How they share the width is settled later, in applyWidth().
    m_pairLayout->addWidget(m_chartSection, 1, Qt::AlignTop);
    m_pairLayout->addWidget(m_topSection, 0, Qt::AlignTop);
    m_page->addWidget(m_pair);
    // 8. The list.
    auto *list = new QWidget;
    auto *lc = new QVBoxLayout(list);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(12);
    auto *heading = new QHBoxLayout;
    heading->addWidget(new DsText(QStringLiteral("Sve transakcije"), 16, 500, onSurface(235, 230)), 1);
    m_linesPill = new NeuPill(QString(), QStringLiteral("receipt_long"), analysis_ui::secondaryFn());
    heading->addWidget(m_linesPill);
    lc->addLayout(heading);
    // One button for the life of the page: rebuild() passes the same pointer as the suffix again
    // and changes only its tap and visibility.
    m_clearSearch = new NeuIconAction(QStringLiteral("close"), QString::fromUtf8("Očisti"), {}, 30);
    NeuFieldParams sp;
    sp.label = QString::fromUtf8("Pretraži po šifri ili nazivu\u2026");
    sp.icon = QStringLiteral("search");
    sp.suffix = m_clearSearch;
    sp.onChanged = [self](const QString &t) {
        if (self)
            self->m_vm->onSearchTextChanged(t);
    };
    // Asks busy() when it runs, because at this point it is not yet known in which state the text
    // will be submitted.
    sp.onSubmitted = [self](const QString &t) {
        if (self && !self->m_vm->busy())
            tesmor::fireAndForget(self->m_vm->search(t), "sales search");
    };
    m_search = new NeuSearchField(sp);
    lc->addWidget(m_search);
    m_table = new SalesTable({});
    lc->addWidget(m_table);
    m_page->addWidget(analysis_ui::section(list));
    m_page->addWidget(gap(40));
    m_page->addStretch(1);

    TesmorScreenShell::Params shell;
    shell.appBar = m_appBar;
    shell.body = m_body;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new TesmorScreenShell(shell));

    // Lies over the body without being part of its layout, so eventFilter() has to give it the
    // body's size on each resize.
    m_dragOverlay = new analysis_ui::DragOverlay(m_body);
    m_dragOverlay->hide();
    m_overlay = NeuUploadOverlay::create(m_body);
}

// Read from the layout's direction instead of a separate flag, so the answer cannot differ from
// what is on screen.
bool SalesAnalysisScreen::sideBySide() const { return m_pairLayout->direction() == QBoxLayout::LeftToRight; }

// Sorts the page width into three classes: below 900 is 0, from 900 to 1199 is 1, and from 1200 up
// is 2. Margins, the content's limit and the tiles' width are set on each call, as they are cheap
// and can change within a class. The chart and the top list are rearranged only when the class
// changes.
void SalesAnalysisScreen::applyWidth()
{
    // A body that has no width yet is replaced by the screen itself as the measure.
    const int w = m_body->width() > 0 ? m_body->width() : width();
    const int cls = w < 900 ? 0 : w < 1200 ? 1 : 2;
    // The cast relies on build() giving the wrapper a QHBoxLayout; another kind of layout there
    // would need a change here.
    auto *outerLayout = static_cast<QHBoxLayout *>(m_scroll->widget()->layout());
    const int side = cls == 0 ? 12 : 16;
    outerLayout->setContentsMargins(side, 14, side, 18);
    m_content->setMaximumWidth(cls == 2 ? 1700 : 1400);
    outerLayout->setAlignment(m_content, Qt::AlignHCenter);
    // The KPI tiles share the content's width, not the window's. It is taken
    // from the page (less a scroll bar's room, shown or not), never from the
    // content itself, which sizes to what its tiles wish for.
    const int bar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    // With w = 1300 and a scroll bar of 16 this gives 1300 - 32 - 16 = 1252. With w = 1900 the
    // result of 1852 is cut to 1700, the limit the content has in that class.
    m_kpis->fitWidth(std::min(w - 2 * side - bar, cls == 2 ? 1700 : 1400));
    // The pair already has the arrangement of this class, so dragging the window's edge does not
    // lay it out anew at each step.
    if (cls == m_lastWidthClass)
        return;
    m_lastWidthClass = cls;
    analysis_ui::arrangeChartAndTop(m_pairLayout, m_chartSection, m_topSection, cls);
}

// One window resize can lead to applyWidth() twice, from here and from the body's event. That does
// no harm, since the same width sets the same values again.
void SalesAnalysisScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    applyWidth();
}

bool SalesAnalysisScreen::eventFilter(QObject *o, QEvent *e)
{
    // The page area's own width decides the arrangement.
    if (o == m_body && e->type() == QEvent::Resize) {
        applyWidth();
        m_dragOverlay->setGeometry(m_body->rect());
    }
    // The event is not swallowed, so the body goes on to handle its own resize.
    return QWidget::eventFilter(o, e);
}

// Works out icon, label, tap and selection of each chip from the model. The first run creates the
// chips from these looks and later runs only update them. While the model is busy the taps stay
// empty, so neither the period nor the view can be changed during a load.
void SalesAnalysisScreen::rebuildChips()
{
    QPointer<SalesAnalysisScreen> self(this);
    SalesAnalysisVM *vm = m_vm;
    const bool busy = vm->busy();
    QList<analysis_ui::ChipLook> ranges;
    for (const PresetChip &c : kChips) {
        std::function<void()> tap;
        if (!busy) {
            if (c.filter == ActiveRangeFilter::all)
                tap = [vm] { tesmor::fireAndForget(vm->showAll(), "sales: show all"); };
            else if (c.filter == ActiveRangeFilter::custom)
                tap = [vm, self] {
                    auto picker = [self](QDateTime first, tesmor::DateRange initial,
                                         QDateTime last) -> QCoro::Task<std::optional<tesmor::DateRange>> {
                        // The model calls the picker when it is ready, and the screen may be gone
                        // by then. No range is returned in that case.
                        if (!self)
                            co_return std::nullopt;
                        QCoro::Task<std::optional<tesmor::DateRange>> picking =
                            showTesmorNeuDateRangePicker(self, first, initial, last);
                        co_return co_await std::move(picking);
                    };
                    tesmor::fireAndForget(vm->pickRange(picker), "sales: pick range");
                };
            else {
                const ActiveRangeFilter filter = c.filter;
                // The two entries without a preset, all and custom, were taken by the branches
                // above, so the optional holds a value here.
                const QuickRange preset = *c.preset;
                tap = [vm, filter, preset] {
                    // makeQuick() is called at the tap and not when the chips are built, so a page
                    // left open overnight does not use a range worked out the day before.
                    tesmor::fireAndForget(vm->choosePreset(filter, vm->makeQuick(preset)), "sales: preset");
                };
            }
        }
        ranges << analysis_ui::ChipLook{.icon = QString::fromUtf8(c.icon), .label = QString::fromUtf8(c.label),
                                        .onTap = std::move(tap), .selected = vm->rangeFilter() == c.filter};
    }
    const std::pair<SalesViewMode, std::pair<const char *, const char *>> views[] = {
        {SalesViewMode::qty, {"Količine", "shopping_bag"}}, {SalesViewMode::finance, {"Financije", "euro"}}};
    QList<analysis_ui::ChipLook> viewLooks;
    for (const auto &[mode, look] : views) {
        std::function<void()> tap;
        if (!busy) {
            // A structured binding cannot be captured by a lambda in C++17, so the mode is copied
            // into a plain variable first.
            const SalesViewMode m = mode;
            tap = [vm, m] { tesmor::fireAndForget(vm->setViewMode(m), "sales view mode"); };
        }
        viewLooks << analysis_ui::ChipLook{.icon = QString::fromUtf8(look.second),
                                           .label = QString::fromUtf8(look.first), .onTap = std::move(tap),
                                           .selected = vm->viewMode() == mode};
    }
    // Made once; every later render gives the same chips their new state.
    if (m_rangeChips.isEmpty()) {
        for (const analysis_ui::ChipLook &l : ranges) {
            auto *chip = analysis_ui::chip(l.icon, l.label, l.onTap, l.selected, m_chipWrap);
            m_rangeChips << chip;
            m_chipWrap->addWidget(chip);
        }
        auto *vl = static_cast<QHBoxLayout *>(m_viewRow->layout());
        for (const analysis_ui::ChipLook &l : viewLooks) {
            auto *chip = analysis_ui::chip(l.icon, l.label, l.onTap, l.selected, m_viewRow);
            m_viewChips << chip;
            vl->addWidget(chip);
        }
        // Added once, after the chips, to keep them together on the left.
        vl->addStretch(1);
        return;
    }
    // Chips and looks come from the same two tables, so they agree in number and order, and each
    // chip gets the look made for it.
    analysis_ui::updateChips(m_rangeChips, ranges);
    analysis_ui::updateChips(m_viewChips, viewLooks);
}

// Puts new content into the two sections on each run: skeletons while the model is loading,
// otherwise a chart card and a top card made from its present data. The sections themselves stay.
void SalesAnalysisScreen::rebuildChartAndTop()
{
    QPointer<SalesAnalysisScreen> self(this);
    SalesAnalysisVM *vm = m_vm;
    // The casts need analysis_ui::section() to return a NeuSurface, whose child can be exchanged.
    auto *chartSurface = static_cast<NeuSurface *>(m_chartSection);
    auto *topSurface = static_cast<NeuSurface *>(m_topSection);
    if (vm->loading()) {
        chartSurface->setChild(new TesmorSkeletonCard(260, QMargins(14, 14, 14, 14), 16));
        // No top card exists while the skeleton is shown, so code that uses m_top has to allow for
        // null.
        m_top = nullptr;
        topSurface->setChild(new TesmorSkeletonCard(260, QMargins(14, 14, 14, 14), 16));
        return;
    }
    // The per-day chart: in the money view the chosen revenue, profit and
    // cost lines with their chips; in the quantity view one line, no chips.
    sales::ChartCard::Inputs ci;
    ci.points = vm->daily();
    ci.viewMode = vm->viewMode();
    if (vm->viewMode() == SalesViewMode::finance) {
        const QList<FinanceMetric> allowed{FinanceMetric::revenue, FinanceMetric::profit, FinanceMetric::cost};
        // Follows the model's order and leaves out a metric the chart does not offer, so a line is
        // never selected without having its chip.
        for (FinanceMetric m : vm->chartMetrics())
            if (allowed.contains(m))
                ci.selectedMetrics.append(m);
        ci.allowedMetrics = allowed;
        ci.onToggleMetric = [vm](FinanceMetric m) { vm->toggleChartMetric(m); };
    }
    chartSurface->setChild(new sales::ChartCard(std::move(ci)));

    TopCard::Params tp;
    tp.items = vm->top();
    tp.viewMode = vm->viewMode();
    tp.topMetric = vm->topMetric();
    if (vm->viewMode() == SalesViewMode::finance)
        tp.allowedMetrics = {FinanceMetric::revenue, FinanceMetric::profit, FinanceMetric::cost};
    tp.onMetricChanged = [vm](FinanceMetric m) { tesmor::fireAndForget(vm->setTopMetric(m), "sales: top metric"); };
    // During an upload the rows of the top list get no open action. The next rebuild() after it
    // makes a new card that has one.
    if (!vm->uploading())
        tp.onOpen = [self](const QString &sku) {
            if (self)
                self->openArticle(sku, true);
        };
    m_top = new TopCard(tp);
    topSurface->setChild(m_top);
}

// Draws the page from the model's present state, once in the constructor and then on each changed
// signal. Nothing is carried over from the run before, so a callback left unset here means that
// the action is not offered until the model changes again.
void SalesAnalysisScreen::rebuild()
{
    QPointer<SalesAnalysisScreen> self(this);
    SalesAnalysisVM *vm = m_vm;
    const bool busy = vm->busy();
    // Needed for the first run, which comes before the page has received any resize event.
    applyWidth();

    // App bar actions.
    m_export->setOnTap(busy ? std::function<void()>() : [self] {
        if (self)
            tesmor::fireAndForget(self->exportNow(), "sales export");
    });
    m_clearCache->setOnTap(busy ? std::function<void()>() : [self] {
        if (self)
            tesmor::fireAndForget(self->clearCacheNow(), "sales cache clear");
    });

    rebuildChips();

    const SalesStats &stats = vm->stats();
    // A period needs both ends to be shown. If one is missing, the banner and the gap above it are
    // hidden together.
    const bool banner = stats.dateFrom && stats.dateTo;
    m_bannerGap->setVisible(banner);
    m_bannerSection->setVisible(banner);
    if (banner)
        m_banner->set(sales_table::hrDate(*stats.dateFrom), sales_table::hrDate(*stats.dateTo), stats.dayCount);

    SalesImportCard::Params ip;
    ip.items = analysis_ui::importTiles(vm->imports());
    ip.importsLoading = vm->importsLoading();
    ip.busy = busy;
    ip.uploading = vm->uploading();
    ip.onRefresh = [vm] { tesmor::fireAndForget(vm->refreshImports(), "sales: imports"); };
    ip.onPickFile = [vm] { tesmor::fireAndForget(vm->importFlow().upload(), "sales: pick file"); };
    ip.formatDate = &sales_table::hrDate;
    // Dropping a file on the card and the quick import are offered only while the model is idle.
    // Refreshing, picking a file and discarding an unfinished import have callbacks in any state,
    // and the card learns of the state through ip.busy.
    if (!busy) {
        ip.onDroppedPaths = [vm](QStringList paths) { return vm->importFlow().uploadDroppedPaths(paths); };
        ip.onQuickImport = [vm] { tesmor::fireAndForget(vm->importFlow().quickImportFromDefault(), "sales: quick"); };
    }
    ip.onUnfinished = [vm] { tesmor::fireAndForget(vm->importFlow().discardUnfinished(), "sales: unfinished"); };
    // If the flow does not allow deleting, the callback stays unset.
    if (vm->importFlow().mayDeleteImports())
        ip.onDelete = [vm](qint64 id) { return vm->importFlow().deleteImport(id); };
    // Deleting goes ahead only on a clear yes: a screen that is gone and a dialog closed without
    // an answer both count as no.
    ip.confirmDelete = [self](QString title, QString message) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        QCoro::Task<std::optional<bool>> asking = TesmorNeuConfirmDialog::show(self, title, message);
        const std::optional<bool> answer = co_await std::move(asking);
        co_return answer.value_or(false);
    };
    ip.title = QStringLiteral("Uvoz prometa");
    ip.quickImportLabel = QStringLiteral("Direktno učitavanje");
    ip.hint = QString::fromUtf8("QMR_promet.xls / CSV \u2022 Šifra, Naziv, Količina, Datum");
    ip.supportedFormats = QStringLiteral("Podržano: .xlsx / .csv / .xls (Windows)");
    m_importCard->setParams(ip);

    m_kpis->setLoading(vm->loading());
    // Sends each text through loadedFigure() together with the loaded flag, as the text alone
    // cannot tell a real zero from a figure that never came. The flag is taken once, so the four
    // tiles agree.
    const auto figure = [loaded = vm->statsLoaded()](const QString &text) { return tesmor::loadedFigure(loaded, text); };
    m_kpis->setItems({
        {QStringLiteral("Ukupno prodano"), figure(tesmor::formatQtyHr(stats.totalQuantity) + QStringLiteral(" kom")),
         QStringLiteral("shopping_bag"), QColor(0x1E, 0x88, 0xE5), {}, {}, {}, {}, {}},
        {QString::fromUtf8("Broj različitih artikala"), figure(tesmor::formatQtyHr(double(stats.uniqueProducts))),
         QStringLiteral("inventory_2"), QColor(0x8E, 0x24, 0xAA), {}, {}, {}, {}, {}},
        {QStringLiteral("Broj transakcija"), figure(tesmor::formatQtyHr(double(stats.transactionCount))),
         QStringLiteral("sell"), QColor(0x00, 0x89, 0x7B), {}, {}, {}, {}, {}},
        {QStringLiteral("Broj radnih dana"), figure(tesmor::formatQtyHr(double(stats.dayCount))),
         QStringLiteral("calendar_month"), QColor(0xF4, 0x51, 0x1E), {}, {}, {}, {}, {}},
    });

    // No chart nor top list of a period never loaded ("0", "Nema podataka.").
    m_pair->setVisible(vm->loading() || vm->statsLoaded());
    // Runs even when the pair has just been hidden, so its content is up to date when it is shown
    // again.
    rebuildChartAndTop();

    const bool hasError = vm->error().has_value();
    m_errorCard->setVisible(hasError);
    m_errorGap->setVisible(hasError);
    if (hasError)
        m_errorText->setText(*vm->error());

    // Without a page there is no total, so the pill is hidden rather than left with the count of
    // an earlier one.
    m_linesPill->setVisible(vm->paged().has_value());
    if (vm->paged())
        m_linesPill->set(QStringLiteral("%1 linija").arg(tesmor::formatIntHr(vm->paged()->total)), QStringLiteral("receipt_long"),
                         analysis_ui::secondaryFn());
    // Writes to the field only when the texts differ. Setting the same text during typing could
    // move the cursor or report a change that never happened.
    if (m_search->text() != vm->searchText())
        m_search->setText(vm->searchText());
    // The parameters replace the earlier set as a whole, so the label, icon and suffix from
    // build() have to be repeated, although only the enabled state and the callbacks vary.
    NeuFieldParams sp;
    sp.label = QString::fromUtf8("Pretraži po šifri ili nazivu\u2026");
    sp.icon = QStringLiteral("search");
    sp.suffix = m_clearSearch;
    sp.enabled = !busy;
    sp.onChanged = [self](const QString &t) {
        if (self)
            self->m_vm->onSearchTextChanged(t);
    };
    // No busy() test is needed inside this callback, because it is not set at all while the model
    // is busy.
    if (!busy)
        sp.onSubmitted = [self](const QString &t) {
            if (self)
                tesmor::fireAndForget(self->m_vm->search(t), "sales search");
        };
    m_search->setParams(sp);
    m_clearSearch->setVisible(!vm->searchText().isEmpty());
    m_clearSearch->setOnTap(busy ? std::function<void()>() : [vm] {
        tesmor::fireAndForget(vm->clearSearch(), "sales: clear search");
    });

    SalesTable::Params tp;
    tp.pageData = vm->paged();
    // No page came: the list's place says why (the error card above says it
    // too); a page already shown stays under the error card.
    const std::optional<QString> pageFailure = vm->paged() ? std::nullopt : vm->error();
    if (listShows(vm->loading(), pageFailure, false) == ListShows::failed)
        tp.failure = pageFailure;
    tp.onRetry = [vm] { tesmor::fireAndForget(vm->refreshAll(), "sales: again"); };
    tp.formatDate = &sales_table::hrDate;
    tp.pageSize = int(SalesAnalysisVM::kPageSize);
    tp.tableHeight = 520;
    // Paging and sorting start a load and are therefore missing while another one runs. Trying
    // again and opening an article are set in either state.
    if (!busy) {
        // The neighbouring page is counted when the button is pressed and not when the table was
        // given its parameters. On page 3 the two buttons ask for pages 2 and 4.
        tp.onPrev = [vm] { tesmor::fireAndForget(vm->goPage(vm->page() - 1), "sales: page"); };
        tp.onNext = [vm] { tesmor::fireAndForget(vm->goPage(vm->page() + 1), "sales: page"); };
        tp.onPage = [vm](int p) { tesmor::fireAndForget(vm->goPage(p), "sales: page"); };
        tp.onSort = [vm](const QString &key, const QString &dir) {
            tesmor::fireAndForget(vm->changeSort(key, dir), "sales: sort");
        };
    }
    tp.onOpen = [self](const QString &sku) {
        if (self)
            self->openArticle(sku, false);
    };
    m_table->setParams(tp);

    // The progress layer shows an import or an export, never both at once.
    const std::optional<table_export::Progress> exporting = vm->exportProgress();
    // During an export the import layers get null in place of the overlay. Otherwise this call and
    // the one below would both set the same overlay, with different content.
    analysis_ui::showImportLayers(static_cast<analysis_ui::DragOverlay *>(m_dragOverlay), m_body, vm->dragging(),
                                  vm->dragText().value_or(QString::fromUtf8("Pusti datoteku za upload\u2026")),
                                  exporting ? nullptr : m_overlay, *vm, vm->busyText());
    // Cancelling concerns only the model, so the callback guards that pointer and not the
    // screen's.
    QPointer<SalesAnalysisVM> model(vm);
    showExportProgress(m_overlay, exporting, [model] {
        if (model)
            model->cancelExport();
    }, true);
}

// Puts the detail page on the stack this screen lies on, or does nothing if there is none. The
// flag tells where the SKU was tapped, so that name and jmj are looked up in that list: an article
// in the top list need not be on the table's current page. The new page gets the range chosen here
// and so covers the same period.
void SalesAnalysisScreen::openArticle(const QString &sku, bool fromTop)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    const SalesAnalysisVM::Article a = fromTop ? m_vm->articleFromTop(sku) : m_vm->articleFromList(sku);
    stack->push(new ProductDetailsScreen(m_api, sku, a.name, a.jmj, m_vm->range()));
}

// Runs the export in the model and reports how it ended.
QCoro::Task<void> SalesAnalysisScreen::exportNow()
{
    QPointer<SalesAnalysisScreen> self(this);
    QCoro::Task<SalesAnalysisVM::ExportOutcome> exporting = m_vm->exportToExcel();
    const SalesAnalysisVM::ExportOutcome out = co_await std::move(exporting);
    // The user may have left the page during the export. From here on the screen is used for
    // messages, so it has to be tested first.
    if (!self)
        co_return;
    switch (out.kind) {
    case SalesAnalysisVM::ExportOutcome::Kind::ended:
        showExportEnd(this, out.end);
        break;
    case SalesAnalysisVM::ExportOutcome::Kind::failed:
        showNeuSnackBar(this, QString::fromUtf8("Greška pri exportu: ") + out.error, NeuSnackType::error);
        break;
    // Nothing was exported and nothing went wrong, so there is nothing to tell.
    case SalesAnalysisVM::ExportOutcome::Kind::ignored:
        break;
    }
}

// Asks first, then clears and loads again. It waits twice, for the answer and for the model, and
// the screen can disappear during either wait, so it is tested after both.
QCoro::Task<void> SalesAnalysisScreen::clearCacheNow()
{
    QPointer<SalesAnalysisScreen> self(this);
    // The action has no tap while the model is busy, but the state may have changed since the last
    // rebuild(), so it is checked again here.
    if (m_vm->busy())
        co_return;
    QCoro::Task<std::optional<bool>> asking = showNeuConfirmDialog(
        this, QStringLiteral("Očistiti cache?"),
        QString::fromUtf8("Cache će se obrisati i podaci će se ponovo provjeriti/fetchati."), QString::fromUtf8("Očisti"),
        NeuDialogType::destructive);
    const std::optional<bool> yes = co_await std::move(asking);
    // A dialog closed without a choice gives no value and counts as no. The test of self has to
    // stay ahead of the next step, which reaches the model through this screen.
    if (!self || !yes.value_or(false))
        co_return;
    QCoro::Task<bool> clearing = m_vm->clearCacheAndRefresh();
    const bool cleared = co_await std::move(clearing);
    // A cache that could not be deleted is not reported as cleared.
    if (self && cleared)
        showNeuSnackBar(this, QString::fromUtf8("Cache obrisan i osvježeno."), NeuSnackType::success);
}

// Takes only drags that carry URLs, so dragged text gets no response. During an upload the drag is
// still accepted, but the overlay is not switched on and dropEvent() leaves the files alone.
void SalesAnalysisScreen::dragEnterEvent(QDragEnterEvent *e)
{
    if (!e->mimeData()->hasUrls())
        return;
    e->acceptProposedAction();
    if (!m_vm->uploading())
        m_vm->setDragging(true);
}

// Covers a drag that leaves without a drop; a drop resets the flag itself.
void SalesAnalysisScreen::dragLeaveEvent(QDragLeaveEvent *)
{
    m_vm->setDragging(false);
}

// The flag is reset before the checks, so the overlay disappears even when a running upload means
// that the drop is ignored.
void SalesAnalysisScreen::dropEvent(QDropEvent *e)
{
    m_vm->setDragging(false);
    if (m_vm->uploading())
        return;
    const QStringList paths = analysis_ui::droppedPaths(e->mimeData());
    e->acceptProposedAction();
    // URLs need not yield usable paths. The drop is then accepted all the same, but no import is
    // started.
    if (!paths.isEmpty())
        tesmor::fireAndForget(m_vm->importFlow().uploadDroppedPaths(paths), "sales: drop");
}

void SalesAnalysisScreen::keyPressEvent(QKeyEvent *e)
{
    // The desktop's "pull to refresh": a full load without the cache.
    if (e->key() == Qt::Key_F5 && !m_vm->uploading()) {
        tesmor::fireAndForget(m_vm->refreshAll(), "sales: refresh");
        // F5 ends here once it has started a load. During an upload it goes to the base class like
        // other keys.
        return;
    }
    QWidget::keyPressEvent(e);
}

// The flow is part of the model, so the reference must not be kept longer than this screen lives.
imports::ImportFlow &SalesAnalysisScreen::importFlow() { return m_vm->importFlow(); }

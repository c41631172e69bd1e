/*
 * Builds the wholesale analysis page and keeps it in step with its view model. The constructor
 * makes the widgets once and connects the model's change signal to render(), which copies the
 * model's state into them. User actions travel the other way: a callback starts a coroutine on the
 * model, and its effects come back through the same signal. A coroutine or a stored callback can
 * outlast the screen, so the code checks a QPointer before it touches the screen again. While the
 * model is busy, most controls are switched off by giving them empty callbacks.
 */
#include "features/wholesale/screens/wholesale_analysis_screen.h"

#include "app/widgets/export_progress_layer.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/analysis/sales_chart_card.h"

#include "app/widgets/neu_upload_overlay.h"
#include "core/preferences.h"
#include "core/sales/sales_table_logic.h"
#include "app/widgets/analysis/analysis_widgets.h"
#include "app/widgets/analysis/period_banner.h"
#include "app/widgets/analysis/sales_import_card.h"
#include "app/widgets/analysis/top_card.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/tesmor_skeleton_card.h"
#include "core/api/api_exception.h"
#include "features/wholesale/data/wholesale_api.h"
#include "features/wholesale/utils/wholesale_format.h"
#include "features/wholesale/vm/wholesale_analysis_vm.h"
#include "features/wholesale/widgets/wholesale_customers_panel.h"
#include "features/wholesale/widgets/wholesale_docs_table.h"
#include "features/wholesale/widgets/wholesale_exclusion_rules_dialog.h"
#include "features/wholesale/widgets/wholesale_ui.h"
#include "utils/coro_utils.h"
#include "utils/hr_format.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace wholesale_ui;

namespace {

// A section of the page on the soft-shadow frame.
QWidget *section(QWidget *body, int padding = 14)
{
    return dsSurface(body, QMargins(padding, padding, padding, padding),
                     [](const QWidget *w) { return TesmorNeuPlus::style(w, NeuState::raised, 18); });
}

// The page's content, centred and at most 1400 wide (1700 from a page
// width of 1200 on), with side margins of 12 below a width of 900 and 16 above.
class CentredPage : public QWidget
{
public:
    // onWidth runs at every resize with the full page width, margins included. It should be cheap
    // or drop repeated values itself, as applyWidth() does.
    CentredPage(QWidget *content, std::function<void(int)> onWidth) : m_content(content), m_onWidth(std::move(onWidth))
    {
        m_row = new QHBoxLayout(this);
        m_row->setContentsMargins(16, 14, 16, 18);
        // The stretches of 1, 100 and 1 give the content nearly the whole row until it reaches its
        // maximum width; after that the outer two share the rest equally. On a page 2000 wide, the
        // margins leave 1968, the content stops at 1700 and about 134 remain on each side.
        m_row->addStretch(1);
        m_row->addWidget(content, 100);
        m_row->addStretch(1);
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        const int w = width();
        const int margin = w < 900 ? 12 : 16;
        m_row->setContentsMargins(margin, 14, margin, 18);
        m_content->setMaximumWidth(w >= 1200 ? 1700 : 1400);
        // Told only after the margins and the limit are set, so the listener rearranges the
        // content under the new values.
        if (m_onWidth)
            m_onWidth(w);
        QWidget::resizeEvent(e);
    }

private:
    QWidget *m_content;
    std::function<void(int)> m_onWidth;
    QHBoxLayout *m_row;
};

} // namespace

// Makes the model itself, with the default cache manager and clock, and hands it to the
// constructor below. Use that one to supply a model set up in another way.
WholesaleAnalysisScreen::WholesaleAnalysisScreen(WholesaleApi &api, Preferences &prefs, QWidget *parent)
    : WholesaleAnalysisScreen(api,
                              std::make_unique<WholesaleAnalysisVM>(api, SalesCacheManager(), nullptr,
                                                                    WholesaleAnalysisVM::Clock(), &prefs),
                              parent)
{
}

WholesaleAnalysisScreen::WholesaleAnalysisScreen(WholesaleApi &api, std::unique_ptr<WholesaleAnalysisVM> vm,
                                                 QWidget *parent)
    : QWidget(parent), m_api(api), m_vm(std::move(vm))
{
    QPointer<WholesaleAnalysisScreen> self(this);
    // Makes a tap handler from a coroutine member of the screen. The label is captured as a bare
    // pointer, so it must be a string literal or live as long as the handler.
    auto run = [self](auto member, const char *what) {
        return [self, member, what] {
            if (self)
                tesmor::fireAndForget((self->*member)(), what);
        };
    };
    m_rules = new NeuIconAction(QStringLiteral("rule"), QStringLiteral("Izuzeci veleprodaje"),
                                run(&WholesaleAnalysisScreen::openRules, "wholesale rules"), 40);
    m_clearCache = new NeuIconAction(QStringLiteral("cleaning_services"), QStringLiteral("Očisti cache i osvježi"),
                                     run(&WholesaleAnalysisScreen::clearCache, "wholesale cache"), 40);
    m_export = new NeuIconAction(QStringLiteral("download"), QStringLiteral("Export u XLSX"),
                                 run(&WholesaleAnalysisScreen::exportToExcel, "wholesale export"), 40);
    auto *appBar = new TesmorNeuAppBar({.title = QStringLiteral("Analiza VP"), .icon = QStringLiteral("bar_chart"),
                                        .actions = {m_rules, m_clearCache, m_export}});

    // Widgets made without a parent here get one when a layout or the scroll area takes them in,
    // and are deleted with the screen.
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The error card, first: a failed load (the server out of reach, the
    // figures from the cache) is said where the user looks.
    auto *errorBody = new QWidget;
    auto *errorRow = new QHBoxLayout(errorBody);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(10);
    errorRow->addWidget(new DsIcon(QStringLiteral("error_outline"), 22, errorColour()), 0);
    m_errorText = text(QString(), 13.5, 600, errorColour(), 0);
    errorRow->addWidget(m_errorText, 1);
    errorRow->addWidget(loadAgainAction([self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->refreshAll(), "wholesale: again");
    }));
    errorRow->addWidget(new NeuIconAction(QStringLiteral("close"), QStringLiteral("Zatvori"), [self] {
        if (self)
            self->m_vm->clearError();
    }, 32));
    // The gap of 16 under the card belongs to this wrapper and not to the column. Hiding the
    // wrapper then removes the gap too, where a spacing in the column would stay.
    auto *errorWrap = new QWidget;
    auto *ew = new QVBoxLayout(errorWrap);
    ew->setContentsMargins(0, 0, 0, 16);
    ew->addWidget(new NeuCard(errorBody, NeuCard::Params{.padding = QMargins(14, 14, 14, 14)}));
    m_errorCard = errorWrap;
    col->addWidget(m_errorCard);

    // Period chips.
    m_periodChips = new DsWrap(8, 8);
    col->addWidget(section(m_periodChips));
    // The period the server reports, and the imports.
    m_bannerSection = new QWidget;
    auto *bannerCol = new QVBoxLayout(m_bannerSection);
    bannerCol->setContentsMargins(0, 12, 0, 0);
    // Starts empty; renderImport() fills and shows it once the stats have both of their dates.
    m_banner = new PeriodBanner(QString(), QString(), 0);
    bannerCol->addWidget(section(m_banner, 12));
    col->addWidget(m_bannerSection);
    col->addSpacing(12);
    m_importCard = new SalesImportCard({});
    col->addWidget(section(m_importCard, 12));
    col->addSpacing(12);

    m_kpis = new TesmorKpiWrap;
    col->addWidget(m_kpis);
    col->addSpacing(16);

    m_viewChips = new DsWrap(8, 8);
    col->addWidget(section(m_viewChips));
    col->addSpacing(16);
    // The per-day chart and the top articles: side by side from a page
    // width of 900, stacked below.
    m_chartSlot = new QWidget;
    m_chartSlot->setObjectName(QStringLiteral("wholesale_chart_slot"));
    m_pairLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_chartSlot);
    m_pairLayout->setContentsMargins(0, 0, 0, 0);
    m_pairLayout->setSpacing(12);
    // While loading, each shows a placeholder in its place.
    auto withSkeleton = [](QWidget *card, QWidget *&skeleton) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(card);
        skeleton = new TesmorSkeletonCard(260, QMargins(14, 14, 14, 14), 16);
        skeleton->hide();
        l->addWidget(skeleton);
        return box;
    };
    m_chart = new sales::ChartCard({});
    m_chartSection = section(withSkeleton(m_chart, m_chartSkeleton), 10);
    m_top = new TopCard({});
    m_topSection = section(withSkeleton(m_top, m_topSkeleton), 10);
    // Only the starting arrangement; applyWidth() rearranges the pair when the page's width class
    // changes.
    m_pairLayout->addWidget(m_chartSection, 1, Qt::AlignTop);
    m_pairLayout->addWidget(m_topSection, 0, Qt::AlignTop);
    col->addWidget(m_chartSlot);
    col->addSpacing(16);

    m_customers = new WholesaleCustomersPanel([self](const WholesaleCustomerStat &c) {
        if (self)
            tesmor::fireAndForget(self->openCustomerDetails(c), "customer details");
    });
    m_customersSection = section(m_customers);
    col->addWidget(m_customersSection);
    col->addSpacing(16);

    // The documents.
    auto *docsBody = new QWidget;
    auto *dc = new QVBoxLayout(docsBody);
    dc->setContentsMargins(0, 0, 0, 0);
    dc->setSpacing(12);
    auto *docsHeader = new QHBoxLayout;
    docsHeader->addWidget(text(QStringLiteral("Sve transakcije"), 16, 500, standard()));
    m_docsCount = text(QString(), 12.5, 700, secondary());
    docsHeader->addWidget(m_docsCount);
    docsHeader->addStretch(1);
    dc->addLayout(docsHeader);
    auto *clear = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Očisti"), [self] {
        // The model's state is read at the click, because this button keeps its callback and is
        // not updated by render().
        if (!self || self->m_vm->busy())
            return;
        self->m_search->setText(QString());
        tesmor::fireAndForget(self->m_vm->clearSearch(), "wholesale clear search");
    }, 30);
    m_search = new NeuSearchField({.label = QStringLiteral("Pretraži po dokumentu ili kupcu..."),
                             .icon = QStringLiteral("search"),
                             .suffix = clear,
                             .onChanged = [self](const QString &t) {
                                 if (self)
                                     self->m_vm->onSearchTextChanged(t);
                             },
                             .onSubmitted = [self](const QString &t) {
                                 if (!self || self->m_vm->busy())
                                     return;
                                 // The field is made to show the trimmed query that is really
                                 // searched: " ana " becomes "ana". The comparison avoids a
                                 // needless setText(), which would move the cursor.
                                 const QString q = t.trimmed();
                                 if (self->m_search->text() != q)
                                     self->m_search->setText(q);
                                 tesmor::fireAndForget(self->m_vm->applyQuery(q), "wholesale search");
                             },
                             .corner = 16});
    // The × only while there is something to clear.
    clear->setObjectName(QStringLiteral("clearSearch"));
    // Hidden by hand at first, since an empty field has not yet sent a change that could hide it.
    clear->setVisible(false);
    // textChanged fires for changes made by code as well as for typing, so the button also
    // disappears when "Prikaži sve" empties the field.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, clear,
            [clear](const QString &t) { clear->setVisible(!t.isEmpty()); });
    dc->addWidget(m_search);
    m_docs = new WholesaleDocsTable;
    dc->addWidget(m_docs);
    col->addWidget(section(docsBody));
    col->addSpacing(40);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page follow the width of the viewport. Without it, the page would keep its own size
    // and its resize handling would not see the window change.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new CentredPage(content, [self](int w) {
        if (self)
            self->applyWidth(w);
    });
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    // QScrollArea::setWidget() switches the widget's background filling on, so it has to be
    // switched off after that call.
    page->setAutoFillBackground(false);
    // A search's reload and a closed document's details leave the page where it was.
    analysis_ui::keepScrollPlace(scroll);

    // The body takes drops; the drag and busy layers lie over it.
    m_body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(scroll);
    // The drag layer is a child of the body but in no layout, so eventFilter() has to size it
    // whenever the body is resized.
    m_body->installEventFilter(this);
    // The KPI tiles share the content's width, not the window's.
    m_content = content;
    m_content->installEventFilter(this);
    setAcceptDrops(true);
    auto *shell = new TesmorScreenShell({.appBar = appBar, .body = m_body});
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    m_dragOverlay = new analysis_ui::DragOverlay(m_body);
    m_dragOverlay->hide();
    m_overlay = NeuUploadOverlay::create(m_body);
    // The flow is given its user interface before the first load starts and before a tap can reach
    // it.
    m_vm->importFlow().setUi(analysis_ui::importUi(this, QStringLiteral("Veleprodaja")));

    // Connected before start(), so that no change of the first load is missed. With this as the
    // context object, Qt drops the connection when the screen goes.
    connect(m_vm.get(), &SafeChangeNotifier::changed, this, [this] { render(); });
    // Nothing has signalled a change yet, so the first state is drawn by hand.
    render();
    tesmor::fireAndForget(m_vm->start(), "wholesale first load");
}

// The model is disposed first, while the members are still there. The unique_ptr then deletes it,
// and QWidget deletes the child widgets last, so a child must not reach for the model in its own
// destructor.
WholesaleAnalysisScreen::~WholesaleAnalysisScreen()
{
    m_vm->dispose();
}

// In the order renderChips() lists them: all, the six quick ranges, then the manual choice.
QList<QWidget *> WholesaleAnalysisScreen::periodChips() const { return m_periodChips->items(); }
QList<QWidget *> WholesaleAnalysisScreen::viewChips() const { return m_viewChips->items(); }

void WholesaleAnalysisScreen::renderChips()
{
    WholesaleAnalysisVM &vm = *m_vm;
    const bool idle = !vm.busy();
    QPointer<WholesaleAnalysisScreen> self(this);
    // A chip made while the model is busy gets no action. The busy state is taken at the time of
    // the render, so the chips come back to life with the render that follows the end of the work.
    auto look = [&](const QString &label, const QString &icon, bool selected, std::function<void()> action) {
        return analysis_ui::ChipLook{.icon = icon, .label = label, .onTap = idle ? std::move(action) : nullptr,
                                     .selected = selected};
    };
    QList<analysis_ui::ChipLook> periods;
    periods << look(QStringLiteral("Prikaži sve"), QStringLiteral("all_inclusive"),
                    vm.rangeFilter() == ActiveRangeFilter::all, [self] {
                        if (!self)
                            return;
                        // The field's text belongs to the screen, so it is emptied here before the
                        // model loads the full range.
                        self->m_search->setText(QString());
                        tesmor::fireAndForget(self->m_vm->showAll(), "wholesale show all");
                    });
    // Pairs the range a chip asks for with the filter that marks it as selected. If the two did
    // not match in a row, pressing one chip would light up another.
    const struct
    {
        const char *label;
        const char *icon;
        QuickRange range;
        ActiveRangeFilter filter;
    } quick[] = {{"Ovaj tjedan", "view_week", QuickRange::thisWeek, ActiveRangeFilter::thisWeek},
                 {"Prošli tjedan", "history", QuickRange::lastWeek, ActiveRangeFilter::lastWeek},
                 {"Ovaj mjesec", "calendar_month", QuickRange::thisMonth, ActiveRangeFilter::thisMonth},
                 {"Prošli mjesec", "event_repeat", QuickRange::lastMonth, ActiveRangeFilter::lastMonth},
                 {"Ova godina", "trending_up", QuickRange::thisYear, ActiveRangeFilter::thisYear},
                 {"Prošla godina", "query_stats", QuickRange::lastYear, ActiveRangeFilter::lastYear}};
    // The range is copied into the closure, because the table and q are gone when the chip is
    // pressed.
    for (const auto &q : quick)
        periods << look(QString::fromUtf8(q.label), QString::fromLatin1(q.icon), vm.rangeFilter() == q.filter,
                        [self, r = q.range] {
                            if (self)
                                tesmor::fireAndForget(self->m_vm->chooseQuickRange(r), "wholesale period");
                        });
    periods << look(QStringLiteral("Ručni odabir"), QStringLiteral("tune"),
                    vm.rangeFilter() == ActiveRangeFilter::custom, [self] {
                        if (self)
                            tesmor::fireAndForget(self->pickRange(), "wholesale pick range");
                    });

    QList<analysis_ui::ChipLook> views;
    views << look(QStringLiteral("Količine"), QStringLiteral("shopping_bag"), vm.viewMode() == SalesViewMode::qty,
                  [self] {
                      if (self)
                          tesmor::fireAndForget(self->m_vm->setViewMode(SalesViewMode::qty), "wholesale: view");
                  });
    views << look(QStringLiteral("Financije"), QStringLiteral("euro"), vm.viewMode() == SalesViewMode::finance,
                  [self] {
                      if (self)
                          tesmor::fireAndForget(self->m_vm->setViewMode(SalesViewMode::finance),
                                                "wholesale: view");
                  });

    // Made once; every later render gives the same chips their new state, so
    // a press is never lost to a chip made anew between press and release.
    auto show = [](DsWrap *wrap, const QList<analysis_ui::ChipLook> &looks) {
        QList<TesmorMetricChip *> chips;
        // The cast relies on these wraps holding nothing but chips made below. Another kind of
        // widget must not be added to them.
        for (QWidget *w : wrap->items())
            chips << static_cast<TesmorMetricChip *>(w);
        // On the first render the wrap is empty, 0 against 8 period chips, and the chips are made.
        // From then on the counts agree and the existing chips are only updated.
        if (chips.size() == looks.size()) {
            analysis_ui::updateChips(chips, looks);
            return;
        }
        wrap->clear();
        for (const analysis_ui::ChipLook &l : looks)
            wrap->addWidget(analysis_ui::chip(l.icon, l.label, l.onTap, l.selected, wrap));
    };
    show(m_periodChips, periods);
    show(m_viewChips, views);
}

void WholesaleAnalysisScreen::renderChart()
{
    WholesaleAnalysisVM &vm = *m_vm;
    // Refers to what the chart currently shows, so it must not be used after setInputs() below.
    const sales::ChartCard::Inputs &shown = m_chart->inputs();
    const QList<FinanceMetric> selection = vm.chartSelection();
    // Every notification renders the screen; the chart is rebuilt only when
    // what it draws changed (not on each keystroke of a search).
    const bool money = vm.viewMode() == SalesViewMode::finance;
    // The points are compared by count, first and last date and last quantity, not one by one. The
    // test for empty has to stand before front() and back(), which may not be called on an empty
    // list; the equal sizes cover the model's side too.
    if (shown.viewMode == vm.viewMode() && shown.selectedMetrics == selection &&
        shown.points.size() == vm.daily().size() &&
        (shown.points.empty() || (shown.points.front().date == vm.daily().front().date &&
                                  shown.points.back().date == vm.daily().back().date &&
                                  shown.points.back().quantity == vm.daily().back().quantity)) &&
        bool(shown.onToggleMetric) == money)
        return;
    sales::ChartCard::Inputs in;
    in.points = vm.daily();
    in.viewMode = vm.viewMode();
    // Only the finance view gets metrics to switch. The comparison above also uses the presence of
    // this callback to tell which view was drawn last.
    if (money) {
        in.selectedMetrics = selection;
        in.allowedMetrics = QList<FinanceMetric>{FinanceMetric::revenue, FinanceMetric::profit, FinanceMetric::cost};
        QPointer<WholesaleAnalysisScreen> self(this);
        in.onToggleMetric = [self](FinanceMetric m) {
            if (self)
                self->m_vm->toggleChartMetric(m);
        };
    }
    m_chart->setInputs(std::move(in));
}

// Runs at every change of the model, so it must be repeatable at any moment: it sets contents,
// visibility and callbacks on existing widgets and starts no loading. An empty callback is what
// switches an action off.
void WholesaleAnalysisScreen::render()
{
    WholesaleAnalysisVM &vm = *m_vm;
    const bool idle = !vm.busy();
    QPointer<WholesaleAnalysisScreen> self(this);
    auto run = [self](auto member, const char *what) {
        return std::function<void()>([self, member, what] {
            if (self)
                tesmor::fireAndForget((self->*member)(), what);
        });
    };
    // The rules stay reachable during a load or an export and are closed only during an upload.
    // The other two actions wait until the model is idle.
    m_rules->setOnTap(!vm.uploading() ? run(&WholesaleAnalysisScreen::openRules, "wholesale rules")
                                      : std::function<void()>());
    m_clearCache->setOnTap(idle ? run(&WholesaleAnalysisScreen::clearCache, "wholesale cache") : std::function<void()>());
    m_export->setOnTap(idle ? run(&WholesaleAnalysisScreen::exportToExcel, "wholesale export") : std::function<void()>());
    renderChips();

    const SalesStats &s = vm.stats();
    const QColor c = TesmorTokens::shift2(this);
    // Passes each figure on together with whether the stats were loaded, so that a tile can tell a
    // real 0 from a number that never came.
    const auto figure = [loaded = vm.statsLoaded()](const QString &text) { return tesmor::loadedFigure(loaded, text); };
    m_kpis->setItems({{.title = QStringLiteral("Ukupno prodano"),
                       .value = figure(tesmor::formatQtyHr(s.totalQuantity) + QStringLiteral(" kom")),
                       .icon = QStringLiteral("shopping_bag"), .color = c},
                      {.title = QStringLiteral("Broj različitih artikala"),
                       .value = figure(tesmor::formatIntHr(s.uniqueProducts)), .icon = QStringLiteral("inventory_2"),
                       .color = c},
                      {.title = QStringLiteral("Broj transakcija"), .value = figure(tesmor::formatIntHr(s.transactionCount)),
                       .icon = QStringLiteral("sell"), .color = c},
                      {.title = QStringLiteral("Broj radnih dana"), .value = figure(tesmor::formatIntHr(s.dayCount)),
                       .icon = QStringLiteral("calendar_today"), .color = c}});
    m_kpis->setLoading(vm.loading());

    m_customers->setState(vm);
    // No chart, top list or customers of a period never loaded ("0",
    // "Nema podataka.", which would read as a period without sales).
    m_chartSlot->setVisible(vm.loading() || vm.statsLoaded());
    m_customersSection->setVisible(vm.loading() || vm.customersLoaded());
    renderChart();

    m_errorCard->setVisible(bool(vm.error()));
    m_errorText->setText(vm.error().value_or(QString()));

    m_docsCount->setText(vm.docsPage() ? tesmor::formatIntHr(vm.docsPage()->total) + QStringLiteral(" dokumenata")
                                       : QString());
    m_search->setEnabled(idle);
    // Paging, sorting and opening stay unset while the model is busy. The retry further down is
    // set in both cases.
    WholesaleDocsTable::Callbacks cb;
    if (idle) {
        // The page is read at the click and not at the render, so the step starts from the model's
        // current page: from 3 it asks for 2.
        cb.onPrev = [self] {
            if (self)
                tesmor::fireAndForget(self->m_vm->goPage(self->m_vm->page() - 1), "wholesale page");
        };
        cb.onNext = [self] {
            if (self)
                tesmor::fireAndForget(self->m_vm->goPage(self->m_vm->page() + 1), "wholesale page");
        };
        cb.onPage = [self](int n) {
            if (self)
                tesmor::fireAndForget(self->m_vm->goPage(n), "wholesale page");
        };
        cb.onSort = [self](QString key, QString dir) {
            if (self)
                tesmor::fireAndForget(self->m_vm->sortChanged(key, dir), "wholesale sort");
        };
        cb.onOpen = [self](const WholesaleDoc &d) {
            if (self)
                tesmor::fireAndForget(self->openDocDetails(d), "wholesale document");
        };
    }
    // No page came: the list's place says why (the error card says it too).
    const std::optional<QString> pageFailure = vm.docsPage() ? std::nullopt : vm.error();
    // pageFailure is empty as long as a page is at hand, so a failed reload leaves the rows in
    // view and only the error card reports it.
    if (listShows(vm.loading(), pageFailure, false) == ListShows::failed)
        cb.failure = pageFailure;
    // The guard is on the model and not on the screen, because the model is all this callback
    // uses.
    QPointer<WholesaleAnalysisVM> again(&vm);
    cb.onRetry = [again] {
        if (again)
            tesmor::fireAndForget(again->refreshAll(), "wholesale again");
    };
    m_docs->setData(vm.docsPage(), cb, 10, 520);

    renderImport();
    renderTop();
    // The progress layer shows an import or an export, never both at once.
    const std::optional<table_export::Progress> exporting = vm.exportProgress();
    // During an export the import side gets no progress layer, which leaves the layer to
    // showExportProgress() below.
    analysis_ui::showImportLayers(static_cast<analysis_ui::DragOverlay *>(m_dragOverlay), m_body, vm.dragging(),
                                  vm.dragText().value_or(QString()), exporting ? nullptr : m_overlay, vm,
                                  vm.busyText());
    QPointer<WholesaleAnalysisVM> model(&vm);
    showExportProgress(m_overlay, exporting, [model] {
        if (model)
            model->cancelExport();
    }, true);
}

void WholesaleAnalysisScreen::renderImport()
{
    WholesaleAnalysisVM *vm = m_vm.get();
    const SalesStats &s = vm->stats();
    // Both ends are needed, since they are dereferenced below; with only one of them the banner
    // stays hidden.
    const bool banner = s.dateFrom && s.dateTo;
    m_bannerSection->setVisible(banner);
    if (banner)
        m_banner->set(sales_table::hrDate(*s.dateFrom), sales_table::hrDate(*s.dateTo), s.dayCount);

    QPointer<WholesaleAnalysisScreen> self(this);
    SalesImportCard::Params ip;
    ip.items = analysis_ui::importTiles(vm->imports());
    ip.importsLoading = vm->importsLoading();
    ip.busy = vm->busy();
    ip.uploading = vm->uploading();
    // These callbacks hold the plain model pointer. The card is a child of the screen that owns
    // the model, so it takes input only while both exist.
    ip.onRefresh = [vm] { tesmor::fireAndForget(vm->refreshImports(), "wholesale: imports"); };
    ip.onPickFile = [vm] { tesmor::fireAndForget(vm->importFlow().upload(), "wholesale: pick file"); };
    ip.formatDate = &sales_table::hrDate;
    // Hands the task back instead of letting it run unobserved, so the card can wait for the end
    // of the upload. Deleting an import works the same way.
    ip.onDroppedPaths = [vm](QStringList paths) { return vm->importFlow().uploadDroppedPaths(paths); };
    ip.onQuickImport = [vm] { tesmor::fireAndForget(vm->importFlow().quickImportFromDefault(), "wholesale: quick"); };
    ip.onUnfinished = [vm] { tesmor::fireAndForget(vm->importFlow().discardUnfinished(), "wholesale: unfinished"); };
    // Without the right to delete, the callback stays empty and the card has nothing to call.
    if (vm->importFlow().mayDeleteImports())
        ip.onDelete = [vm](qint64 id) { return vm->importFlow().deleteImport(id); };
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine's
    // frame, and a later render replaces that object through setParams(). For this reason self is
    // used only before the wait for the answer.
    ip.confirmDelete = [self](QString title, QString message) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        QCoro::Task<std::optional<bool>> asking = TesmorNeuConfirmDialog::show(self, title, message);
        // Closing the dialog without an answer counts as a no.
        const std::optional<bool> answer = co_await std::move(asking);
        co_return answer.value_or(false);
    };
    ip.title = QStringLiteral("Uvoz veleprodaje");
    ip.quickImportLabel = QString::fromUtf8("Direktno učitavanje");
    ip.hint = QString::fromUtf8("Otpremnice (.xls/.xlsx/.csv) \u2022 Kupac, SKU, Količina, Cijena, Rabat, Neto");
    ip.supportedFormats = QStringLiteral("Podržano: .xlsx / .csv / .xls (Windows)");
    m_importCard->setParams(ip);
}

void WholesaleAnalysisScreen::renderTop()
{
    WholesaleAnalysisVM *vm = m_vm.get();
    // Card and placeholder always get opposite states, so each box shows exactly one of them.
    // render() hides the whole slot when there is neither a load nor a result.
    m_top->setVisible(!vm->loading());
    m_topSkeleton->setVisible(vm->loading());
    m_chart->setVisible(!vm->loading());
    m_chartSkeleton->setVisible(vm->loading());
    TopCard::Params tp;
    tp.items = vm->top();
    tp.viewMode = vm->viewMode();
    tp.topMetric = vm->topMetric();
    // In the quantity view the allowed metrics keep the default of the parameters.
    if (vm->viewMode() == SalesViewMode::finance)
        tp.allowedMetrics = {FinanceMetric::revenue, FinanceMetric::profit, FinanceMetric::cost};
    // The wholesale top list opens nothing.
    tp.onMetricChanged = [vm](FinanceMetric m) { tesmor::fireAndForget(vm->setTopMetric(m), "wholesale: top metric"); };
    m_top->setParams(tp);
}

// Asks the layout itself and not the stored width class, so it tells what is really shown.
bool WholesaleAnalysisScreen::sideBySide() const { return m_pairLayout->direction() == QBoxLayout::LeftToRight; }

void WholesaleAnalysisScreen::applyWidth(int pageWidth)
{
    // The class changes exactly at 900 and 1200: 899 gives 0, 900 and 1199 give 1, and 1200 gives
    // 2.
    const int cls = pageWidth < 900 ? 0 : pageWidth < 1200 ? 1 : 2;
    // Resizes come in a stream and moving widgets can cause further ones. Work is done only when
    // the class changes, so going from 1000 to 1100 does nothing.
    if (cls == m_widthClass)
        return;
    m_widthClass = cls;
    analysis_ui::arrangeChartAndTop(m_pairLayout, m_chartSection, m_topSection, cls);
}

bool WholesaleAnalysisScreen::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_body && e->type() == QEvent::Resize)
        m_dragOverlay->setGeometry(m_body->rect());
    if (o == m_content && m_kpis && e->type() == QEvent::Resize)
        m_kpis->fitWidth(m_content->width());
    // The filter only listens; passing the event on lets the watched widget handle its resize as
    // usual.
    return QWidget::eventFilter(o, e);
}

void WholesaleAnalysisScreen::dragEnterEvent(QDragEnterEvent *e)
{
    // A drag without files or links, such as selected text, is not accepted, and Qt then sends no
    // drop for it.
    if (!e->mimeData()->hasUrls())
        return;
    e->acceptProposedAction();
    m_vm->setDragging(true);
}

void WholesaleAnalysisScreen::dragLeaveEvent(QDragLeaveEvent *) { m_vm->setDragging(false); }

void WholesaleAnalysisScreen::dropEvent(QDropEvent *e)
{
    // Qt sends no leave event after a drop, so the flag is cleared here as well, and before the
    // early return, or the drag layer would stay up.
    m_vm->setDragging(false);
    if (m_vm->uploading())
        return;
    // The paths are taken out before the upload starts, because the event and its data are valid
    // only during this handler.
    const QStringList paths = analysis_ui::droppedPaths(e->mimeData());
    e->acceptProposedAction();
    if (!paths.isEmpty())
        tesmor::fireAndForget(m_vm->importFlow().uploadDroppedPaths(paths), "wholesale: drop");
}

// Takes the customer by value: the coroutine goes on after the caller's row may have been
// replaced, and its own copy lives in the coroutine's frame. The model gets the details and calls
// show with them; a returned text is the reason for a failure and goes to the snack bar.
QCoro::Task<void> WholesaleAnalysisScreen::openCustomerDetails(WholesaleCustomerStat customer)
{
    QPointer<WholesaleAnalysisScreen> self(this);
    // This lambda is a local of the coroutine, so it lives until the model's task, awaited below,
    // has ended. Its own check of self covers a screen closed while the details were loading.
    auto show = [self](WholesaleCustomerStat summary, WholesaleCustomerDetails d) -> QCoro::Task<void> {
        if (self)
            co_await wholesale_dialogs::showCustomerDetails(self, summary, std::move(d));
    };
    QCoro::Task<std::optional<QString>> opening = m_vm->openCustomerDetails(std::move(customer), show);
    const std::optional<QString> failure = co_await opening;
    // The screen may have gone during the wait, so it is checked again before a message is shown
    // on it.
    if (self && failure)
        showNeuSnackBar(self, *failure, NeuSnackType::error);
}

// Follows the same path as openCustomerDetails(), with the document copied for the same reason.
QCoro::Task<void> WholesaleAnalysisScreen::openDocDetails(WholesaleDoc doc)
{
    QPointer<WholesaleAnalysisScreen> self(this);
    auto show = [self](WholesaleDoc shown, WholesaleDocDetails d) -> QCoro::Task<void> {
        if (self)
            co_await wholesale_dialogs::showDocDetails(self, shown, std::move(d));
    };
    QCoro::Task<std::optional<QString>> opening = m_vm->openDocDetails(std::move(doc), show);
    const std::optional<QString> failure = co_await opening;
    if (self && failure)
        showNeuSnackBar(self, *failure, NeuSnackType::error);
}

QCoro::Task<void> WholesaleAnalysisScreen::exportToExcel()
{
    QPointer<WholesaleAnalysisScreen> self(this);
    const WholesaleAnalysisVM::ExportOutcome outcome = co_await m_vm->exportToExcel();
    // No wait follows this check, so the code below may use this directly.
    if (!self)
        co_return;
    switch (outcome.result) {
    // An export that did not start leaves no message.
    case WholesaleAnalysisVM::ExportResult::NotStarted:
        break;
    case WholesaleAnalysisVM::ExportResult::Failed:
        showNeuSnackBar(this, outcome.error, NeuSnackType::error);
        break;
    case WholesaleAnalysisVM::ExportResult::Ended:
        // A missing viewer is no failure: the user learns where the file is.
        showExportEnd(this, outcome.end);
        break;
    }
}

QCoro::Task<void> WholesaleAnalysisScreen::clearCache()
{
    // The button is already off while the model is busy; this check covers a call that comes by
    // another way, before the user is asked anything.
    if (m_vm->busy())
        co_return;
    QPointer<WholesaleAnalysisScreen> self(this);
    const std::optional<bool> yes = co_await showNeuConfirmDialog(
        this, QStringLiteral("Očistiti cache?"), QStringLiteral("Cache će se obrisati i podaci će se ponovo "
                                                                 "provjeriti/fetchati."),
        QStringLiteral("Očisti"), NeuDialogType::destructive);
    // Three cases stop here: the screen is gone, the dialog was closed without an answer, or the
    // answer was no.
    if (!self || !yes || !*yes)
        co_return;
    // The success message depends on the returned value; on false nothing is said here.
    const bool cleared = co_await m_vm->clearCacheAndRefresh();
    if (self && cleared)
        showNeuSnackBar(self, QStringLiteral("Cache obrisan i osvježeno."), NeuSnackType::success);
}

QCoro::Task<void> WholesaleAnalysisScreen::pickRange()
{
    if (m_vm->busy())
        co_return;
    QPointer<WholesaleAnalysisScreen> self(this);
    const auto picked =
        co_await showTesmorNeuDateRangePicker(this, m_vm->pickerFirst(), m_vm->pickerInitial(), m_vm->pickerLast());
    // A picker closed without a choice changes nothing, so the period and the selected chip stay
    // as they were.
    if (!self || !picked)
        co_return;
    // Only the dates are passed on, without the time of day. Nothing touches the screen after this
    // wait, so self needs no second check.
    co_await m_vm->pickedRange(picked->start.date(), picked->end.date());
}

QCoro::Task<void> WholesaleAnalysisScreen::openRules()
{
    // Uses the same condition as the button in render(): an upload blocks the dialog, a running
    // load does not.
    if (m_vm->uploading())
        co_return;
    // The dialog works on the api directly and not through the model. What the user may do in it
    // follows the rights held by the import flow.
    co_await WholesaleExclusionRulesDialog::open(this, m_api, m_vm->importFlow().rights());
}

void WholesaleAnalysisScreen::keyPressEvent(QKeyEvent *e)
{
    // The desktop's "pull to refresh", as on the retail analysis: a full
    // load without the cache.
    if (e->key() == Qt::Key_F5 && !m_vm->uploading()) {
        tesmor::fireAndForget(m_vm->refreshAll(), "wholesale: refresh");
        return;
    }
    // Other keys, and F5 during an upload, take the default path, where QWidget ignores them so
    // that they reach the parent.
    QWidget::keyPressEvent(e);
}

// The flow belongs to the model, so the reference is valid only as long as this screen exists.
imports::ImportFlow &WholesaleAnalysisScreen::importFlow() { return m_vm->importFlow(); }

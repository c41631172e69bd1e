/*
 * Builds the stock page and the order page and fills both from one view model. Widget callbacks
 * call into the view model; its changed signal runs refresh(), which rereads the state and pushes
 * it into the widgets. The constructor depends on its order: handlers and widgets first, then the
 * signal and a first refresh(), and loading last. The scroll area and the floating selection bar
 * stand outside any layout, so placeSelectionBar() sets their geometry by hand when the screen or
 * the page changes size.
 */
#include "features/zaliha_i_narudzbe/screens/stock_overview_screen.h"
#include "utils/hr_format.h"
#include "app/widgets/export_progress_layer.h"
#include "app/widgets/neu_upload_overlay.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_pill.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/tesmor_primary_button.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "core/preferences.h"
#include "core/stock/stock_api.h"
#include "features/zaliha_i_narudzbe/screens/draft_submit_dialog.h"
#include "features/zaliha_i_narudzbe/screens/force_rollup_dialog.h"
#include "features/zaliha_i_narudzbe/screens/stock_orders_tab.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "features/zaliha_i_narudzbe/vm/stock_overview_vm.h"
#include "features/zaliha_i_narudzbe/widgets/rollup_banner.h"
#include "features/zaliha_i_narudzbe/widgets/selection_sticky_bar.h"
#include "features/zaliha_i_narudzbe/widgets/stock_filters_panel.h"
#include "features/zaliha_i_narudzbe/widgets/stock_kpi_strip.h"
#include "features/zaliha_i_narudzbe/widgets/stock_need_cards.h"
#include "features/zaliha_i_narudzbe/widgets/stock_table_card.h"
#include "utils/coro_utils.h"

#include <QBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

// The picker below captures `api` by reference and the orders tab stores `prefs` by reference, so
// both must outlive the screen. With `startLoading` false nothing is fetched here, and the screen
// shows the view model's starting state until something asks for a load.
StockOverviewScreen::StockOverviewScreen(StockApi &api, Preferences &prefs, UserActivityLogger *activityLog,
                                         int initialTab, QWidget *parent, bool startLoading)
    : QWidget(parent), m_vm(new StockOverviewVM(api, prefs, nullptr, nullptr, this))
{
    setObjectName(QStringLiteral("StockOverviewScreen"));
    m_vm->setSnackHandler([this](const QString &m, StockSnackKind k, int ms) { showStockSnack(this, m, k, ms); });
    // "Pošalji / Spremi" of the draft tab: the shared submission, with the
    // activity-log entry and the unit column in the attachments.
    auto submission = std::make_shared<OrderSubmission>(
        api, prefs, m_vm->orderDraft(),
        OrderSubmission::Options{.columns = order_files::Columns::withUnit, .logger = activityLog});
    // The submission asks through these two handlers, so it needs no widget of its own: the dialog
    // and the messages get this screen as their parent argument.
    submission->setPicker([this, &api] { return pickDraftSubmitAction(this, api); });
    submission->setSnack([this](const QString &m, StockSnackKind k, int ms) { showStockSnack(this, m, k, ms); });
    // The handler captures the shared pointer by value, which keeps the submission alive after the
    // constructor returns, for as long as the view model holds the handler. The view model itself
    // goes in as a QPointer, so that its deletion during a running submission can be noticed.
    m_vm->setSubmitDraftHandler([submission](StockOverviewVM &vm) {
        return runOrderSubmission(submission, QPointer<SafeChangeNotifier>(&vm));
    });
    m_vm->setConfirmForceHandler([this]() { return showForceRollupDialog(this); });
    // m_table is assigned further down. The lambda reads the member only when it is called, so the
    // handler may be set now but must not run before the table exists.
    m_vm->setScrollTableTopHandler([this] { m_table->scrollToTop(); });
    m_vm->setShowDraftTabHandler([this] { setCurrentTab(1); });

    // ---- "Pregled"
    m_overview = new QWidget;
    // Parented to m_overview without a layout, because the selection bar has to float over it. Its
    // size comes from placeSelectionBar() alone.
    m_scroll = new QScrollArea(m_overview);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always there keeps the column's width the same when the error strip,
    // the banner or the cards appear and change the content's height.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport is a widget of its own, so it too must stop filling its background, or it would
    // paint over what the transparent scroll area lets through.
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 12, 16, 12);
    m_column->setSpacing(16);
    // The error first: a failed load (the server out of reach) is said where
    // the user looks, above the figures it leaves as they were.
    m_column->addWidget(buildErrorStrip());
    // The builders also assign the labels and buttons that refresh() writes to later, so leaving
    // one out would leave those members without a value.
    m_column->addWidget(buildHeaderCard());
    m_kpiStrip = new StockKpiStrip;
    m_needCards = new StockNeedCards;
    m_column->addWidget(m_kpiStrip);
    m_column->addWidget(m_needCards);
    m_filters = new StockFiltersPanel(*m_vm);
    m_column->addWidget(m_filters);
    m_banner = new RollupBanner([this] { tesmor::fireAndForget(m_vm->startRollupPolling(), "stock rollup check"); },
                                [this] { m_vm->hideRollupBanner(); });
    m_column->addWidget(m_banner);
    m_column->addWidget(buildPager());
    // The table's callbacks pass the request on to the view model and change nothing in the table.
    // What it shows next comes from setState() in refresh().
    m_table = new StockTableCard({.onToggleSelect = [this](const StockRow &r, bool on) { m_vm->toggleSelect(r, on); },
                                  .onSort = [this](const QString &key) { m_vm->setSort(key); },
                                  .onAddSuggested = [this](const StockRow &r) { m_vm->addSuggested(r); },
                                  .onAddToTarget = [this](const StockRow &r) { m_vm->addToTarget(r); },
                                  .onClearFilters = [this] { m_vm->clearFilters(); },
                                  .onRetry = [this] { tesmor::fireAndForget(m_vm->refreshAll(), "stock retry"); }});
    // The height is fixed because the table is one item of a scrolled column: a page with few rows
    // takes as much room as a full one, and the content below the pager does not jump.
    m_table->setFixedHeight(1518);
    m_column->addWidget(m_table);
    m_scroll->setWidget(content);
    m_selection = new SelectionStickyBar(
        {.onAddSuggested = [this] { m_vm->addSelectedToDraftMode(DraftQtyMode::suggested); },
         .onAddToTarget = [this] { m_vm->addSelectedToDraftMode(DraftQtyMode::toTarget); },
         .onClearSelection = [this] { m_vm->clearSelection(); }},
        m_overview);

    // ---- "Narudžba"
    m_orders = new StockOrdersTab({.clearDraft = [this] { m_vm->clearDraft(); },
                                   .removeLine = [this](const QString &sku) { m_vm->removeDraftLine(sku); },
                                   .updateQty = [this](const QString &sku, qint64 q) { m_vm->updateDraftQty(sku, q); },
                                   .submit = [this] { tesmor::fireAndForget(m_vm->submitDraft(), "stock submit"); }},
                                  prefs);

    // Installed only now because the filter leads to placeSelectionBar(), which uses m_scroll and
    // m_selection without a null check.
    m_overview->installEventFilter(this);
    // The pages are made without a parent and pass to the stacked widget when they are added. The
    // order of adding sets their indexes, 0 for "Pregled" and 1 for "Narudžba", and must match the
    // order of the tabs in m_tabBar and the index that the show-draft handler passes.
    m_tabs = new QStackedWidget;
    m_tabs->addWidget(m_overview);
    m_tabs->addWidget(m_orders);
    // Created on the stacked widget and not on one page, so a running export stays visible after a
    // change of tab.
    m_exportLayer = NeuUploadOverlay::create(m_tabs);

    // These first tap handlers last until refresh() replaces them at the end of the constructor,
    // so a change of what the buttons do has to be made there as well.
    m_exportAction = new NeuIconAction(QStringLiteral("download"), QStringLiteral("Export u XLSX"),
                                       [this] { tesmor::fireAndForget(m_vm->exportToExcel(), "stock export"); });
    m_refreshAction = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"),
                                        [this] { tesmor::fireAndForget(m_vm->refreshAll(), "stock refresh"); });
    m_tabBar = new TesmorNeuTabBar({.tabs = {{QStringLiteral("Pregled"), QStringLiteral("table_chart")},
                                             {QStringLiteral("Narudžba"), QStringLiteral("shopping_cart")}},
                                    .currentIndex = 0,
                                    .stripHeight = 48,
                                    .onSelected = [this](int i) { setCurrentTab(i); }});
    auto *appBar = new TesmorNeuAppBar({.title = QStringLiteral("Pregled zaliha"),
                                        .icon = QStringLiteral("inventory"),
                                        .actions = {m_exportAction, m_refreshAction},
                                        .bottom = m_tabBar});
    auto *shell = new TesmorScreenShell({.appBar = appBar, .body = m_tabs});
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    // Called after m_tabs and m_tabBar exist, so that both take over the initial tab. The bar was
    // made with index 0 and would otherwise mark "Pregled" while the draft is shown.
    setCurrentTab(initialTab);
    // Connected only when the widgets exist, because refresh() uses them unchecked, and before
    // bootstrap(), so that the first change of the load is not missed.
    connect(m_vm, &SafeChangeNotifier::changed, this, [this] { refresh(); });
    // The signal reports changes only. This call draws the state the view model starts with.
    refresh();
    if (startLoading)
        tesmor::fireAndForget(m_vm->bootstrap(), "stock overview start");
}

// The view model is a child of the screen and is deleted later, by the base class destructor. It
// is disposed here, while the screen's own members are still intact.
StockOverviewScreen::~StockOverviewScreen() { m_vm->dispose(); }

int StockOverviewScreen::currentTab() const { return m_tabs->currentIndex(); }

// Out-of-range input is brought to the nearest tab: -3 gives 0 and 7 gives 1. A third page would
// need a higher upper bound here.
void StockOverviewScreen::setCurrentTab(int index)
{
    index = std::clamp(index, 0, 1);
    m_tabs->setCurrentIndex(index);
    // Keeps the bar in step when the change comes from code, such as the show-draft handler, and
    // not from a tap. The check covers a call made before the bar is built.
    if (m_tabBar)
        m_tabBar->setCurrentIndex(index);
}

QWidget *StockOverviewScreen::buildHeaderCard()
{
    auto *inner = new QWidget;
    m_headerRow = new QBoxLayout(QBoxLayout::LeftToRight, inner);
    m_headerRow->setContentsMargins(0, 0, 0, 0);
    m_headerRow->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(new DsText(QStringLiteral("Prijedlozi narudžbi"), 18, 700, onSurface(240, 225)));
    // Starts empty, like the pills below: refresh() writes the texts, and hides this line until
    // there are KPIs.
    m_needLine = new DsText(QString(), 13.5, 500, onSurface(185, 165));
    texts->addWidget(m_needLine);
    auto *pills = new DsWrap(8, 8);
    m_rollupPill = new NeuPill(QString(), QStringLiteral("bolt"), fixedColor(QColor(0xBDBDBD)));
    m_supplierPill = new NeuPill(QString(), QStringLiteral("local_shipping"), fixedColor(QColor(0xB388FF)));
    pills->addWidget(m_rollupPill);
    pills->addWidget(m_supplierPill);
    texts->addWidget(pills);
    // The stretch of 1 gives the spare width to the texts. m_headerRow is kept as a member because
    // resizeEvent() turns its direction when the screen gets narrow.
    m_headerRow->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // Made without an action. refresh() sets what a press does, and takes it away from this button
    // during a load.
    m_refreshButton = new TesmorPrimaryButton({.label = QStringLiteral("Osvježi zalihe"),
                                               .icon = QStringLiteral("refresh"),
                                               .color = QColor(0x64B5F6),
                                               .variant = TesmorButtonVariant::tonal});
    m_forceButton = new TesmorPrimaryButton({.label = QStringLiteral("Osvježi izračun"),
                                             .icon = QStringLiteral("calculate"),
                                             .color = QColor(0xFFB74D),
                                             .variant = TesmorButtonVariant::tonal});
    buttons->addWidget(m_refreshButton);
    buttons->addWidget(m_forceButton);
    m_headerRow->addLayout(buttons);
    m_headerCard = new NeuCard(inner);
    return m_headerCard;
}

// Builds the strip once and leaves it hidden. refresh() shows it when the view model has an error
// and hides it when there is none.
QWidget *StockOverviewScreen::buildErrorStrip()
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DsIcon(QStringLiteral("error_outline"), 22,
                              [](const QWidget *w) { return tesmor::ui::scheme(w).error; }),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new DsText(QStringLiteral("Greška"), 14, 700, onSurface(235, 222)));
    m_errorText = new DsText(QString(), 13, 400, onSurface(190, 170));
    // A long server message is held to four lines so that it cannot push the figures far down the
    // page.
    m_errorText->setMaxLines(4);
    texts->addWidget(m_errorText);
    row->addLayout(texts, 1);
    row->addWidget(loadAgainAction([this] { tesmor::fireAndForget(m_vm->refreshAll(), "stock again"); }), 0,
                   Qt::AlignVCenter);
    // Closing clears the error in the view model and does not hide the strip directly. Hiding it
    // here would not last, since the next refresh() would show it again for as long as the error
    // was set.
    row->addWidget(new TesmorPrimaryButton({.label = QStringLiteral("Zatvori"),
                                            .onPressed = [this] { m_vm->clearError(); },
                                            .icon = QStringLiteral("close"),
                                            .color = QColor(0xFF5252),
                                            .variant = TesmorButtonVariant::glass}),
                   0, Qt::AlignVCenter);
    m_errorBox = new NeuCard(inner, NeuCard::Params{.glowColor = QColor(0xFF5252), .glowStrength = 0.5});
    m_errorBox->hide();
    return m_errorBox;
}

QWidget *StockOverviewScreen::buildPager()
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    m_pagerTitle = new DsText(QString(), 14, 700, onSurface(235, 222));
    m_pagerSubtitle = new DsText(QString(), 12.5, 500, onSurface(170, 150));
    texts->addWidget(m_pagerTitle);
    texts->addWidget(m_pagerSubtitle);
    row->addLayout(texts, 1);
    // The chevrons start with an empty handler. refresh() gives them one when there is a page to
    // go to in that direction.
    m_prev = new NeuIconAction(QStringLiteral("chevron_left"), QStringLiteral("Prethodna stranica"), {}, 38);
    m_next = new NeuIconAction(QStringLiteral("chevron_right"), QStringLiteral("Sljedeća stranica"), {}, 38);
    // The current page stands between the chevrons.
    m_pageNumber = new DsText(QString(), 14, 700, onSurface(235, 222));
    m_pageNumber->setAlignment(Qt::AlignCenter);
    m_pageNumber->setMinimumWidth(28);
    row->addWidget(m_prev);
    row->addWidget(m_pageNumber);
    row->addWidget(m_next);
    m_pager = new NeuCard(inner, NeuCard::Params{.padding = QMargins(16, 10, 16, 10)});
    return m_pager;
}

// These getters return the text the labels hold, not the view model's values, so they show what
// the last refresh() wrote.
QString StockOverviewScreen::rollupPillText() const { return m_rollupPill->text(); }
QString StockOverviewScreen::needLineText() const { return m_needLine->text(); }
QString StockOverviewScreen::pagerTitle() const { return m_pagerTitle->text(); }
QString StockOverviewScreen::pagerSubtitle() const { return m_pagerSubtitle->text(); }
QString StockOverviewScreen::pagerPageNumber() const { return m_pageNumber->text(); }

// Pushes the whole state into the widgets on every change, without comparing it with what they
// show. It can therefore run at any time after construction and any number of times in a row.
void StockOverviewScreen::refresh()
{
    StockOverviewVM &vm = *m_vm;
    const bool loading = vm.loading();
    // The overlay keeps the cancel callback and may still hold it when the view model is gone, so
    // the callback goes through a QPointer and does nothing once that is null.
    QPointer<StockOverviewVM> model(m_vm);
    showExportProgress(m_exportLayer, vm.exportProgress(), [model] {
        if (model)
            model->cancelExport();
    });
    // During a load an empty function replaces the action, so a second export or refresh cannot be
    // started from here. The empty value is spelled out as std::function because the lambda in the
    // other branch converts to that type.
    m_exportAction->setOnTap(loading ? std::function<void()>()
                                     : [this] { tesmor::fireAndForget(m_vm->exportToExcel(), "stock export"); });
    m_refreshAction->setOnTap(loading ? std::function<void()>()
                                      : [this] { tesmor::fireAndForget(m_vm->refreshAll(), "stock refresh"); });
    m_refreshButton->setOnPressed(loading ? std::function<void()>()
                                          : [this] { tesmor::fireAndForget(m_vm->refreshAll(), "stock refresh"); });
    // Unlike the three actions above, this one keeps its handler during a load.
    m_forceButton->setOnPressed([this] { tesmor::fireAndForget(m_vm->forceRollup(), "stock force rollup"); });

    const auto &k = vm.kpis();
    // A missing count becomes 0 so that the text below can be built in every case. The line is
    // hidden when there are no KPIs, so that 0 is not shown as a result.
    const qint64 toOrder = vm.toOrderCount().value_or(0);
    // No count of what was never loaded.
    m_needLine->setVisible(k.has_value());
    // Croatian changes the verb with the count: 1 takes "treba", 2 takes "trebaju" and 5 takes
    // "treba" again. That is why three forms are passed although two of them are equal.
    m_needLine->setText(tesmor::articlesHr(toOrder) +
                        tesmor::countWordsHr(toOrder, QStringLiteral(" treba"), QStringLiteral(" trebaju"),
                                             QStringLiteral(" treba")) +
                        QStringLiteral(" dopunu • Procjena: ") +
                        stock_format::money(k ? k->needTotalValue : 0.0));
    ColorFn pillColor;
    // There is no default case, so a new tone needs a case of its own; without one pillColor stays
    // empty. The error and ok colours are looked up from the widget's scheme when asked for, while
    // the other two are fixed.
    switch (vm.rollupPillTone()) {
    case StockOverviewVM::PillTone::none:
        pillColor = fixedColor(QColor(0xBDBDBD));
        break;
    case StockOverviewVM::PillTone::error:
        pillColor = [](const QWidget *w) { return tesmor::ui::scheme(w).error; };
        break;
    case StockOverviewVM::PillTone::running:
        pillColor = fixedColor(QColor(0xFFB74D));
        break;
    case StockOverviewVM::PillTone::ok:
        pillColor = [](const QWidget *w) { return tesmor::ui::scheme(w).secondary; };
        break;
    }
    m_rollupPill->set(vm.rollupPillText(), QStringLiteral("bolt"), pillColor);
    const QString supplier = vm.supplierPillText();
    m_supplierPill->set(supplier, QStringLiteral("local_shipping"), fixedColor(QColor(0xB388FF)));
    // Without a supplier text the pill is hidden, because it would otherwise stand there as a bare
    // icon.
    m_supplierPill->setVisible(!supplier.isEmpty());

    m_kpiStrip->setVisible(k.has_value());
    m_needCards->setVisible(k.has_value());
    // The KPIs are dereferenced only when present. Both widgets are hidden otherwise, so the older
    // figures left in them are not seen.
    if (k) {
        m_kpiStrip->setKpis(*k);
        m_needCards->setKpis(*k);
    }
    m_filters->refresh();
    m_banner->setState(vm.rollup(), vm.rollupHidden(), vm.rollupStartRemaining(), loading);
    m_errorBox->setVisible(vm.error().has_value());
    m_errorText->setText(vm.error().value_or(QString()));

    // One copy of the rows serves both the pager's visibility and the table, so the two agree on
    // whether the page is empty.
    const QList<StockRow> rows = vm.rows();
    m_pager->setVisible(!rows.isEmpty());
    m_pagerTitle->setText(vm.pagerTitle());
    m_pageNumber->setText(tesmor::formatIntHr(vm.page()));
    m_pagerSubtitle->setText(vm.pagerSubtitle());
    m_prev->setOnTap(vm.canPrev() ? [this] { tesmor::fireAndForget(m_vm->prevPage(), "stock page"); }
                                  : std::function<void()>());
    m_next->setOnTap(vm.canNext() ? [this] { tesmor::fireAndForget(m_vm->nextPage(), "stock page"); }
                                  : std::function<void()>());
    QPointer<StockOverviewVM> vmRef(m_vm);
    // The table gets a lookup by SKU and not a copy of the selection. It answers false once the
    // view model is gone, because the table may outlive it while the screen is being destroyed.
    m_table->setState(rows, loading, vm.sortBy(), vm.sortAsc(),
                      [vmRef](const QString &sku) { return vmRef && vmRef->isSelected(sku); }, vm.hasAnyFilter(),
                      vm.listLoadError());

    // The counts come before placeSelectionBar() below, which sets the bar's geometry and brings
    // it to the front.
    m_selection->setState(vm.selectedCount(), vm.selectedWithSuggestion(), vm.selectedWithoutSuggestion(), loading);
    // The floating bar covers no row: the column's bottom inset grows under it.
    m_column->setContentsMargins(16, 12, 16, vm.selectedCount() > 0 ? (m_overview->width() >= 980 ? 92 : 152) : 12);
    placeSelectionBar();

    // The current draft is handed over on each refresh. An edited quantity thus goes from the tab
    // through updateQty to the view model and comes back to the tab here.
    m_orders->setDraft(vm.draft(), vm.draftStatus());
}

void StockOverviewScreen::placeSelectionBar()
{
    // Narrower than 980 px the bar's buttons wrap under its counts.
    const int h = m_overview->width() >= 980 ? 96 : 156;
    // The scroll area fills the page and the bar lies on its lower edge. On a page 1000 wide and
    // 700 high the bar is 96 high and starts at y = 604; at a width of 900 it is 156 high and
    // starts at 544.
    m_scroll->setGeometry(m_overview->rect());
    m_selection->setGeometry(0, m_overview->height() - h, m_overview->width(), h);
    // The bar and the scroll area are siblings that overlap, so the bar has to be on top to be
    // seen and clicked.
    m_selection->raise();
}

void StockOverviewScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // From 860 px the header's buttons stand right of its text.
    m_headerRow->setDirection(width() >= 860 + 64 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    placeSelectionBar();
}

bool StockOverviewScreen::eventFilter(QObject *o, QEvent *e)
{
    // The stacked widget sizes the page, so the page's own resize event is the sure sign that its
    // new width and height can be read.
    if (o == m_overview && e->type() == QEvent::Resize)
        placeSelectionBar();
    // The event is passed on and not consumed, so the page still handles its own resize.
    return QWidget::eventFilter(o, e);
}

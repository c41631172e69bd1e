/*
 * Builds the filter card and keeps it in step with the view model. The constructor creates the
 * widgets and ends with refresh, which reads the view model and rewrites chip states, dropdown
 * entries, texts and handlers. User input goes the other way, through lambdas that call the view
 * model's setters, and chips and dropdowns take up the resulting values on the next refresh. While
 * the view model is loading, refresh hands out empty handlers and disables the two text fields, so
 * it has to run both when loading starts and when it ends.
 */
#include "features/zaliha_i_narudzbe/widgets/stock_filters_panel.h"
#include "app/widgets/focus_in_view.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_filter_dropdown.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_primary_button.h"
#include "features/zaliha_i_narudzbe/utils/stock_palette.h"
#include "features/zaliha_i_narudzbe/vm/stock_overview_vm.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLineEdit>
#include <QToolButton>
#include <cmath>

namespace {

// The button is also the context object of the connection, so onClick is dropped together with it.
// The callback may use fields that are created later, as long as they exist by the first click.
QToolButton *clearButton(std::function<void()> onClick)
{
    auto *b = new QToolButton;
    b->setIcon(TesmorIcons::icon(QStringLiteral("close"), QColor(0x9E9E9E), 16));
    b->setToolTip(QStringLiteral("Očisti"));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    QObject::connect(b, &QToolButton::clicked, b, std::move(onClick));
    return b;
}

// Returns a box without a parent, for the caller to add to a layout. The box becomes the parent of
// control, so a dropdown kept in a member lives only as long as its box.
QWidget *labelledFilter(const QString &label, QWidget *control)
{
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(new DsText(label, 11.5, 600, onSurface(160, 140)));
    col->addWidget(control);
    showWholeWithFocus(box);
    return box;
}

QString coverText(const std::optional<double> &v)
{
    return v ? QString::number(std::llround(*v)) : QString();
}

} // namespace

std::optional<double> StockFiltersPanel::parseDouble(const tesmor::TypedAmount &typed)
{
    const auto v = typed.value();
    if (!v)
        return std::nullopt;
    // A negative number is raised, not rejected: -5 gives 0.0, which still counts as a set value,
    // unlike the none returned above.
    return *v < 0 ? 0.0 : *v;
}

TesmorMetricChip *StockFiltersPanel::makeChip() { return new TesmorMetricChip(TesmorMetricChipParams{}); }

// Builds a fresh parameter set on each call, so whatever is not set here falls back to the
// defaults of TesmorMetricChipParams. Nothing carries over from the chip's previous state.
void StockFiltersPanel::setChip(TesmorMetricChip *chip, const QString &label, const QString &icon, const QColor &color,
                                bool selected, std::function<void()> onTap)
{
    TesmorMetricChipParams p;
    p.label = label;
    p.icon = icon;
    p.selected = selected;
    // Loading is read from the view model at this moment. A chip refreshed during a load loses its
    // tap handler and gets it back only from a refresh after the load.
    p.onTap = m_vm.loading() ? std::function<void()>() : std::move(onTap);
    p.color = color;
    p.radius = 10;
    p.style = TesmorMetricChipStyle::subtle;
    chip->setParams(p);
}

// The view model is kept by reference and used by the handlers, so it must outlive the panel.
StockFiltersPanel::StockFiltersPanel(StockOverviewVM &vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->addWidget(new DsIcon(QStringLiteral("tune"), 20, [](const QWidget *w) { return TesmorTokens::accent(w); }));
    head->addWidget(new DsText(QStringLiteral("Filteri"), 16, 700, onSurface(235, 222)));
    head->addStretch(1);
    m_spinner = new NeuProgressIndeterminate;
    m_spinner->setFixedSize(60, 4);
    head->addWidget(m_spinner);
    col->addLayout(head);

    // Search row.
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    // The clear button is made before the field that carries it as a suffix, so the lambda goes
    // through this and reads m_search only when clicked.
    m_searchClear = clearButton([this] {
        m_search->setText(QString());
        // The empty text is handed over explicitly, so the view model gets it whether or not
        // setText fires the field's change handler. It comes before refresh, which reads the view
        // model's search text again.
        m_vm.setSearchText(QString());
        refresh();
    });
    NeuFieldParams sp;
    sp.label = QStringLiteral("Pretraži SKU ili naziv…");
    sp.icon = QStringLiteral("search");
    sp.suffix = m_searchClear;
    sp.dense = true;
    sp.showLabel = true;
    sp.onChanged = [this](const QString &t) {
        m_vm.setSearchText(t);
        // Typing shows or hides the clear button at once, without waiting for a refresh. Text made
        // only of blanks counts as empty.
        m_searchClear->setVisible(!tesmor::isBlank(t));
    };
    // Submitting has no loading check of its own; it relies on refresh having disabled the field
    // during a load.
    sp.onSubmitted = [this](const QString &) { m_vm.search(); };
    m_search = new NeuSearchField(sp);
    searchRow->addWidget(m_search, 1);
    m_searchButton = new TesmorPrimaryButton({.label = QStringLiteral("Traži"),
                                              .icon = QStringLiteral("search"),
                                              .color = QColor(0x1DE9B6),
                                              .variant = TesmorButtonVariant::tonal});
    m_reset = new TesmorPrimaryButton({.label = QStringLiteral("Reset"),
                                       .icon = QStringLiteral("filter_alt_off"),
                                       .color = QColor(0xFFB74D),
                                       .variant = TesmorButtonVariant::tonal});
    searchRow->addWidget(m_searchButton, 0, Qt::AlignBottom);
    searchRow->addWidget(m_reset, 0, Qt::AlignBottom);
    col->addLayout(searchRow);

    auto *presets = new DsWrap(8, 8);
    m_critical = makeChip();
    m_low = makeChip();
    m_out = makeChip();
    presets->addWidget(m_critical);
    presets->addWidget(m_low);
    presets->addWidget(m_out);
    col->addWidget(presets);

    auto *quick = new DsWrap(8, 8);
    m_suggested = makeChip();
    m_lowStock = makeChip();
    m_outOfStock = makeChip();
    m_toggleAdvanced = makeChip();
    for (auto *c : {m_suggested, m_lowStock, m_outOfStock, m_toggleAdvanced})
        quick->addWidget(c);
    col->addWidget(quick);

    // The dropdowns start without entries or handlers; refresh supplies both.
    m_priority = new NeuFilterDropdown(QStringLiteral("flag"));
    m_class = new NeuFilterDropdown(QStringLiteral("category"));
    m_priority->setMinimumWidth(220);
    m_class->setMinimumWidth(220);
    // The row is kept in a member because resizeEvent changes its direction.
    m_dropRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_dropRow->setSpacing(12);
    m_dropRow->addWidget(labelledFilter(QStringLiteral("Prioritet"), m_priority), 1);
    m_dropRow->addWidget(labelledFilter(QStringLiteral("Razred"), m_class), 1);
    col->addLayout(m_dropRow);

    // Advanced section.
    m_advanced = new QWidget;
    auto *adv = new QVBoxLayout(m_advanced);
    adv->setContentsMargins(0, 0, 0, 0);
    adv->setSpacing(12);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    adv->addWidget(line);
    auto *advRow = new DsWrap(10, 10);
    m_manage = makeChip();
    m_reorder = makeChip();
    m_urgent = makeChip();
    m_auto = makeChip();
    for (auto *c : {m_manage, m_reorder, m_urgent, m_auto})
        advRow->addWidget(c);
    m_supplier = new NeuFilterDropdown(QStringLiteral("local_shipping"));
    m_supplier->setMinimumWidth(320);
    m_pageSize = new NeuFilterDropdown(QStringLiteral("view_week"));
    m_pageSize->setMinimumWidth(190);
    advRow->addWidget(labelledFilter(QStringLiteral("Dobavljač"), m_supplier));
    advRow->addWidget(labelledFilter(QStringLiteral("Page size"), m_pageSize));
    adv->addWidget(advRow);
    // Works like the search clear button, but hands over none instead of an empty string, which
    // removes the limit rather than setting it to 0.
    m_maxCoverClear = clearButton([this] {
        m_maxCover->setText(QString());
        m_vm.setMaxCoverDays(std::nullopt);
    });
    NeuFieldParams cp;
    cp.label = QStringLiteral("Max pokriće (dani)");
    cp.icon = QStringLiteral("timelapse");
    cp.suffix = m_maxCoverClear;
    cp.keyboard = TesmorKeyboard::decimal;
    cp.dense = true;
    cp.showLabel = true;
    // Text that cannot be read yields none, so an unfinished entry drops the limit instead of
    // keeping the last readable value.
    cp.onChanged = [this](const QString &t) { m_vm.setMaxCoverDays(parseDouble(t)); };
    m_maxCover = new NeuSearchField(cp);
    m_maxCover->setMaximumWidth(320);
    adv->addWidget(m_maxCover);
    col->addWidget(m_advanced);

    auto *foot = new QHBoxLayout;
    foot->addWidget(new DsIcon(QStringLiteral("info_outline"), 16, onSurface(150, 130)));
    m_summary = new DsText(QString(), 12.5, 500, onSurface(170, 150));
    foot->addWidget(m_summary, 1);
    col->addLayout(foot);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new NeuCard(inner));
    // This must stay last: the pointer members have no initial values, and refresh uses widgets
    // from every section built above.
    refresh();
}

// Lists the chips row by row: presets, quick chips, then the advanced ones, which are included
// even while their section is hidden. A new chip must be added here for chip() to find it.
QList<TesmorMetricChip *> StockFiltersPanel::chips() const
{
    return {m_critical, m_low,     m_out,    m_suggested, m_lowStock, m_outOfStock,
            m_toggleAdvanced, m_manage, m_reorder, m_urgent,  m_auto};
}

// Matches the exact label currently shown and returns the first hit, or null if there is none. The
// advanced toggle therefore answers to "Napredno" or "Napredno: ON", depending on its state.
TesmorMetricChip *StockFiltersPanel::chip(const QString &label) const
{
    for (auto *c : chips())
        if (c->params().label == label)
            return c;
    return nullptr;
}

QString StockFiltersPanel::summaryText() const { return m_summary->text(); }

void StockFiltersPanel::refresh()
{
    StockOverviewVM &vm = m_vm;
    const bool loading = vm.loading();
    m_spinner->setVisible(loading);

    auto params = m_search->params();
    // The two flags are equal exactly when the field is in the wrong state: enabled during a load,
    // or disabled without one. Parameters are pushed only then, so an ordinary refresh leaves the
    // field alone.
    if (params.enabled == loading) {
        params.enabled = !loading;
        m_search->setParams(params);
    }
    // A focused field is not overwritten, so a refresh in the middle of typing cannot replace the
    // text or move the cursor.
    if (!m_search->hasFocus_() && m_search->text() != vm.searchText())
        m_search->setText(vm.searchText());
    m_searchClear->setVisible(!tesmor::isBlank(m_search->text()));
    m_searchClear->setEnabled(!loading);
    m_searchButton->setOnPressed(loading ? std::function<void()>() : [this] { m_vm.search(); });
    // The condition groups as (loading or no filter), so Reset has an action only when nothing is
    // loading and at least one filter is set.
    m_reset->setOnPressed(loading || !vm.hasAnyFilter() ? std::function<void()>() : [this] { m_vm.clearFilters(); });

    const QColor error = QColor(0xFF5252);
    // The presets are applied by key, and whether one is lit is asked of the view model, so the
    // panel does not track which was tapped last.
    setChip(m_critical, QStringLiteral("Kritično"), QStringLiteral("warning"), QColor(0xFF5252),
            vm.presetCriticalActive(), [this] { m_vm.applyPreset(QStringLiteral("critical")); });
    setChip(m_low, QStringLiteral("Nisko"), QStringLiteral("trending_down"), QColor(0xFFB74D), vm.presetLowActive(),
            [this] { m_vm.applyPreset(QStringLiteral("low")); });
    setChip(m_out, QStringLiteral("Bez zalihe"), QStringLiteral("block"), QColor(0xD50000), vm.presetOutActive(),
            [this] { m_vm.applyPreset(QStringLiteral("out")); });
    // The toggles read the current value when tapped, not the one seen by this refresh, so each
    // tap inverts what the view model holds at that time.
    setChip(m_suggested, QStringLiteral("Predloženo"), QStringLiteral("lightbulb"), TesmorTokens::accent(this),
            vm.onlySuggested(), [this] { m_vm.setOnlySuggested(!m_vm.onlySuggested()); });
    setChip(m_lowStock, QStringLiteral("Niska zaliha"), QStringLiteral("trending_down"), QColor(0xFFB74D),
            vm.onlyLowStock(), [this] { m_vm.setOnlyLowStock(!m_vm.onlyLowStock()); });
    setChip(m_outOfStock, QStringLiteral("Nema na zalihi"), QStringLiteral("remove_shopping_cart"), error,
            vm.onlyOutOfStock(), [this] { m_vm.setOnlyOutOfStock(!m_vm.onlyOutOfStock()); });
    setChip(m_toggleAdvanced, vm.showAdvanced() ? QStringLiteral("Napredno: ON") : QStringLiteral("Napredno"),
            vm.showAdvanced() ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), QColor(0xB388FF),
            vm.showAdvanced(), [this] { m_vm.toggleAdvanced(); });

    // The empty value stands for "no filter": an unset priority becomes an empty string through
    // value_or and so selects "Sve".
    QList<std::pair<QString, QString>> priorities{{QStringLiteral("Sve"), QString()}};
    for (const StockPalette::Priority &p : StockPalette::priorities())
        priorities.append({p.label, p.value});
    m_priority->setEntries(priorities, vm.priority().value_or(QString()), QStringLiteral("flag"));
    m_class->setEntries({{QStringLiteral("Sve"), QString()},
                         {QStringLiteral("A"), QStringLiteral("A")},
                         {QStringLiteral("B"), QStringLiteral("B")},
                         {QStringLiteral("C"), QStringLiteral("C")},
                         {QStringLiteral("D"), QStringLiteral("D")},
                         {QStringLiteral("E"), QStringLiteral("E")}},
                        vm.classAbc().value_or(QString()), QStringLiteral("category"));
    // The reverse of value_or above: "A" is passed on as "A", while the empty value of "Sve"
    // becomes none.
    auto optText = [](const QString &v) { return v.isEmpty() ? std::nullopt : std::optional<QString>(v); };
    m_priority->setHandler(loading ? std::function<void(const QString &)>()
                                   : [this, optText](const QString &v) { m_vm.setPriority(optText(v)); });
    m_class->setHandler(loading ? std::function<void(const QString &)>()
                                : [this, optText](const QString &v) { m_vm.setClassAbc(optText(v)); });

    // Only the visibility depends on the toggle. The controls inside are updated below either way,
    // so they are current when the section opens.
    m_advanced->setVisible(vm.showAdvanced());
    setChip(m_manage, QStringLiteral("Woo upravlja zalihom"), QStringLiteral("inventory_2"), QColor(0x64B5F6),
            vm.onlyManageStock(), [this] { m_vm.setOnlyManageStock(!m_vm.onlyManageStock()); });
    setChip(m_reorder, QStringLiteral("Za naručiti"), QStringLiteral("shopping_cart"), QColor(0xFFB74D),
            vm.onlyReorder(), [this] { m_vm.setOnlyReorder(!m_vm.onlyReorder()); });
    setChip(m_urgent, QStringLiteral("Hitno"), QStringLiteral("bolt"), error, vm.onlyUrgent(),
            [this] { m_vm.setOnlyUrgent(!m_vm.onlyUrgent()); });
    setChip(m_auto, QStringLiteral("Ima potražnju"), QStringLiteral("insights"), QColor(0x1DE9B6),
            vm.onlyAutoEnabled(), [this] { m_vm.setOnlyAutoEnabled(!m_vm.onlyAutoEnabled()); });
    // The entries are rebuilt from the view model each time. A supplier with id 42 and 7 lines is
    // listed as its name followed by " (7)", with "42" as the value.
    QList<std::pair<QString, QString>> suppliers{{QStringLiteral("Svi dobavljači"), QString()}};
    for (const KpiSupplier &s : vm.topSuppliers())
        suppliers.append({s.supplierName + QStringLiteral(" (") + QString::number(s.lines) + u')',
                          QString::number(s.supplierId)});
    m_supplier->setEntries(suppliers, vm.supplierId() ? QString::number(*vm.supplierId()) : QString(),
                           QStringLiteral("storefront"));
    m_supplier->setHandler(loading ? std::function<void(const QString &)>() : [this](const QString &v) {
        bool ok = false;
        // The empty value of "Svi dobavljači" does not parse as a number, so ok is false and the
        // supplier filter is cleared.
        const qint64 id = v.toLongLong(&ok);
        m_vm.setSupplier(ok ? std::optional<qint64>(id) : std::nullopt);
    });
    // The value is the bare number as text, so it can be matched with the current page size and
    // parsed back in the handler.
    m_pageSize->setEntries({{QStringLiteral("25 / str"), QStringLiteral("25")},
                            {QStringLiteral("50 / str"), QStringLiteral("50")},
                            {QStringLiteral("100 / str"), QStringLiteral("100")},
                            {QStringLiteral("200 / str"), QStringLiteral("200")}},
                           QString::number(vm.pageSize()), QStringLiteral("view_week"));
    m_pageSize->setHandler(loading ? std::function<void(const QString &)>() : [this](const QString &v) {
        bool ok = false;
        const int size = v.toInt(&ok);
        // A page size has no "none", so a value that does not parse hands back the current size.
        m_vm.setPageSize(ok ? size : m_vm.pageSize());
    });
    // Same test as for the search field: parameters are pushed only when the enabled flag
    // disagrees with the loading state.
    auto cover = m_maxCover->params();
    if (cover.enabled == loading) {
        cover.enabled = !loading;
        m_maxCover->setParams(cover);
    }
    // While the user types, the field keeps the text as typed.
    if (!m_maxCover->hasFocus_() && m_maxCover->text() != coverText(vm.maxCoverDays()))
        m_maxCover->setText(coverText(vm.maxCoverDays()));
    // Unlike the search clear button, this one is not shown or hidden according to the text; only
    // its enabled state is updated.
    m_maxCoverClear->setEnabled(!loading);

    m_summary->setText(vm.hasAnyFilter() ? QStringLiteral("Filteri aktivni • reset za povrat na sve stavke")
                                         : QStringLiteral("Nema aktivnih filtera"));
}

void StockFiltersPanel::resizeEvent(QResizeEvent *)
{
    // Below 720 px the two dropdowns stack: 719 gives a column, 720 a row.
    m_dropRow->setDirection(width() < 720 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

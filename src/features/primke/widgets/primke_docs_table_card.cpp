/*
 * Shows one page of receipt documents as a sortable table with a search field, a refresh button
 * and a pager, and swaps the table for a loading, error or empty page when needed. The owner
 * pushes a whole state through setState(), which feeds the model, refits the columns, picks the
 * visible page and rewires the buttons. User input travels the other way, through the callbacks in
 * the actions; the card fetches nothing itself. Sorting stays inside the model and orders just the
 * rows it was handed, so a click on a heading doesn't reach the owner.
 */
#include "features/primke/widgets/primke_docs_table_card.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_surface.h"
#include "features/primke/utils/primke_view_logic.h"
#include "features/primke/widgets/primke_ui_bits.h"
#include "utils/text_utils.h"

#include <QHBoxLayout>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// Starting widths in pixels, by column. They are also lower bounds in fitColumns(): the figure
// columns 0, 4, 5 and 6 don't go below theirs, and 240 is the least the supplier gets before the
// table scrolls sideways.
const int PrimkeDocsModel::kWidths[7] = {70, 240, 100, 90, 50, 90, 110};

namespace {
// The line breaks keep headings such as the item count on two lines, so a narrow column can hold
// them. The order must match the cases in data() and the entries of kWidths.
const char *const kDocsHeaders[7] = {"Broj\nprimke", "Dobavljač", "Mjesto", "Datum", "Broj\nstavki", "Ukupno\nkom",
                                 "Ukupna\nvrijednost"};
// Figures line up on the right: the receipt number and columns 4 to 6. The font role in data()
// repeats this test for its heavier weight, so change both together.
bool rightAligned(int c) { return c == 0 || c >= 4; }
} // namespace

// Takes a new page of rows while keeping the chosen column and direction, so a reload doesn't lose
// the user's sorting. m_rows stays in the order received and m_shown is the sorted copy that the
// view reads.
void PrimkeDocsModel::setRows(std::vector<PrimkaDocRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_shown = primke::sortedDocs(m_rows, m_column, m_ascending);
    endResetModel();
}

// A click on the current column flips its direction; another column starts ascending. For example,
// clicking 3, 3, 5 from a different column gives 3 ascending, 3 descending, then 5 ascending.
void PrimkeDocsModel::setSort(int column)
{
    if (m_column == column)
        m_ascending = !m_ascending;
    else {
        m_column = column;
        m_ascending = true;
    }
    resort();
}

void PrimkeDocsModel::resort()
{
    beginResetModel();
    m_shown = primke::sortedDocs(m_rows, m_column, m_ascending);
    endResetModel();
    // The arrow is part of the heading's text, so both the old and the new sort column need
    // repainting; announcing all seven covers them.
    emit headerDataChanged(Qt::Horizontal, 0, 6);
}

// A valid parent means a cell, and cells have no children in this flat table, hence 0 here and in
// columnCount().
int PrimkeDocsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_shown.size()); }
int PrimkeDocsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 7; }

QVariant PrimkeDocsModel::data(const QModelIndex &index, int role) const
{
    // Rows count into the sorted copy, so the bound is m_shown and not m_rows.
    if (!index.isValid() || index.row() >= int(m_shown.size()))
        return {};
    const PrimkaDocRow &r = m_shown[size_t(index.row())];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (c) {
        case 0: return QString::number(r.docNo);
        case 1: return r.supplier;
        case 2: return r.mjesto.value_or(QStringLiteral("-"));
        case 3: return primke::hrDate(r.docDate);
        case 4: return primke::hrInt(r.stavki);
        case 5: return tesmor::formatQtyHr(r.ukupnoKom);
        case 6: return primke::hrEur(r.vrijednost);
        }
        return {};
    case Qt::TextAlignmentRole:
        return int((rightAligned(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::FontRole:
        return TesmorMaterialTheme::font(13, c == 0 || c >= 4 ? 600 : 400);
    case Qt::ForegroundRole:
        // The colour is asked for on each request and not stored with the row, so it follows
        // whatever the callback returns at that moment. Without a callback the view uses its
        // default colour.
        if (m_colours)
            return m_colours(c);
        return {};
    case Qt::ToolTipRole:
        // The supplier is the column that gives up width and gets elided, so its full name is
        // offered as a tooltip.
        return c == 1 ? QVariant(r.supplier) : QVariant();
    }
    return {};
}

QVariant PrimkeDocsModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section > 6)
        return {};
    if (role == Qt::DisplayRole) {
        // The headings hold letters outside ASCII, so they are decoded as UTF-8. The sorted one
        // gets its direction appended, as in "Datum ↑".
        QString label = QString::fromUtf8(kDocsHeaders[section]);
        if (m_column == section)
            label += m_ascending ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
        return label;
    }
    if (role == Qt::TextAlignmentRole)
        return int((rightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    if (role == Qt::FontRole)
        return TesmorMaterialTheme::font(12, 600);
    return {};
}

// ---------------------------------------------------------------- card

// A shown card that is destroyed hides its table in QWidget's own
// destructor, after this part is gone; the header's geometry signal then
// would reach fitColumns() on a dead card.
PrimkeDocsTableCard::~PrimkeDocsTableCard()
{
    m_table->horizontalHeader()->disconnect(this);
}

// Builds the widgets once; later changes go through setState(). The clear button is made before
// the search field because the field takes it as its suffix, and its handler reads m_search only
// when tapped.
PrimkeDocsTableCard::PrimkeDocsTableCard(Actions actions, double tableHeight, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("PrimkeDocsTableCard"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);

    auto *title = new QHBoxLayout;
    title->addWidget(new DsText(QStringLiteral("Sve primke"), 16, 600,
                                [](const QWidget *w) { return primke_ui::textColor(w); }),
                     1);
    m_refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi primke"), m_actions.onRefresh, 38);
    m_refresh->setObjectName(QStringLiteral("docsRefresh"));
    title->addWidget(m_refresh);
    v->addLayout(title);

    auto *clear = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Obriši pretragu"), [this] {
        // Emptying the field can already report the change through the signals connected below,
        // and the call after it reports once more. onSearchChanged must therefore accept the same
        // text several times in a row.
        m_search->setText(QString());
        if (m_actions.onSearchChanged)
            m_actions.onSearchChanged(QString());
        syncClear();
    }, 28);
    m_clear = clear;
    NeuFieldParams fp;
    fp.label = QStringLiteral("Pretraži primke");
    fp.icon = QStringLiteral("search");
    fp.suffix = clear;
    m_search = new NeuSearchField(fp);
    m_search->setObjectName(QStringLiteral("docsSearch"));
    // Every change, a move of the cursor too, reaches the screen.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &t) {
        syncClear();
        if (m_actions.onSearchChanged)
            m_actions.onSearchChanged(t);
    });
    // Typing one letter changes the text and moves the cursor, so the owner usually hears the same
    // text twice.
    connect(m_search->lineEdit(), &QLineEdit::cursorPositionChanged, this, [this] {
        if (m_actions.onSearchChanged)
            m_actions.onSearchChanged(m_search->text());
    });
    v->addWidget(m_search);

    auto *areaHost = new QWidget;
    m_area = new QStackedLayout(areaHost);
    m_loadingPage = new primke_ui::LoadingPill(QStringLiteral("Učitavam primke..."));
    m_errorPage = new ListLoadFailure([this] {
        if (m_actions.onRefresh)
            m_actions.onRefresh();
    });
    m_emptyPage = new QWidget;
    auto *emv = new QVBoxLayout(m_emptyPage);
    auto *empty = new DsText(QStringLiteral("Nema primki za prikaz."), 13.5, 500,
                             [](const QWidget *w) { return primke_ui::textColor(w, true); });
    empty->setAlignment(Qt::AlignCenter);
    emv->addWidget(empty, 0, Qt::AlignCenter);

    m_model = new PrimkeDocsModel(this);
    // The colours are resolved against this card at call time. The model is the card's child, so
    // the captured pointer doesn't outlive its use.
    m_model->setColours([this](int c) {
        switch (c) {
        case 2:
        case 3: return primke_ui::textColor(this, true);
        case 4: return TesmorTokens::iconBrandOrangeStrong(this);
        case 5: return TesmorTokens::base(this);
        case 6: return TesmorTokens::shift1(this);
        default: return primke_ui::textColor(this);
        }
    });
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("docsTable"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(38);
    m_table->horizontalHeader()->setFixedHeight(44);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    for (int c = 0; c < 7; ++c)
        m_table->setColumnWidth(c, PrimkeDocsModel::kWidths[c]);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setMinimumSectionSize(40);
    m_table->setMinimumWidth(200);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setMouseTracking(true);
    m_table->setCursor(Qt::PointingHandCursor);
    // With both bars permanently on, the viewport's width doesn't depend on the number of rows or
    // on the column widths. fitColumns() compares against that width, and a bar coming and going
    // could make it switch back and forth.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setStyleSheet(QStringLiteral(
        "QTableView { background: transparent; border: none; }"
        "QTableView::item { padding: 0 8px; border-bottom: 1px solid rgba(127,127,127,40); }"
        "QTableView::item:hover { background: rgba(127,127,127,28); }"
        "QHeaderView::section { background: transparent; border: none; padding: 0 8px;"
        " border-bottom: 1px solid rgba(127,127,127,70); }"));
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { m_model->setSort(c); });
    // The clicked row is a position in the sorted list, so the document is taken from shown(); the
    // order of the state's docs may differ.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (i.isValid() && m_actions.onOpen && i.row() < int(m_model->shown().size()))
            m_actions.onOpen(m_model->shown()[size_t(i.row())]);
    });
    // The columns follow the frame's width both ways: the supplier takes
    // what the others leave, and only a frame narrower than every column's
    // least width scrolls sideways.
    connect(m_table->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { fitColumns(); });
    m_area->addWidget(m_loadingPage);
    m_area->addWidget(m_errorPage);
    m_area->addWidget(m_table);
    m_area->addWidget(m_emptyPage);
    auto *frame = TesmorNeuPlus::frame(areaHost, this, QMargins(8, 8, 8, 8), NeuState::inset, 14);
    frame->setFixedHeight(int(tableHeight));
    v->addWidget(frame);

    m_pager = new QWidget;
    auto *ph = new QHBoxLayout(m_pager);
    ph->setContentsMargins(0, 0, 0, 0);
    m_pagerText = new DsText(QString(), 13, 500, [](const QWidget *w) { return primke_ui::textColor(w, true); });
    ph->addWidget(m_pagerText, 1);
    // Both pager buttons start without a handler; setState() gives them one only when there is a
    // page to go to.
    m_prev = new NeuIconAction(QStringLiteral("chevron_left"), QStringLiteral("Prethodna"), {}, 38);
    m_prev->setObjectName(QStringLiteral("docsPrevious"));
    ph->addWidget(m_prev);
    m_pill = new DsText(QString(), 13, 600, [](const QWidget *w) { return primke_ui::textColor(w); });
    m_pill->setAlignment(Qt::AlignCenter);
    ph->addWidget(TesmorNeuPlus::frame(m_pill, this, QMargins(14, 6, 14, 6), NeuState::raised, 18));
    m_next = new NeuIconAction(QStringLiteral("chevron_right"), QStringLiteral("Sljedeća"), {}, 38);
    m_next->setObjectName(QStringLiteral("docsNext"));
    ph->addWidget(m_next);
    v->addWidget(m_pager);
    syncClear();
    // Brings the area, buttons and pager in line with a default state, so the card is consistent
    // before the owner sends the first one.
    setState({});
}

// Runs after new rows, on a resize and on the header's geometry signal. Its own resizing can raise
// that signal again, so sizes and mode are touched only when they differ, which lets the calls
// settle.
void PrimkeDocsTableCard::fitColumns()
{
    QHeaderView *head = m_table->horizontalHeader();
    // The figures (the receipt number, the counts and the value) are shown
    // whole: each column as wide as its widest shown figure or its heading,
    // whichever is wider; the supplier gives way.
    // A figure's width is rounded up: the view cuts a text wider than its
    // room by a part of a pixel.
    const QFontMetricsF numbers(TesmorMaterialTheme::font(13, 600));
    for (int c : {0, 4, 5, 6}) {
        int width = std::max(PrimkeDocsModel::kWidths[c], head->sectionSizeHint(c));
        // The extra 22 pixels are the style sheet's padding of 8 on each side plus 6 spare. A
        // value 100.3 wide becomes 101 + 22 = 123, which beats the 110 of the last column.
        for (int row = 0; row < m_model->rowCount(); ++row)
            width = std::max(width, int(std::ceil(numbers.horizontalAdvance(m_model->index(row, c).data().toString()))) + 2 * 8 + 6);
        if (head->sectionSize(c) != width)
            head->resizeSection(c, width);
    }
    int others = 0;
    for (int c = 0; c < 7; ++c)
        if (c != 1)
            others += head->sectionSize(c);
    // At the starting widths the other columns take 510. A viewport of 800 leaves 290, so the
    // supplier stretches; one of 700 leaves 190, so the supplier is held at 240 and the table
    // scrolls by 50.
    const bool stretch = m_table->viewport()->width() - others >= PrimkeDocsModel::kWidths[1];
    const auto mode = stretch ? QHeaderView::Stretch : QHeaderView::Interactive;
    // The fixed width is set only on the switch out of stretching, so a width the user has dragged
    // since then survives later calls.
    if (head->sectionResizeMode(1) != mode) {
        head->setSectionResizeMode(1, mode);
        if (!stretch)
            head->resizeSection(1, PrimkeDocsModel::kWidths[1]);
    }
}

void PrimkeDocsTableCard::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    fitColumns();
}

// Trimmed text decides, so a field holding only spaces shows no clear button.
void PrimkeDocsTableCard::syncClear() { m_clear->setVisible(!tesmor::trim(m_search->text()).isEmpty()); }

QWidget *PrimkeDocsTableCard::previousButton() const { return m_prev; }
QWidget *PrimkeDocsTableCard::nextButton() const { return m_next; }
QWidget *PrimkeDocsTableCard::refreshButton() const { return m_refresh; }

// isHidden() reflects the pager's own flag and not whether it is on screen, so the text is
// available even while the card itself isn't shown.
QString PrimkeDocsTableCard::pagerText() const { return m_pager->isHidden() ? QString() : m_pagerText->text(); }
QString PrimkeDocsTableCard::pillText() const { return m_pill->text(); }

QString PrimkeDocsTableCard::areaShows() const
{
    QWidget *w = m_area->currentWidget();
    return w == m_loadingPage ? QStringLiteral("loading")
           : w == m_errorPage ? QStringLiteral("error")
           : w == m_table     ? QStringLiteral("rows")
                              : QStringLiteral("empty");
}

// Applies a full snapshot, not a difference. The rows must reach the model before fitColumns(),
// which measures the cells through it.
void PrimkeDocsTableCard::setState(const State &s)
{
    m_state = s;
    m_model->setRows(s.docs);
    fitColumns();
    m_errorPage->setText(s.error.value_or(QString()));
    m_area->setCurrentWidget(listPage<QWidget *>(listShows(s.loading, s.error, s.docs.empty()), m_loadingPage,
                                                 m_errorPage, m_emptyPage, m_table));
    // While loading, refresh and both pager buttons get an empty handler, so a tap can't start a
    // second request from here. The real handlers return with the next state that isn't loading.
    m_refresh->setOnTap(s.loading ? std::function<void()>() : m_actions.onRefresh);
    m_prev->setOnTap(!s.loading && s.hasPrevious ? m_actions.onPrevious : std::function<void()>());
    m_next->setOnTap(!s.loading && s.hasNext ? m_actions.onNext : std::function<void()>());
    m_pager->setVisible(s.total > 0);
    m_pagerText->setText(primke::docsPagerText(s.page, qint64(s.docs.size()), s.total));
    // The page count is raised to at least 1, so page 1 of an empty result reads "1 / 1" and not
    // "1 / 0".
    m_pill->setText(QStringLiteral("%1 / %2").arg(s.page).arg(std::max<qint64>(s.pageCount, 1)));
}

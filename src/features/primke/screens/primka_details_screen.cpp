/*
 * Shows one goods receipt: a bar, a header with supplier, date and totals, and a searchable table
 * of lines whose click copies the SKU. The constructor builds the widgets once, then the view
 * model drives everything: its changed signal calls sync(), which picks one of four pages and
 * refills it. Search text goes the other way, from the field to the view model, and the filtered
 * lines come back through sync() into LinesModel. The table therefore holds its own copy of what
 * is visible, not the whole document.
 */
#include "features/primke/screens/primka_details_screen.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "features/primke/utils/primke_view_logic.h"
#include "features/primke/vm/primke_details_vms.h"
#include "features/primke/widgets/primke_ui_bits.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QAbstractTableModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Both arrays run in column order, and the same order is repeated in the switch of data() and in
// its tests on the column number. Moving or adding a column means changing all of them together
// with the 7 in columnCount() and in the width loop.
const int kWidths[7] = {120, 520, 70, 90, 120, 120, 130};
const char *const kHeaders[7] = {"SKU", "Naziv", "JMJ", "Kol", "Nabavna", "MPC", "Vrijednost"};
} // namespace

// The visible lines; rows at even positions carry a faint accent stripe.
class PrimkaDetailsScreen::LinesModel : public QAbstractTableModel
{
public:
    // The owner is also the Qt parent, so it outlives the model, and the pointer kept for theme
    // lookups stays valid while the model is in use.
    explicit LinesModel(QWidget *owner) : QAbstractTableModel(owner), m_owner(owner) {}
    void setLines(std::vector<PrimkaLineDetails> lines)
    {
        // The whole model is reset because a new search can change any row; the swap has to stay
        // between the two calls so that the view drops its old indexes.
        beginResetModel();
        m_lines = std::move(lines);
        endResetModel();
    }
    const std::vector<PrimkaLineDetails> &lines() const { return m_lines; }
    // A flat table has no children, so Qt expects 0 rows and columns under a valid parent.
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(m_lines.size()); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 7; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        // The row is not checked against the list, so callers have to pass a valid index of this
        // model.
        const PrimkaLineDetails &l = m_lines[size_t(i.row())];
        const int c = i.column();
        if (role == Qt::DisplayRole) {
            switch (c) {
            case 0: return l.sku;
            case 1: return l.naziv.value_or(QStringLiteral("-"));
            case 2: return l.jmj.value_or(QStringLiteral("-"));
            case 3: return tesmor::formatQtyHr(l.kolicina);
            case 4: return primke::hrEur(l.nabavna);
            case 5: return primke::hrEur(l.mpc);
            case 6: return primke::hrEur(l.value());
            }
        }
        // Columns 3 to 6 hold numbers and are right-aligned; headerData() uses the same limit so
        // that headings sit over their values.
        if (role == Qt::TextAlignmentRole)
            return int((c >= 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (role == Qt::FontRole)
            return TesmorMaterialTheme::font(13, c == 0 ? 600 : 400);
        // Colours are worked out on each call from the owner widget, so nothing stored here needs
        // refreshing when the theme changes.
        if (role == Qt::ForegroundRole) {
            if (c == 2)
                return primke_ui::textColor(m_owner, true);
            if (c == 6) {
                QColor a = TesmorTokens::accent(m_owner);
                a.setAlpha(TesmorTokens::isDark(m_owner) ? 235 : 220);
                return a;
            }
            return primke_ui::textColor(m_owner);
        }
        if (role == Qt::BackgroundRole && i.row() % 2 == 0) {
            QColor a = TesmorTokens::accent(m_owner);
            // Alpha runs from 0 to 255, so the stripe covers about 4% in dark mode and 3% in light
            // mode.
            a.setAlpha(TesmorTokens::isDark(m_owner) ? 10 : 8);
            return a;
        }
        return {};
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromLatin1(kHeaders[s]);
        if (role == Qt::TextAlignmentRole)
            return int((s >= 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (role == Qt::ForegroundRole)
            return primke_ui::textColor(m_owner, true);
        return {};
    }

private:
    QWidget *m_owner;
    std::vector<PrimkaLineDetails> m_lines;
};

PrimkaDetailsScreen::PrimkaDetailsScreen(PrimkeApi &api, qint64 docNo, QString docDate, qint64 supplierId,
                                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PrimkaDetailsScreen"));
    // Created with this screen as its parent, so Qt deletes it; the destructor only has to dispose
    // of it.
    m_vm = new PrimkaDetailsVM(api, docNo, std::move(docDate), supplierId, this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 12);
    root->setSpacing(12);
    // An empty host keeps the place at the top, so sync() can replace the bar without touching the
    // rest of the layout. m_headerHost and m_errorHost serve the same purpose.
    m_barHost = new QWidget;
    new QVBoxLayout(m_barHost);
    m_barHost->layout()->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_barHost);

    auto *pagesHost = new QWidget;
    m_pages = new QStackedLayout(pagesHost);
    root->addWidget(pagesHost, 1);
    m_loading = new primke_ui::LoadingPill(QStringLiteral("Učitavam primku…"));
    m_errorHost = new QWidget;
    new QVBoxLayout(m_errorHost);
    m_missing = primke_ui::section(new DsText(QStringLiteral("Primka nije pronađena ili je obrisana."), 14, 500, primke_ui::bodyText()));

    m_document = new QWidget;
    auto *dv = new QVBoxLayout(m_document);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(12);
    m_headerHost = new QWidget;
    new QVBoxLayout(m_headerHost);
    m_headerHost->layout()->setContentsMargins(0, 0, 0, 0);
    dv->addWidget(m_headerHost);

    auto *clear = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Obriši pretragu"), {}, 28);
    NeuFieldParams fp;
    fp.label = QStringLiteral("Pretraži stavke (SKU / naziv / JMJ)");
    fp.icon = QStringLiteral("search");
    fp.dense = true;
    fp.suffix = clear;
    m_search = new NeuSearchField(fp);
    m_search->setObjectName(QStringLiteral("linesSearch"));
    // Callbacks below may run after the screen is gone, for example from a late event, so they
    // hold this guarded pointer and test it before use. sync() does the same.
    QPointer<PrimkaDetailsScreen> self(this);
    clear->setOnTap([self] {
        // The comma keeps both calls under the one test. The view model is cleared directly
        // because QLineEdit emits textChanged only when its text really changes.
        if (self)
            self->m_search->setText(QString()), self->m_vm->setSearch(QString());
    });
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [self](const QString &t) {
        if (self)
            self->m_vm->setSearch(t);
    });
    dv->addWidget(primke_ui::section(m_search));

    m_tableHost = new QWidget;
    auto *tv = new QVBoxLayout(m_tableHost);
    tv->setContentsMargins(0, 0, 0, 0);
    m_shownRow = new QWidget;
    auto *sr = new QHBoxLayout(m_shownRow);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->addWidget(new DsText(QStringLiteral("Stavke"), 14, 600, primke_ui::bodyText()));
    m_shown = new DsText(QString(), 12.5, 500, primke_ui::mutedText());
    sr->addWidget(m_shown);
    sr->addStretch(1);
    sr->addWidget(new DsIcon(QStringLiteral("info_outline"), 16, primke_ui::mutedText()));
    sr->addWidget(new DsText(QStringLiteral("Klik na red kopira SKU"), 12, 400, primke_ui::mutedText()));
    tv->addWidget(m_shownRow);
    m_model = new LinesModel(this);
    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("linesTable"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(36);
    for (int c = 0; c < 7; ++c)
        m_table->setColumnWidth(c, kWidths[c]);
    // Clicks still arrive through clicked, so copying a SKU needs no selection.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setCursor(Qt::PointingHandCursor);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Sorting is not offered, which keeps table rows in the same order as the model's lines.
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->setStyleSheet(QStringLiteral(
        "QTableView { background: transparent; border: none; }"
        "QTableView::item { padding: 0 8px; }"
        "QTableView::item:hover { background: rgba(127,127,127,28); }"
        "QHeaderView::section { background: transparent; border: none; padding: 0 8px;"
        " border-bottom: 1px solid rgba(127,127,127,70); }"));
    connect(m_table, &QTableView::clicked, this, [self](const QModelIndex &i) {
        // Looks the row up in the model's own lines, which are what the user sees; the same row
        // number in the full document could be another article while a search is active.
        if (self && i.isValid())
            self->copySku(self->m_model->lines()[size_t(i.row())].sku);
    });
    tv->addWidget(m_table, 1);
    m_noLines = new DsText(QString(), 14, 500, primke_ui::mutedText());
    m_noLines->setAlignment(Qt::AlignCenter);
    tv->addWidget(m_noLines, 1);
    dv->addWidget(primke_ui::section(m_tableHost), 1);

    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_errorHost);
    m_pages->addWidget(m_missing);
    m_pages->addWidget(m_document);
    // Connected before loading starts, so that no change is missed. The first sync() builds the
    // bar and picks the opening page, and it needs every widget above to exist already.
    connect(m_vm, &SafeChangeNotifier::changed, this, &PrimkaDetailsScreen::sync);
    sync();
    tesmor::fireAndForget(m_vm->load(), "primka details: load");
}

// dispose() has to run here, while the view model still exists: as a child object it is deleted
// later, by the base class destructor.
PrimkaDetailsScreen::~PrimkaDetailsScreen() { m_vm->dispose(); }

// isHidden() asks for the row's own state, so the text is also given while the screen itself is
// not on display.
QString PrimkaDetailsScreen::shownText() const { return m_shownRow->isHidden() ? QString() : m_shown->text(); }
QString PrimkaDetailsScreen::titleText() const { return m_title; }

// Names the current page by comparing pointers; anything that is not one of the first three pages
// counts as the document.
QString PrimkaDetailsScreen::bodyShows() const
{
    QWidget *w = m_pages->currentWidget();
    return w == m_loading ? QStringLiteral("loading")
           : w == m_errorHost ? QStringLiteral("error")
           : w == m_missing   ? QStringLiteral("missing")
                              : QStringLiteral("document");
}

// Brings all widgets in line with the view model and may be called at any time. The order of the
// tests decides what is shown: loading hides everything else, an error hides a document that may
// still be held, and a missing header leads to the "not found" page.
void PrimkaDetailsScreen::sync()
{
    QPointer<PrimkaDetailsScreen> self(this);
    const QString title = m_vm->title();
    // Rebuilds the bar only if there is none, the title changed, or the refresh button is out of
    // date. The button should be enabled exactly when nothing is loading, so equal values mean it
    // is stale: enabled (true) while loading (true) rebuilds, disabled (false) while loading
    // (true) does not. Testing m_bar first protects the later access.
    if (!m_bar || title != m_title || m_bar->params().actions.value(0)->isEnabled() == m_vm->loading()) {
        m_title = title;
        clearLayout(m_barHost->layout());
        auto *refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"),
                                          m_vm->loading() ? std::function<void()>() : [self] {
                                              if (self)
                                                  tesmor::fireAndForget(self->m_vm->load(), "primka details: refresh");
                                          },
                                          40);
        refresh->setEnabled(!m_vm->loading());
        TesmorNeuAppBar::Params ap;
        ap.title = title;
        ap.icon = QStringLiteral("receipt_long");
        ap.actions = {refresh};
        ap.helpKey = QStringLiteral("Detalji primke");
        ap.showBack = true;
        ap.onBack = [self] {
            if (self)
                if (PageStack *stack = PageStack::of(self))
                    tesmor::fireAndForget(stack->pop(), "primka details: back");
        };
        m_bar = new TesmorNeuAppBar(ap);
        m_barHost->layout()->addWidget(m_bar);
    }

    if (m_vm->loading()) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    if (m_vm->error()) {
        // Cleared first, or each further change during the same error would add another section
        // and stretch.
        clearLayout(m_errorHost->layout());
        m_errorHost->layout()->addWidget(primke_ui::errorSection(*m_vm->error(), [self] {
            if (self)
                tesmor::fireAndForget(self->m_vm->load(), "primka details: retry");
        }));
        // The cast is needed because QLayout has no addStretch; the constructor gave this host a
        // QVBoxLayout.
        static_cast<QVBoxLayout *>(m_errorHost->layout())->addStretch(1);
        m_pages->setCurrentWidget(m_errorHost);
        return;
    }
    const auto &d = m_vm->details();
    if (!d || !d->doc) {
        m_pages->setCurrentWidget(m_missing);
        return;
    }
    // Header section.
    clearLayout(m_headerHost->layout());
    auto *head = new QWidget;
    auto *h = new QHBoxLayout(head);
    h->setContentsMargins(0, 0, 0, 0);
    auto *left = new QVBoxLayout;
    auto *supplier = new DsText(d->doc->supplier, 16, 600, primke_ui::bodyText());
    supplier->setMaxLines(2);
    left->addWidget(supplier);
    QString line = QStringLiteral("Datum: ") + primke::hrDate(d->doc->docDate);
    // An absent place and an empty one are treated alike; either way the separator is left out
    // too.
    if (!d->doc->mjesto.value_or(QString()).isEmpty())
        line += QStringLiteral(" • ") + *d->doc->mjesto;
    auto *dateLine = new DsText(line, 13, 400, primke_ui::mutedText());
    dateLine->setObjectName(QStringLiteral("dateLine"));
    left->addWidget(dateLine);
    h->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    auto *count = new QHBoxLayout;
    count->addStretch(1);
    count->addWidget(new DsIcon(QStringLiteral("list"), 16, [](const QWidget *w) { return TesmorTokens::accent(w); }));
    // Counts all lines of the document, whatever the search; the number of matching lines is shown
    // above the table.
    auto *countText = new DsText(QStringLiteral("Stavki: ") + tesmor::formatQtyHr(double(d->lines.size())), 13, 600,
                                 [](const QWidget *w) { return TesmorTokens::accent(w); });
    countText->setObjectName(QStringLiteral("countBadge"));
    count->addWidget(countText);
    right->addLayout(count);
    auto *value = new QHBoxLayout;
    value->addStretch(1);
    value->addWidget(new DsIcon(QStringLiteral("euro"), 16, [](const QWidget *w) { return TesmorTokens::shift1(w); }));
    auto *valueText = new DsText(primke::hrEur(m_vm->totalValue()), 13, 600,
                                 [](const QWidget *w) { return TesmorTokens::shift1(w); });
    valueText->setObjectName(QStringLiteral("valueBadge"));
    value->addWidget(valueText);
    right->addLayout(value);
    h->addLayout(right);
    m_headerHost->layout()->addWidget(primke_ui::section(head, TesmorTokens::accent(this), 0.25));

    const auto visible = m_vm->visibleLines();
    // The model receives its own copy, because the list is still needed below for its size.
    m_model->setLines(visible);
    // Trimmed for display only: a search of nothing but blanks hides the clear button.
    const QString q = tesmor::trim(m_vm->search());
    m_search->params().suffix->setVisible(!q.isEmpty());
    const bool any = !visible.empty();
    // The table with its caption row and the "no lines" text exclude each other, so exactly one of
    // them fills the space.
    m_shownRow->setVisible(any);
    m_table->setVisible(any);
    m_noLines->setVisible(!any);
    m_shown->setText(primke::shownText(qint64(visible.size()), qint64(d->lines.size())));
    // Tells an empty document from a search without hits: with 12 lines and the search "abc"
    // matching none, the text is "Nema rezultata za "abc".".
    m_noLines->setText(d->lines.empty() ? QStringLiteral("Nema stavki.")
                                        : QStringLiteral("Nema rezultata za \"") + q + QStringLiteral("\"."));
    m_pages->setCurrentWidget(m_document);
}

void PrimkaDetailsScreen::copySku(const QString &sku)
{
    // A blank SKU leaves the clipboard as it was and shows no message. Otherwise the text is
    // copied untrimmed, exactly as the line holds it.
    if (tesmor::trim(sku).isEmpty())
        return;
    QGuiApplication::clipboard()->setText(sku);
    showNeuSnackBar(this, QStringLiteral("SKU kopiran: ") + sku, NeuSnackType::success, 900);
}

/*
 * Builds the page for one supplier's articles once, in the constructor, and from then on redraws
 * it from the view model's state. Each `changed` signal runs sync, which picks one of three
 * stacked pages (loading, error, list) and refills the list and pager from scratch. Input goes the
 * other way: the search field, the arrows, refresh and retry only call SupplierSkusVM, and the
 * result comes back through its next signal. A tap on a tile stays local and copies the SKU.
 */
#include "features/primke/screens/supplier_primke_details_screen.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "features/primke/utils/primke_view_logic.h"
#include "features/primke/vm/primke_details_vms.h"
#include "features/primke/widgets/primke_ui_bits.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// A tile at an even position carries a faint accent stripe over its face.
class StripedTile : public NeuTapSurface
{
public:
    explicit StripedTile(bool striped) : m_striped(striped) {}
    bool striped() const { return m_striped; }

protected:
    // The base class paints first, so the tint lies over the tile's face; child widgets are
    // painted after their parent, so the texts stay untinted.
    void paintEvent(QPaintEvent *e) override
    {
        NeuTapSurface::paintEvent(e);
        if (!m_striped)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor a = TesmorTokens::accent(this);
        // Alpha runs from 0 to 255, so 10 and 8 cover the face by about 4 % and 3 %.
        a.setAlpha(TesmorTokens::isDark(this) ? 10 : 8);
        p.setPen(Qt::NoPen);
        p.setBrush(a);
        p.drawRoundedRect(faceRect(), 14, 14);
    }

private:
    bool m_striped;
};
} // namespace

// The view model is a child of the screen and keeps `api` by reference, so the API object must
// outlive the screen.
SupplierPrimkeDetailsScreen::SupplierPrimkeDetailsScreen(PrimkeApi &api, qint64 supplierId, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SupplierPrimkeDetailsScreen"));
    m_vm = new SupplierSkusVM(api, supplierId, this);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 8, 12, 12);
    root->setSpacing(12);
    // sync replaces the bar inside this host, so the bar's place in the root layout stays fixed.
    m_barHost = new QWidget;
    new QVBoxLayout(m_barHost);
    m_barHost->layout()->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_barHost);
    auto *pagesHost = new QWidget;
    m_pages = new QStackedLayout(pagesHost);
    root->addWidget(pagesHost, 1);
    m_loading = new primke_ui::LoadingPill(QStringLiteral("Učitavam dobavljača…"));
    m_errorHost = new QWidget;
    new QVBoxLayout(m_errorHost);

    m_content = new QWidget;
    auto *cv = new QVBoxLayout(m_content);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(12);
    // The closures below are kept by other objects and check this pointer before touching a
    // member; it turns null once the screen is destroyed.
    QPointer<SupplierPrimkeDetailsScreen> self(this);
    auto *searchBox = new QWidget;
    auto *sv = new QVBoxLayout(searchBox);
    sv->setContentsMargins(0, 0, 0, 0);
    auto *clear = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Obriši pretragu"), [self] {
        if (!self)
            return;
        // Emptying the field already reaches onSearchChanged through textChanged, but that only
        // starts the wait; clearSearch goes to page 1 and loads at once.
        self->m_search->setText(QString());
        self->m_vm->clearSearch();
    }, 28);
    NeuFieldParams fp;
    fp.label = QStringLiteral("Pretraži SKU ili naziv…");
    fp.icon = QStringLiteral("search");
    fp.dense = true;
    fp.suffix = clear;
    m_search = new NeuSearchField(fp);
    m_search->setObjectName(QStringLiteral("skuSearch"));
    // The clear action shows only for text that is not blank: two spaces keep it hidden, although
    // the view model still gets the change.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [self](const QString &t) {
        if (self)
            self->m_vm->onSearchChanged(t), self->m_search->params().suffix->setVisible(!tesmor::trim(t).isEmpty());
    });
    // A cursor move counts as activity too: it restarts the 300 ms wait with the current text, and
    // the load that follows starts from page 1.
    connect(m_search->lineEdit(), &QLineEdit::cursorPositionChanged, this, [self] {
        if (self)
            self->m_vm->onSearchChanged(self->m_search->text());
    });
    // The field starts empty and textChanged has not fired yet, so the action has to be hidden by
    // hand.
    clear->hide();
    sv->addWidget(m_search);
    m_count = new DsText(QString(), 12.5, 500, primke_ui::mutedText());
    sv->addWidget(m_count);
    cv->addWidget(primke_ui::section(searchBox, TesmorTokens::accent(this), 0.18));

    auto *listBox = new QWidget;
    m_list = new QVBoxLayout(listBox);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(4);
    auto *scroll = new QScrollArea;
    scroll->setWidget(listBox);
    // Lets the list box take the viewport's width, so the tiles stretch with the window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    cv->addWidget(primke_ui::section(scroll), 1);

    m_pager = new QWidget;
    auto *ph = new QHBoxLayout(m_pager);
    ph->addStretch(1);
    // Both arrows start without an action; sync gives them one to suit the page shown.
    m_prev = new NeuIconAction(QStringLiteral("chevron_left"), QStringLiteral("Prethodna"), {}, 38);
    m_prev->setObjectName(QStringLiteral("skuPrevious"));
    ph->addWidget(m_prev);
    m_pageText = new DsText(QString(), 14, 600, primke_ui::bodyText());
    ph->addWidget(m_pageText);
    m_next = new NeuIconAction(QStringLiteral("chevron_right"), QStringLiteral("Sljedeća"), {}, 38);
    m_next->setObjectName(QStringLiteral("skuNext"));
    ph->addWidget(m_next);
    ph->addStretch(1);
    cv->addWidget(primke_ui::section(m_pager, std::nullopt, 1.0, true));

    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_errorHost);
    m_pages->addWidget(m_content);
    // Connected before the load starts, so that none of its notifications is missed.
    connect(m_vm, &SafeChangeNotifier::changed, this, &SupplierPrimkeDetailsScreen::sync);
    // Draws the first state by hand: loading() is true until a load has settled, so this shows the
    // loading page.
    sync();
    tesmor::fireAndForget(m_vm->load(), "supplier skus: load");
}

// The view model is deleted later, with the other children; dispose stops its search timer now, so
// no delayed search starts while the screen is torn down.
SupplierPrimkeDetailsScreen::~SupplierPrimkeDetailsScreen() { m_vm->dispose(); }

QWidget *SupplierPrimkeDetailsScreen::nextButton() const { return m_next; }
QWidget *SupplierPrimkeDetailsScreen::previousButton() const { return m_prev; }

QString SupplierPrimkeDetailsScreen::countText() const { return m_count->text(); }

// Any page other than the loading or the error one is reported as the list.
QString SupplierPrimkeDetailsScreen::bodyShows() const
{
    QWidget *w = m_pages->currentWidget();
    return w == m_loading ? QStringLiteral("loading") : w == m_errorHost ? QStringLiteral("error") : QStringLiteral("list");
}

// The bar comes first, then an early return for loading or for an error, so only a settled state
// without an error reaches the list. Loading is checked before the error, so a retry shows the
// loading page even if the last error is still set.
void SupplierPrimkeDetailsScreen::sync()
{
    QPointer<SupplierPrimkeDetailsScreen> self(this);
    const QString title = m_vm->title();
    // The bar is rebuilt only when there is none yet, the title changes or the loading flag flips.
    // The flag matters because the refresh action has no handler while a load runs.
    if (!m_bar || title != m_title || m_barLoading != m_vm->loading()) {
        m_title = title;
        m_barLoading = m_vm->loading();
        clearLayout(m_barHost->layout());
        auto *refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"),
                                          m_vm->loading() ? std::function<void()>() : [self] {
                                              if (self)
                                                  tesmor::fireAndForget(self->m_vm->load(), "supplier skus: refresh");
                                          },
                                          40);
        TesmorNeuAppBar::Params ap;
        ap.title = title;
        ap.icon = QStringLiteral("local_shipping");
        ap.actions = {refresh};
        ap.helpKey = QStringLiteral("Detalji dobavljača");
        ap.showBack = true;
        // The page stack is looked up at the moment of the tap; outside a stack the back action
        // does nothing.
        ap.onBack = [self] {
            if (self)
                if (PageStack *stack = PageStack::of(self))
                    tesmor::fireAndForget(stack->pop(), "supplier details: back");
        };
        m_bar = new TesmorNeuAppBar(ap);
        m_barHost->layout()->addWidget(m_bar);
    }
    if (m_vm->loading()) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    if (m_vm->error()) {
        // Emptied first, or each further notification with an error would add another section
        // below the last.
        clearLayout(m_errorHost->layout());
        m_errorHost->layout()->addWidget(primke_ui::errorSection(*m_vm->error(), [self] {
            if (self)
                tesmor::fireAndForget(self->m_vm->load(), "supplier skus: retry");
        }));
        // layout() returns a plain QLayout, which has no addStretch; the cast holds because the
        // constructor gave this host a QVBoxLayout.
        static_cast<QVBoxLayout *>(m_errorHost->layout())->addStretch(1);
        m_pages->setCurrentWidget(m_errorHost);
        return;
    }
    m_count->setText(m_vm->countText());
    clearLayout(m_list);
    // m_tiles holds plain pointers to the tiles of this list, so it is emptied in the same step as
    // the layout.
    m_tiles.clear();
    const auto &answer = m_vm->answer();
    if (!answer || answer->items.empty()) {
        auto *none = new DsText(QStringLiteral("Nema podataka."), 14, 500, primke_ui::mutedText());
        none->setAlignment(Qt::AlignCenter);
        m_list->addWidget(none);
    } else {
        int i = 0;
        for (const SupplierSkuRow &r : answer->items) {
            // Lines go between tiles, never above the first: three rows get two lines.
            if (i > 0) {
                auto *line = new QFrame;
                line->setFrameShape(QFrame::HLine);
                QColor c = TesmorTokens::stroke(this);
                c.setAlpha(TesmorTokens::isDark(this) ? 70 : 55);
                line->setStyleSheet(QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb)));
                m_list->addWidget(line);
            }
            auto *box = new QWidget;
            auto *h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            auto *left = new QVBoxLayout;
            left->setSpacing(2);
            left->addWidget(new DsText(r.sku, 14, 600, primke_ui::bodyText()));
            QStringList lines;
            // An absent or blank name adds no line at all, and the last date below follows the
            // same rule, so tiles can differ in height.
            if (!tesmor::trim(r.naziv.value_or(QString())).isEmpty())
                lines << tesmor::trim(*r.naziv);
            lines << QStringLiteral("Primki: ") + tesmor::formatQtyHr(double(r.primki)) + QStringLiteral(" • Kom: ") +
                         tesmor::formatQtyHr(r.ukupnoKom);
            lines << QStringLiteral("Vrijednost: ") + primke::hrEur(r.ukupnaVrijednost);
            if (!tesmor::trim(r.lastDate.value_or(QString())).isEmpty())
                lines << QStringLiteral("Zadnje: ") + primke::hrDate(tesmor::trim(*r.lastDate));
            // One text per line: each keeps its own height in the row's
            // layout, which does not ask a text for its height at a width.
            for (const QString &l : lines) {
                auto *detail = new DsText(l, 12.5, 400, primke_ui::mutedText());
                detail->setMaxLines(1);
                left->addWidget(detail);
            }
            h->addLayout(left, 1);
            h->addWidget(new DsText(primke::hrEur(r.avgNabavna), 14, 600, [](const QWidget *w) {
                QColor a = TesmorTokens::accent(w);
                a.setAlpha(TesmorTokens::isDark(w) ? 235 : 220);
                return a;
            }));
            // `i` counts rows, not widgets, so the separators do not shift the pattern: rows 0, 2
            // and 4 are striped.
            auto *tile = new StripedTile(i % 2 == 0);
            tile->setObjectName(QStringLiteral("skuTile"));
            tile->setPadding(QMargins(12, 10, 12, 10));
            tile->setChild(box);
            tile->setShadowExtent(8);
            tile->setStateStyle([](const NeuTapSurface *t) {
                return TesmorNeuPlus::style(t, t->hovered() ? NeuState::raised : NeuState::flat, 14);
            });
            // The closure keeps its own copy, because `r` refers to a row of the view model's
            // answer, which the next load replaces.
            const QString sku = r.sku;
            tile->setOnTap([self, sku] {
                if (self)
                    self->copySku(sku);
            });
            m_list->addWidget(tile);
            m_tiles << tile;
            ++i;
        }
    }
    // Takes up the spare height, so a short list stays at the top.
    m_list->addStretch(1);
    // Reaches the frame around the pager by going two parents up, which depends on how
    // primke_ui::section nests the widget it is given. If that nesting changes, this line hides or
    // shows the wrong widget.
    m_pager->parentWidget()->parentWidget()->setVisible(m_vm->showPager());
    m_pager->setVisible(m_vm->showPager());
    m_pageText->setText(tesmor::formatIntHr(m_vm->page()));
    // On page 1 the arrow gets an empty function; the view model checks the range again before it
    // moves.
    m_prev->setOnTap(m_vm->hasPrevious() ? std::function<void()>([self] { if (self) self->m_vm->previousPage(); })
                                         : std::function<void()>());
    m_next->setOnTap(m_vm->hasNext() ? std::function<void()>([self] { if (self) self->m_vm->nextPage(); })
                                     : std::function<void()>());
    m_pages->setCurrentWidget(m_content);
}

void SupplierPrimkeDetailsScreen::copySku(const QString &sku)
{
    // A blank SKU leaves the clipboard as it was and shows no message.
    const QString trimmed = tesmor::trim(sku);
    if (trimmed.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(trimmed);
    showNeuSnackBar(this, QStringLiteral("SKU kopiran: ") + trimmed, NeuSnackType::success, 900);
}

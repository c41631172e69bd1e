/*
 * Lays out a page of cards around one view model and keeps the page in step with it. The
 * constructor builds the layout, connects the model's changed signal to sync(), calls sync() for
 * the first picture and then starts loadAll(). After that the model notifies, and sync() reads its
 * state and sets the visible page, error strip, actions, unit pill and tiles. The trend, summary
 * and lines cards are handed the model itself, so sync() does not touch them. Tap callbacks that
 * need the screen hold a QPointer and test it first.
 */
#include "features/sales/screens/product_details_screen.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_pill.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/tesmor_soft_background.h"
#include "utils/hr_format.h"
#include "features/sales/vm/product_details_vm.h"
#include "features/sales/widgets/product_lines_table.h"
#include "features/sales/widgets/product_summary_card.h"
#include "features/sales/widgets/product_trend_card.h"
#include "utils/coro_utils.h"

#include <QClipboard>
#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Also the gap that scrollToLines() leaves between the app bar and the lines card, so a change
// here moves that target too.
constexpr int kCardGap = 12;
constexpr int kMaxContentWidth = 1400;
constexpr QRgb kAmber = 0xFFFFB020;

// The list's column: as wide as the window up to a readable width, centred.
class ProductDetailsColumn : public QWidget
{
public:
    // The layout takes the inner widget over, which makes this column its parent and owner.
    explicit ProductDetailsColumn(QWidget *inner, QWidget *parent = nullptr) : QWidget(parent), m_inner(inner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        // Stretch 0 on both sides against 1 in the middle gives the inner widget all the width
        // until it reaches its maximum; only then do the sides share what is left. At 1600 px the
        // inner widget gets 1400 and each side 100.
        row->addStretch(0);
        row->addWidget(inner, 1);
        row->addStretch(0);
        inner->setMaximumWidth(kMaxContentWidth);
    }

private:
    QWidget *m_inner;
};
} // namespace

// The model is made in the initialiser list, because the cards built below take it as an argument.
// It is a child of this screen. The sku, name and jmj are moved into it, so the body must ask m_vm
// for them and not read the parameters again.
ProductDetailsScreen::ProductDetailsScreen(SalesApi &api, QString sku, std::optional<QString> name,
                                           std::optional<QString> jmj, tesmor::DateRange range, QWidget *parent)
    : QWidget(parent), m_vm(new ProductDetailsVM(api, std::move(sku), std::move(name), std::move(jmj), range, this)),
      m_scrollAnim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("ProductDetailsScreen"));
    // Turns null once the screen is destroyed, so callbacks kept by widgets can find out whether
    // its members may still be used.
    QPointer<ProductDetailsScreen> self(this);

    // ---- the list of cards
    auto *column = new QWidget;
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto *col = new QVBoxLayout(column);
    col->setSpacing(kCardGap);

    // Error strip: icon, text, close.
    {
        auto *row = new QWidget;
        auto *lay = new QHBoxLayout(row);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(10);
        lay->addWidget(new DsIcon(QStringLiteral("error_outline"), 22,
                                  [](const QWidget *w) { return TesmorTokens::iconDanger(w); }),
                       0, Qt::AlignTop);
        m_errorLabel = new DsText(QString(), 13.5, 600, onSurface(230, 220));
        m_errorLabel->setMaxLines(6);
        m_errorLabel->setObjectName(QStringLiteral("ProductErrorText"));
        lay->addWidget(m_errorLabel, 1);
        // Closing clears the error in the model instead of hiding the strip, because sync()
        // decides the strip's visibility from vm.error() and would show it again.
        auto *close = new NeuSoftButton({.icon = QStringLiteral("close"), .iconSize = 18,
                                         .padding = QMargins(6, 6, 6, 6), .corner = 10, .tooltip = QStringLiteral("Zatvori"),
                                         .onPressed = [self] {
                                             if (self)
                                                 self->m_vm->clearError();
                                         }});
        close->setObjectName(QStringLiteral("ProductErrorClose"));
        m_errorClose = close;
        lay->addWidget(close, 0, Qt::AlignTop);
        m_errorStrip = dsCard(row, nullptr, 12);
        m_errorStrip->setObjectName(QStringLiteral("ProductErrorStrip"));
        col->addWidget(m_errorStrip);
    }

    // Header card: tile, title, actions, pills.
    {
        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        auto *top = new QHBoxLayout;
        top->setSpacing(12);
        top->addWidget(dsIconTile(QStringLiteral("inventory_2"), 42, 22, tesmor::ui::secondary, [](const QWidget *w) {
            return dsStyle(w, 2.6, 0.85, 0.18, 12, neuBase(w), TesmorTokens::tint(w, tesmor::ui::secondary(w), 90, 70));
        }));
        auto *title = new DsText(m_vm->title(), 17, 700, onSurface(240, 230));
        title->setObjectName(QStringLiteral("ProductTitle"));
        // An ignored width hint lets the row squeeze the title, so a long article name takes only
        // the space left over and cannot push the actions out of the card.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        top->addWidget(title, 1);
        m_copy = new NeuIconAction(QStringLiteral("content_copy"), QStringLiteral("Kopiraj SKU"), [self] {
            if (self)
                self->copySku();
        }, 36);
        m_toLines = new NeuIconAction(QStringLiteral("list"), QStringLiteral("Na linije"), [self] {
            if (self)
                self->scrollToLines();
        }, 36);
        // Made without a tap: sync() gives it one that fits the loading state, for the first time
        // before this constructor ends.
        m_refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"), {}, 36);
        for (NeuIconAction *a : {m_copy, m_toLines, m_refresh})
            top->addWidget(a, 0, Qt::AlignVCenter);
        v->addLayout(top);
        auto *pills = new DsWrap(8, 8);
        const ColorFn accent = [](const QWidget *w) { return TesmorTokens::shift1(w); };
        // The order counts, as sync() rewrites the pill at index 1 with the unit, which is why
        // that one starts without text. The SKU and the period are fixed for the life of the
        // screen and are set only here.
        m_pills << new NeuPill(QStringLiteral("SKU: ") + m_vm->sku(), QStringLiteral("tag"), accent)
                << new NeuPill(QString(), QStringLiteral("straighten"), accent)
                << new NeuPill(QStringLiteral("Period: ") + m_vm->periodText(), QStringLiteral("date_range"),
                               [](const QWidget *) { return QColor::fromRgba(kAmber); });
        for (NeuPill *p : m_pills)
            pills->addWidget(p);
        v->addWidget(pills);
        col->addWidget(dsCard(body, nullptr, 12));
    }

    m_kpis = new TesmorKpiWrap;
    m_kpis->setObjectName(QStringLiteral("ProductKpis"));
    // The tiles share the column's width (not the window's) and grow to fill it.
    m_column = column;
    // eventFilter() reads m_kpis and the column's layout on a resize, so both have to exist before
    // the filter can see one.
    column->installEventFilter(this);
    col->addWidget(m_kpis);
    m_trend = new ProductTrendCard(m_vm);
    col->addWidget(m_trend);
    m_summary = new ProductSummaryCard(m_vm);
    col->addWidget(m_summary);
    m_lines = new ProductLinesTable(m_vm);
    col->addWidget(m_lines);
    col->addSpacing(40 - kCardGap);
    // Takes the spare height when the cards are shorter than the view; without it the layout would
    // share that height out among them.
    col->addStretch(1);

    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("ProductDetailsList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so nothing is lost by switching the horizontal bar
    // off, and a window resize reaches the column and through it the tiles.
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_list->setWidget(new ProductDetailsColumn(column));
    // setWidget makes the content fill its background; the soft background shows instead.
    m_list->widget()->setAutoFillBackground(false);

    // ---- while loading: a spinner alone
    auto *spinnerPage = new QWidget;
    auto *sp = new QVBoxLayout(spinnerPage);
    m_spinner = new DsSpinner(40, 3.5);
    sp->addStretch(1);
    sp->addWidget(m_spinner, 0, Qt::AlignCenter);
    sp->addStretch(1);

    auto *bodyHost = new QWidget;
    m_pages = new QStackedLayout(bodyHost);
    // The spinner must be index 0 and the list index 1, since sync() chooses between them by
    // number.
    m_pages->addWidget(spinnerPage);
    m_pages->addWidget(m_list);

    m_appBar = new TesmorNeuAppBar({.title = m_vm->title(),
                                    .icon = QStringLiteral("inventory_2"),
                                    .helpKey = QStringLiteral("Detalji artikla"),
                                    .showBack = true,
                                    .onBack = [self] {
                                        if (!self)
                                            return;
                                        // The stack is looked up at the tap, because the screen is
                                        // not on one yet while it is being constructed. With no
                                        // stack found, the tap does nothing.
                                        if (PageStack *stack = PageStack::of(self))
                                            tesmor::fireAndForget(stack->pop(), "article details: back");
                                    }});
    // The body runs behind the app bar: the list starts below it and scrolls under it.
    const int barH = m_appBar->preferredHeight();
    // Both pages get the bar's height as their top margin, so the spinner is centred in the part
    // below the bar as well. With a bar of 64 px the first card starts at 78.
    col->setContentsMargins(16, barH + 14, 16, 0);
    sp->setContentsMargins(0, barH, 0, 0);
    auto *shell = new TesmorScreenShell({.appBar = m_appBar, .body = bodyHost, .extendBodyBehindAppBar = true});
    auto *bg = new TesmorSoftBackground(shell);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bg);

    m_scrollAnim->setDuration(350);
    m_scrollAnim->setEasingCurve(QEasingCurve::OutCubic);
    // The scroll bar limits each value to its present range, so a list that gets shorter during
    // the animation just stops at its end.
    connect(m_scrollAnim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_list->verticalScrollBar()->setValue(v.toInt()); });

    // Connected before the load starts, so that a change loadAll() reports right away is not
    // missed. The direct sync() call in between gives the page a valid state without waiting for a
    // signal.
    connect(m_vm, &SafeChangeNotifier::changed, this, &ProductDetailsScreen::sync);
    sync();
    tesmor::fireAndForget(m_vm->loadAll(), "article details: load");
}

// The model is a child of this screen and is deleted only later, by the base class destructor, so
// it is still alive here and can be told to stop notifying.
ProductDetailsScreen::~ProductDetailsScreen()
{
    // Answers that arrive after the page went notify nobody.
    m_vm->dispose();
}

QString ProductDetailsScreen::sku() const { return m_vm->sku(); }

// Read from the label, so it tells what the last sync() put there and not what the model holds at
// this moment.
QString ProductDetailsScreen::errorText() const { return m_errorLabel->text(); }

// The queued call runs from the event loop, after this palette event has been dealt with, and is
// dropped if the screen is destroyed before then. The tile colours are part of the key in sync(),
// so new colours rebuild the tiles even when the figures are the same.
void ProductDetailsScreen::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // The tiles take their colours when they are set: a theme switch sets them again.
    if (e->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(this, &ProductDetailsScreen::sync, Qt::QueuedConnection);
}

// Tells the tiles how much width they really have: the column's width less its side margins and
// less the tiles' shadow on both sides. With a column of 1000, margins of 16 and a shadow margin
// of 8 that is 1000 - 32 - 16 = 952.
bool ProductDetailsScreen::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_column && e->type() == QEvent::Resize) {
        TesmorKpiWrapOptions opt = m_kpis->options();
        const QMargins m = m_column->layout()->contentsMargins();
        const double w = m_column->width() - m.left() - m.right() - 2 * TesmorKpiTileView::shadowMargin();
        // New options can lay the column out again and bring another resize. Ignoring a difference
        // of half a pixel or less keeps that from going round in circles; a width not set yet goes
        // through.
        if (!opt.maxWidth || std::abs(*opt.maxWidth - w) > 0.5) {
            opt.maxWidth = w;
            opt.maxTileWidth = 520;
            m_kpis->setOptions(opt);
        }
    }
    // The event is passed on, so the column still handles its own resize.
    return QWidget::eventFilter(o, e);
}

// Brings the widgets in line with the model. It may run any number of times, because it reads
// everything afresh and remembers only the key of the tiles last set. It is called by the
// constructor, by the changed signal and after a palette change.
void ProductDetailsScreen::sync()
{
    const ProductDetailsVM &vm = *m_vm;
    // While loading, the whole list is hidden, the error strip and the header card included.
    m_pages->setCurrentIndex(vm.loading() ? 0 : 1);

    m_errorStrip->setVisible(vm.error().has_value());
    // With no error the label is emptied too, so errorText() does not go on returning an old
    // message.
    m_errorLabel->setText(vm.error().value_or(QString()));

    QPointer<ProductDetailsScreen> self(this);
    // While a load runs the action holds an empty function, so a second load cannot be started
    // from it.
    m_refresh->setOnTap(vm.loading() ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->loadAll(), "article details: refresh");
    }));
    // There is something to scroll to only when the model has lines, so until then this action has
    // no tap either.
    m_toLines->setOnTap(vm.lines() ? std::function<void()>([self] {
        if (self)
            self->scrollToLines();
    })
                                   : std::function<void()>());
    m_pills[1]->set(QStringLiteral("JMJ: ") + vm.unit(), QStringLiteral("straighten"),
                    [](const QWidget *w) { return TesmorTokens::shift1(w); });

    QList<TesmorKpiItem> items;
    // Statistics give four fixed tiles and up to four more: two when some lines have no cost, and
    // one for each average that is there. The row therefore holds between four and eight tiles.
    if (const auto &s = vm.stats()) {
        items << TesmorKpiItem{.title = QStringLiteral("Ukupno prodano"),
                               .value = tesmor::formatQtyHr(s->totalQty) + QLatin1Char(' ') + vm.unit(),
                               .icon = QStringLiteral("shopping_bag"), .color = TesmorTokens::shift1(this)}
              << TesmorKpiItem{.title = QStringLiteral("Prihod"), .value = tesmor::formatMoneyHrEur(s->revenue),
                               .icon = QStringLiteral("euro"), .color = TesmorTokens::shift1(this)}
              << TesmorKpiItem{.title = QStringLiteral("Nabava"), .value = tesmor::formatMoneyHrEur(s->cost),
                               .icon = QStringLiteral("shopping_cart_checkout"), .color = TesmorTokens::base(this)}
              << TesmorKpiItem{.title = QStringLiteral("Zarada"), .value = tesmor::formatMoneyHrEur(s->profit),
                               .icon = QStringLiteral("payments"), .color = TesmorTokens::profit(this)};
        // Cost and earnings count only the lines that carry a cost: beside
        // them the revenue of those lines, and how many lines have none.
        if (s->linesWithoutCost > 0)
            items << TesmorKpiItem{.title = QStringLiteral("Prihod linija s nabavnom"),
                                   .value = tesmor::formatMoneyHrEur(s->costedRevenue),
                                   .icon = QStringLiteral("euro"), .color = TesmorTokens::base(this)}
                  << TesmorKpiItem{.title = QStringLiteral("Linija bez nabavne cijene"),
                                   .value = QStringLiteral("%1 od %2").arg(tesmor::formatIntHr(s->linesWithoutCost),
                                                                           tesmor::formatIntHr(s->lines)),
                                   .icon = QStringLiteral("info"), .color = QColor::fromRgba(kAmber)};
        // An average that is missing gets no tile at all, rather than one that would read as zero.
        if (s->avgCostUnit)
            items << TesmorKpiItem{.title = QStringLiteral("Prosj. nabavna/jed"),
                                   .value = tesmor::formatMoneyHrEur(*s->avgCostUnit),
                                   .icon = QStringLiteral("trending_down"), .color = TesmorTokens::vat(this)};
        if (s->avgMpc)
            items << TesmorKpiItem{.title = QStringLiteral("Prosj. MPC/jed"),
                                   .value = tesmor::formatMoneyHrEur(*s->avgMpc),
                                   .icon = QStringLiteral("trending_up"), .color = TesmorTokens::cost(this)};
    } else {
        // Without statistics the tiles fall back on what is known anyway, the SKU and the period.
        // The line count joins them when the lines are there although the statistics are not.
        items << TesmorKpiItem{.title = QStringLiteral("Šifra"), .value = vm.sku(), .icon = QStringLiteral("tag"),
                               .color = TesmorTokens::base(this)}
              << TesmorKpiItem{.title = QStringLiteral("Period"), .value = vm.periodText(),
                               .icon = QStringLiteral("date_range"), .color = QColor::fromRgba(kAmber)};
        if (vm.lines())
            items << TesmorKpiItem{.title = QStringLiteral("Linija u periodu"),
                                   .value = tesmor::formatQtyHr(double(vm.lines()->total)),
                                   .icon = QStringLiteral("list"), .color = TesmorTokens::shift1(this)};
    }
    // Tiles are built again only when what they show changed (not on a chip tap).
    QString key;
    // Joins title, value and colour of each tile, so the period tile ends in |#ffb020 and a line
    // break. The icon is not part of the key: a change to an icon alone would not reach the
    // screen.
    for (const TesmorKpiItem &i : items)
        key += i.title + QLatin1Char('|') + i.value + QLatin1Char('|') + i.color.name() + QLatin1Char('\n');
    // The key starts empty and there are at least two tiles, so the first run always sets them.
    if (key != m_kpiKey) {
        m_kpiKey = key;
        m_kpis->setItems(items);
    }
}

// Takes the SKU from the model and not from the pill, whose text carries a prefix.
void ProductDetailsScreen::copySku()
{
    QGuiApplication::clipboard()->setText(m_vm->sku());
    showNeuSnackBar(this, QStringLiteral("SKU kopiran."), NeuSnackType::success);
}

void ProductDetailsScreen::scrollToLines()
{
    // Also false while the spinner page is in front, since the stacked layout hides the list then.
    // There is no useful position to scroll to in that state.
    if (!m_lines->isVisible())
        return;
    QScrollBar *bar = m_list->verticalScrollBar();
    // The card's top just below the app bar, as far as the list can go.
    const int cardTop = m_lines->mapTo(m_list->widget(), QPoint(0, 0)).y();
    // With the card at 900, a bar of 64 and the gap of 12 the target is 824. If the list can only
    // scroll to 700 it becomes 700, and a negative result becomes the bar's minimum.
    const int target = std::clamp(cardTop - m_appBar->preferredHeight() - kCardGap, bar->minimum(), bar->maximum());
    // A tap during a running animation starts a new one from where the list is now, so the view
    // does not jump back to the old start.
    m_scrollAnim->stop();
    m_scrollAnim->setStartValue(bar->value());
    m_scrollAnim->setEndValue(target);
    m_scrollAnim->start();
}

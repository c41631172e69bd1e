/*
 * Shows a sales and stock dashboard as a stack of four views: spinner, failure card, blank page
 * and scrolling page. The page is built once, in the constructor, with empty texts and charts; its
 * builders store pointers to the parts that change. From then on the view model drives the screen:
 * its changed signal calls refresh(), which picks the view and, when there is an overview, has
 * fillPage() write the current data into those stored parts. Taps go the other way, either
 * starting a load or pushing an orders page. The small painted widgets at the top take their
 * colours while painting, from functions that receive the widget.
 */
#include "features/dashboard/screens/sales_stock_dashboard_screen.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "features/dashboard/utils/dashboard_format.h"
#include "features/dashboard/vm/dashboard_vm.h"
#include "features/dashboard/widgets/dashboard_grid.h"
#include "features/dashboard/widgets/visitors_dual_line_chart.h"
#include "features/dashboard/widgets/week_sales_chart.h"
#include "utils/coro_utils.h"
#include "utils/log_utils.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <cmath>

using namespace tesmor::ui;

namespace {

// Fixed accents, the same in dark and light mode, unlike the colours below that are worked out
// from the widget.
const QColor kTeal(0x1D, 0xE9, 0xB6);
const QColor kAmber(0xFF, 0xB7, 0x4D);
const QColor kDashboardRed(0xFF, 0x52, 0x52);

// The page's card: flat, lit from the top left, with an optional tint
// blended over the base colour.
std::function<NeuStyle(const QWidget *)> cardStyle(std::function<QColor(const QWidget *)> tint = {},
                                                    double intensity = 1)
{
    // The style is a function of the widget, so the base colour and the dark or light choice are
    // looked up when it is called, not when the card is built. The tint function is captured by
    // value because it outlives this call.
    return [tint, intensity](const QWidget *w) {
        QColor fill = baseColor(w);
        if (tint) {
            // The intensity scales the tint's alpha out of 255, with 40 as the ceiling. The
            // default of 1 gives 18 in dark mode and 12 in light; 0.1 gives 1.8 and 1.2, rounded
            // to 2 and 1.
            const double a = std::round((dark(w) ? 18 : 12) * intensity);
            fill = tesmor::over(tesmor::withAlpha(tint(w), int(std::clamp(a, 0.0, 40.0))), fill);
        }
        NeuStyle s = surfaceStyle(fill, 6, 0.85, 0.18, 18, TesmorTokens::stroke(w), 1);
        s.shape = NeuShape::flat;
        return s;
    };
}

NeuSurface *neuCard(QWidget *child, std::function<QColor(const QWidget *)> tint = {}, double intensity = 1)
{
    // Without a tint the function stays empty and cardStyle leaves the base colour as it is, so
    // the intensity has no effect.
    return dsSurface(child, QMargins(14, 14, 14, 14), cardStyle(std::move(tint), intensity));
}

QColor secondaryOf(const QWidget *w) { return secondary(w); }

// A colour at a dark / light alpha blended over the hairline border colour.
QColor borderOver(const QWidget *w, const QColor &c, int aDark, int aLight)
{
    return tesmor::over(tesmor::withAlpha(c, dark(w) ? aDark : aLight), TesmorTokens::stroke(w));
}

// A small sunken capsule with an icon and a text.
QWidget *miniPill(ColorFn color, const QString &icon, DsText *text)
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The lambdas here copy the colour function, since they are called long after miniPill has
    // returned.
    row->addWidget(new DsIcon(icon, 16, [color](const QWidget *w) {
        return tesmor::withAlpha(color(w), dark(w) ? 235 : 220);
    }));
    text->setColor([color](const QWidget *w) { return tesmor::withAlpha(color(w), dark(w) ? 215 : 200); });
    row->addWidget(text);
    auto *pill = dsSurface(inner, QMargins(10, 6, 10, 6), [color](const QWidget *w) {
        NeuStyle s = surfaceStyle(baseColor(w), -4, 0.85, 0.18, 16, borderOver(w, color(w), 110, 90), 1);
        return s;
    });
    // Keeps the capsule at the size of its content; otherwise a layout could stretch it across the
    // card.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

// A header row: the title and, at its right end, a smaller text.
QWidget *headerRow(const QString &title, QWidget *trailing)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The title takes the spare width through its stretch of 1, and this is what pushes the
    // trailing widget to the right end.
    row->addWidget(new DsText(title, 15, 700, onSurface(235, 225)), 1);
    // A null trailing widget is allowed and leaves the title alone in the row.
    if (trailing)
        row->addWidget(trailing);
    return w;
}

// A flat tap target (a header row, a "Sve →" link): a faint wash on hover.
NeuTapSurface *tapArea(QWidget *child, double corner)
{
    auto *t = new NeuTapSurface;
    t->setStateStyle([corner](const NeuTapSurface *s) {
        // Pressed is tested before hovered because a pointer that presses is normally hovering
        // too; in the other order the stronger wash would be hidden by the hover one.
        const QColor fill = s->pressed()   ? tesmor::over(onSurface(s, 16), baseColor(s))
                            : s->hovered() ? tesmor::over(onSurface(s, 9), baseColor(s))
                                           : baseColor(s);
        NeuStyle st = surfaceStyle(fill, 0, 0, 0, corner);
        // At rest the fill is made fully transparent, so the card behind shows through with its
        // own tint instead of a patch of plain base colour.
        if (!s->hovered() && !s->pressed())
            st.color = QColor(0, 0, 0, 0);
        return st;
    });
    t->setPadding(QMargins(6, 4, 6, 4));
    t->setChild(child);
    return t;
}

// One of the best sellers: its place in a round badge, the name and the
// value in whole euros.
class TopRowView : public QWidget
{
public:
    // The position is counted from 1 and drawn as given. The value is turned into text once, here,
    // so a row keeps its text for life and new figures need a new row.
    TopRowView(int position, QString name, double value)
        : m_position(position), m_name(std::move(name)), m_value(dashboard::moneyWhole(value))
    {
        setObjectName(QStringLiteral("TopRow"));
        setFixedHeight(34);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString name() const { return m_name; }
    QString valueText() const { return m_value; }
    QSize sizeHint() const override { return {240, 34}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = secondary(this);
        // Centred in the height: in the fixed 34 px row the 22 px badge starts at 6.
        const QRectF badge(0, (height() - 22) / 2.0, 22, 22);
        p.setPen(QPen(tesmor::withAlpha(accent, 80), 1));
        p.setBrush(tesmor::withAlpha(accent, 30));
        // The half pixel inset keeps the 1 px outline inside the badge square, where it would
        // otherwise straddle the edge and be cut off at the left of the widget.
        p.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
        drawElided(p, badge, QString::number(m_position), typeface(11.5, 700), onSurface(this, 230),
                   Qt::AlignCenter);
        // The value is measured first because it has priority: it gets its full width plus 2 px of
        // slack against rounding, and the name is elided to fit what remains.
        const QFont vf = typeface(13.5, 700);
        const double vw = QFontMetricsF(vf).horizontalAdvance(m_value) + 2;
        drawElided(p, QRectF(width() - vw, 0, vw, height()), m_value, vf, onSurface(this, 235),
                   Qt::AlignRight | Qt::AlignVCenter);
        // The name starts after the 22 px badge and a 10 px gap and stops 10 px before the value.
        // In a 240 px row with a 60 px value text, vw is 62 and the name gets 240 - 62 - 32 - 10 =
        // 136 px.
        drawElided(p, QRectF(32, 0, width() - vw - 32 - 10, height()), m_name, typeface(13.5, 500),
                   onSurface(this, 220));
    }

private:
    int m_position;
    QString m_name;
    QString m_value;
};

// One reorder suggestion: a lettered badge, the name and the quantity, in
// the suggestion's colour (red for class A).
class SugChipView : public QWidget
{
public:
    // Colour and urgency are separate inputs: the colour function sets the hue of border, fill and
    // badge, while urgent only makes the badge more opaque.
    SugChipView(QString name, qint64 qty, std::function<QColor(const QWidget *)> color, bool urgent)
        : m_name(std::move(name)), m_qty(dashboard::count(qty)), m_color(std::move(color)), m_urgent(urgent)
    {
        setObjectName(QStringLiteral("SugChip"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString name() const { return m_name; }
    QString letter() const { return dashboard::badgeLetter(m_name); }
    QColor color() const { return m_color(this); }
    QSize sizeHint() const override
    {
        // Must use the same fonts as paintEvent, or the measured width no longer fits what is
        // drawn.
        const double text = QFontMetricsF(typeface(13, 600)).horizontalAdvance(m_name) +
                            QFontMetricsF(typeface(13, 700)).horizontalAdvance(m_qty);
        // Padding, badge and gaps add 62 px to the two texts, which equals what paintEvent takes
        // off around them: 42 on the left, an 8 px gap, 10 on the right and 2 of slack. Texts of
        // 100 px ask for 162 and are widened to 220; texts of 300 px ask for 362, are held at 320,
        // and the name is elided.
        const int w = int(std::ceil(10 + 22 + 10 + text + 10 + 10));
        return {std::clamp(w, 220, 320), 42};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = m_color(this);
        // Inset by half the pen width so that the 1 px border falls inside the widget and is not
        // clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(borderOver(this, c, 110, 90), 1));
        p.setBrush(TesmorTokens::tint(this, c, 14, 10));
        p.drawRoundedRect(box, 14, 14);
        const QRectF badge(10, (height() - 22) / 2.0, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(tesmor::withAlpha(c, m_urgent ? 220 : 120));
        p.drawRoundedRect(badge, 7, 7);
        drawElided(p, badge, letter(), typeface(12, 800), QColor(Qt::white), Qt::AlignCenter);
        const QFont qf = typeface(13, 700);
        const double qw = QFontMetricsF(qf).horizontalAdvance(m_qty) + 2;
        drawElided(p, QRectF(width() - 10 - qw, 0, qw, height()), m_qty, qf, onSurface(this, 235),
                   Qt::AlignRight | Qt::AlignVCenter);
        drawElided(p, QRectF(42, 0, width() - 42 - qw - 10 - 8, height()), m_name, typeface(13, 600),
                   onSurface(this, 220));
    }

private:
    QString m_name;
    QString m_qty;
    std::function<QColor(const QWidget *)> m_color;
    bool m_urgent;
};

// The status dot of the synchronisation card.
class SyncDotView : public QWidget
{
public:
    SyncDotView() { setFixedSize(10, 10); }
    // Replaced from outside by fillPage. The starting value is a neutral grey, so the dot can be
    // painted before there is an overview. It must not be set to an empty function, since
    // paintEvent calls it unchecked.
    std::function<QColor(const QWidget *)> color = [](const QWidget *w) { return onSurface(w, 80); };

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color(this));
        p.drawEllipse(QRectF(rect()));
    }
};

// The thin line between two rows of a list.
class ThinDivider : public QWidget
{
public:
    ThinDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), onSurface(this, 20, 16));
    }
};

} // namespace

// Builds the four views, then connects to the view model, then refreshes. The order matters:
// refresh() uses the refresh button, the stack and the widgets made by buildPage(), so these have
// to exist before the first call. With startLoading false the caller decides when _load() runs.
SalesStockDashboardScreen::SalesStockDashboardScreen(DashboardApi &api, StockApi &stockApi, PonudaApi &ponudaApi,
                                                     OrdersPageFactory ordersPage, QWidget *parent,
                                                     bool startLoading)
    : QWidget(parent), m_vm(new DashboardVM(api, ponudaApi, this)), m_stockApi(stockApi),
      m_ordersPage(std::move(ordersPage))
{
    setObjectName(QStringLiteral("SalesStockDashboardScreen"));
    // Created without an action; refresh() supplies it and takes it away again for the time of a
    // load.
    m_refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"), {});
    m_refresh->setObjectName(QStringLiteral("RefreshAction"));

    m_body = new QStackedWidget;
    // Loading: a soft box around a turning spinner.
    {
        auto *spin = new DsSpinner(34, 3);
        auto *box = dsSurface(spin, QMargins(22, 22, 22, 22), cardStyle());
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_loadingBox = new QWidget;
        auto *l = new QVBoxLayout(m_loadingBox);
        l->addWidget(box, 0, Qt::AlignCenter);
    }
    // The failure in the page's place, with its own way to load again.
    m_errorBox = new ListLoadFailure([this] { tesmor::fireAndForget(_load(), "dashboard retry"); });
    m_errorBox->setObjectName(QStringLiteral("ErrorCard"));
    // An empty widget for the state with no load running, no error and no overview.
    m_nothing = new QWidget;
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport is a widget of its own, which the style sheet's QScrollArea rule does not
    // match, so its background filling is turned off separately.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(buildPage());
    // The casts give the braced list a single element type, without which the loop would not
    // compile. Adding the widgets also makes the stack their parent, so it deletes them.
    for (QWidget *w : {m_loadingBox, static_cast<QWidget *>(m_errorBox), m_nothing, static_cast<QWidget *>(m_scroll)})
        m_body->addWidget(w);

    auto *appBar = new TesmorNeuAppBar({.title = QStringLiteral("Nadzorna ploča"),
                                        .icon = QStringLiteral("dashboard"),
                                        .actions = {m_refresh}});
    auto *shell = new TesmorScreenShell({.appBar = appBar, .body = m_body});
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    // Connected before the load below starts, so that a change announced early in the load is not
    // missed.
    connect(m_vm, &SafeChangeNotifier::changed, this, [this] { refresh(); });
    // Sets the starting view and the button's action even if no load follows.
    refresh();
    if (startLoading)
        tesmor::fireAndForget(_load(), "dashboard load");
}

// Runs before the QWidget base destructor deletes the child widgets, so the view model is disposed
// of while the widgets that refresh() writes to still exist.
SalesStockDashboardScreen::~SalesStockDashboardScreen() { m_vm->dispose(); }

// Returns no result to its callers. They start it and let go, and the outcome reaches the screen
// when refresh() reads the view model's loading, error and overview.
QCoro::Task<void> SalesStockDashboardScreen::_load()
{
    QCoro::Task<void> load = m_vm->load();
    co_await load;
}

void SalesStockDashboardScreen::_openOrdersLite(bool onlyCriticalA, bool onlyNeedReorder)
{
    // Does nothing when the screen is not on a page stack or was given no page factory. A factory
    // may also return null, in which case nothing is pushed.
    PageStack *stack = PageStack::of(this);
    if (!stack || !m_ordersPage)
        return;
    if (QWidget *page = m_ordersPage(onlyCriticalA, onlyNeedReorder))
        stack->push(page);
}

QWidget *SalesStockDashboardScreen::shownBody() const { return m_body->currentWidget(); }

QString SalesStockDashboardScreen::errorText() const { return m_errorBox->text(); }

// Chooses one view by a fixed priority: loading, then error, then no overview, then the page. A
// reload therefore shows the spinner even if an older overview is still held, and an error hides
// that overview too.
void SalesStockDashboardScreen::refresh()
{
    const DashboardVM &vm = *m_vm;
    // An empty function during a load leaves the button without an action, so a second tap cannot
    // start another one. It is set again on each refresh, which gives the action back once loading
    // has ended.
    m_refresh->setOnTap(vm.loading() ? std::function<void()>()
                                     : std::function<void()>([this] {
                                           tesmor::fireAndForget(_load(), "dashboard refresh");
                                       }));
    if (vm.loading()) {
        m_body->setCurrentWidget(m_loadingBox);
        return;
    }
    if (vm.error()) {
        m_errorBox->setText(*vm.error());
        m_body->setCurrentWidget(m_errorBox);
        return;
    }
    if (!vm.overview()) {
        m_body->setCurrentWidget(m_nothing);
        return;
    }
    // Reached only with an overview present, which fillPage relies on when it dereferences it.
    m_body->setCurrentWidget(m_scroll);
    fillPage();
}

// Creates the structure only. The texts, tiles, rows and chips come from fillPage, which may run
// many times on the widgets made here.
QWidget *SalesStockDashboardScreen::buildPage()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("DashboardPage"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(12);

    m_kpis = new TesmorKpiWrap;
    // The tiles share the width the page gives them, shadows included: at the
    // window's width (the rail's share counted) they left an empty band.
    m_kpis->installEventFilter(this);
    auto *kpiBlock = new DashboardGrid([](double w) { return dashboard::wrapGridColumns(w); });
    kpiBlock->addWidget(m_kpis);
    col->addWidget(kpiBlock);

    m_chartsRow = new DashboardGrid([](double w) { return dashboard::responsiveColumns(w); });
    m_chartsRow->addWidget(buildSalesCard(), 3);
    m_chartsRow->addWidget(buildVisitorsCard(), 2);
    col->addWidget(m_chartsRow);

    m_listsRow = new DashboardGrid([](double w) { return dashboard::responsiveColumns(w); });
    m_listsRow->addWidget(buildTopCard(), 1);
    m_listsRow->addWidget(buildSuggestionsCard(), 1);
    col->addWidget(m_listsRow);

    col->addWidget(buildBanner());
    col->addWidget(buildSyncCard());
    // Takes up spare height, so that in a tall window the cards stay together at the top and are
    // not spread out.
    col->addStretch(1);
    return content;
}

QWidget *SalesStockDashboardScreen::buildSalesCard()
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    m_salesRange = new DsText(QString(), 12.5, 600, onSurface(175, 160));
    col->addWidget(headerRow(QStringLiteral("Promet ovaj tjedan"), m_salesRange));
    // The chart receives its number format as a function, which gives it the same whole euro text
    // as the tiles.
    m_salesChart = new WeekSalesChart([](double v) { return dashboard::moneyWhole(v); });
    m_salesChart->setFixedHeight(220);
    col->addWidget(m_salesChart);
    return neuCard(inner);
}

QWidget *SalesStockDashboardScreen::buildVisitorsCard()
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    m_visitorsWeek = new DsText(QString(), 12.5, 600, onSurface(175, 160));
    col->addWidget(headerRow(QStringLiteral("Posjetitelji ovaj tjedan"), m_visitorsWeek));
    m_visitorsChart = new VisitorsDualLineChart;
    m_visitorsChart->setFixedHeight(180);
    col->addWidget(m_visitorsChart);
    auto *pills = new DsWrap(10, 10);
    // Each text is handed to a miniPill, which replaces the colour given here with the shift's
    // colour. The pointers are kept because fillPage writes the day's counts into them.
    m_todayMorning = new DsText(QString(), 12.5, 600, onSurface(215, 200));
    m_todayAfternoon = new DsText(QString(), 12.5, 600, onSurface(215, 200));
    pills->addWidget(miniPill([](const QWidget *w) { return TesmorTokens::shift1(w); }, QStringLiteral("wb_sunny"),
                              m_todayMorning));
    pills->addWidget(miniPill([](const QWidget *w) { return TesmorTokens::shift2(w); }, QStringLiteral("nights_stay"),
                              m_todayAfternoon));
    col->addWidget(pills);
    // An intensity of 0.1 leaves a barely visible tint, with an alpha of 2 in dark mode and 1 in
    // light.
    return neuCard(inner, secondaryOf, 0.1);
}

QWidget *SalesStockDashboardScreen::buildTopCard()
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *all = new DsText(QStringLiteral("Sve \u2192"), 13, 700, [](const QWidget *w) { return secondary(w); });
    // The whole header row is the tap target, with the link inside it as plain text. In the
    // suggestions card only the link itself can be tapped.
    m_topHeader = tapArea(headerRow(QStringLiteral("Top artikli (30d prihod)"), all), 12);
    m_topHeader->setObjectName(QStringLiteral("TopItemsHeader"));
    // Called with both defaults, so the orders page opens with neither preset.
    m_topHeader->setOnTap([this] { _openOrdersLite(); });
    col->addWidget(m_topHeader);
    auto *rows = new QWidget;
    m_topList = new QVBoxLayout(rows);
    // The 6 px side margins match the padding of tapArea, which lines the rows up with the
    // header's title.
    m_topList->setContentsMargins(6, 0, 6, 0);
    m_topList->setSpacing(0);
    col->addWidget(rows);
    // When the card is given more height than its rows need, the extra goes below them.
    col->addStretch(1);
    return neuCard(inner);
}

QWidget *SalesStockDashboardScreen::buildSuggestionsCard()
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *all = new DsText(QStringLiteral("Sve \u2192"), 13, 700, [](const QWidget *w) { return secondary(w); });
    m_sugAll = tapArea(all, 10);
    m_sugAll->setObjectName(QStringLiteral("SuggestionsAll"));
    m_sugAll->setOnTap([this] { _openOrders(); });
    auto *header = headerRow(QStringLiteral("Prijedlozi narudžbi"), m_sugAll);
    // This header is not wrapped in a tapArea, so it adds the same 6 and 4 px itself to line up
    // with the neighbouring card. The right side stays 0 because the link already brings its own
    // padding.
    header->layout()->setContentsMargins(6, 4, 0, 4);
    col->addWidget(header);
    m_chips = new DsWrap(10, 10);
    col->addWidget(m_chips);
    col->addStretch(1);
    return neuCard(inner);
}

QWidget *SalesStockDashboardScreen::buildBanner()
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DsIcon(QStringLiteral("warning_amber"), 26, fixedColor(kDashboardRed)));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new DsText(QStringLiteral("Kritična zaliha!"), 15, 700, onSurface(240, 230)));
    m_bannerLine = new DsText(QString(), 13, 500, onSurface(200, 185));
    texts->addWidget(m_bannerLine);
    row->addLayout(texts, 1);
    row->addWidget(new DsIcon(QStringLiteral("chevron_right"), 24, onSurface(200, 170)));
    m_banner = new NeuTapSurface;
    m_banner->setObjectName(QStringLiteral("CriticalBanner"));
    // An intensity of 0.14 gives an alpha of 2.52 in dark mode and 1.68 in light, rounded to 3 and
    // 2. The style function is made once and copied into the state lambda, which calls it again
    // for each state.
    const auto style = cardStyle([](const QWidget *) { return kDashboardRed; }, 0.14);
    m_banner->setStateStyle([style](const NeuTapSurface *s) {
        NeuStyle st = style(s);
        // Only the depth differs while pressed; fill and border stay those of the card.
        if (s->pressed())
            st.depth = 2;
        return st;
    });
    m_banner->setPadding(QMargins(14, 14, 14, 14));
    m_banner->setChild(inner);
    // Opens the same preset as the critical articles tile in fillPage, so the two should be
    // changed together.
    m_banner->setOnTap([this] { _openOrdersLite(true, false); });
    return m_banner;
}

QWidget *SalesStockDashboardScreen::buildSyncCard()
{
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *dot = new SyncDotView;
    // Stored as a plain QWidget because SyncDotView is local to this source file and the header
    // cannot name it. The casts in fillPage and syncDotColor depend on this being a SyncDotView.
    m_syncDot = dot;
    row->addWidget(dot);
    row->addWidget(new DsText(QStringLiteral("WooCommerce"), 14, 700, onSurface(235, 225)));
    m_syncText = new DsText(QString(), 13, 500, onSurface(190, 175));
    row->addWidget(m_syncText, 1);
    return neuCard(inner);
}

// Needs vm.overview() to hold a value, which refresh() checks beforehand. It can run repeatedly
// for the same data, so each list it fills is emptied first.
void SalesStockDashboardScreen::fillPage()
{
    const DashboardVM &vm = *m_vm;
    const DashboardOverview &o = *vm.overview();
    const SalesSummary &s = o.sales;
    const StockSummary &st = o.stock;
    using dashboard::count;
    using dashboard::moneyWhole;
    const QList<TesmorKpiItem> items{
        {.title = QStringLiteral("Danas"), .value = moneyWhole(s.todayTotal), .icon = QStringLiteral("euro"),
         .color = QColor(0x1DE9B6)},
        {.title = QStringLiteral("Maloprodaja (tjedan)"), .value = moneyWhole(s.weekMp),
         .icon = QStringLiteral("trending_up"), .color = QColor(0x64B5F6)},
        {.title = QStringLiteral("Veleprodaja (tjedan)"), .value = moneyWhole(s.weekVp),
         .icon = QStringLiteral("local_shipping"), .color = QColor(0x00BCD4)},
        {.title = QStringLiteral("Ukupno (tjedan)"), .value = moneyWhole(s.weekTotal),
         .icon = QStringLiteral("insights"), .color = QColor(0xB388FF)},
        {.title = QStringLiteral("Artikala"), .value = count(st.itemsTotal) + QStringLiteral(" / ") + count(st.suppliersTotal),
         .icon = QStringLiteral("inventory_2"), .color = QColor(0x90A4AE)},
        {.title = QStringLiteral("Za naručiti"), .value = count(vm.toOrderCount()),
         .icon = QStringLiteral("shopping_cart"), .color = QColor(0xFFB74D),
         .onTap = [this] { _openOrdersLite(false, true); }},
        {.title = QStringLiteral("Kritično (A)"), .value = count(st.criticalA), .icon = QStringLiteral("warning_amber"),
         .color = QColor(0xFF5252), .onTap = [this] { _openOrdersLite(true, false); }},
        {.title = QStringLiteral("Ponude / Prihvaćene (mjesec)"),
         .value = count(vm.offersTotal()) + QStringLiteral("/") + count(vm.offersAccepted()),
         .icon = QStringLiteral("assignment_turned_in"), .color = QColor(0x1DE9B6)},
    };
    m_kpis->setItems(items);
    // Title and value are copied from the very list given to the tiles, so kpiTexts() follows the
    // same order.
    m_kpiTexts.clear();
    for (const TesmorKpiItem &item : items)
        m_kpiTexts.push_back({item.title, item.value});

    m_salesRange->setText(dashboard::fmtRangeHr(s.weekFrom, s.weekTo));
    m_visitorsWeek->setText(QStringLiteral("J:") + count(s.visitorsWeekJutro) + QStringLiteral("  P:") +
                            count(s.visitorsWeekPoslijepodne));
    m_todayMorning->setText(QStringLiteral("Danas jutro: ") + count(s.visitorsTodayJutro));
    m_todayAfternoon->setText(QStringLiteral("Danas posl.: ") + count(s.visitorsTodayPoslijepodne));
    // The charts grow in again only for the series of a new load.
    if (vm.generation() != m_shownGeneration) {
        // The shown generation starts at 0, so the series are handed over as soon as the view
        // model's number differs from that. Later changes within one generation update the texts
        // and lists but leave the charts alone.
        m_shownGeneration = vm.generation();
        m_salesChart->setPoints(vm.salesSeries());
        m_visitorsChart->setPoints(vm.visitorsSeries());
    }

    // Taking an item out of a layout does not delete its widget, so both are deleted, the widget
    // first because it is reached through the item. The loop ends when takeAt returns null on the
    // empty layout.
    while (QLayoutItem *item = m_topList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The list holds plain pointers to the rows just deleted, so it has to be emptied before
    // anything reads it.
    m_topRows.clear();
    const QList<TopItem> &top = vm.topItems();
    // Dividers go between rows only: three articles give three rows and two dividers, and no
    // articles give neither. That is why the rows are also kept apart in m_topRows.
    for (int i = 0; i < top.size(); ++i) {
        if (i > 0)
            m_topList->addWidget(new ThinDivider);
        auto *row = new TopRowView(i + 1, top[i].naziv, top[i].value);
        m_topRows << row;
        m_topList->addWidget(row);
    }

    m_chips->clear();
    for (const SuggestionPreview &sug : vm.suggestions()) {
        // The class decides the colour and urgentFlag the strength of the badge, so a class A
        // article that is not urgent is still red, with a paler badge.
        const bool red = dashboard::isClassA(sug.classAbc);
        m_chips->addWidget(new SugChipView(sug.naziv, sug.suggestedQty,
                                           red ? std::function<QColor(const QWidget *)>([](const QWidget *) { return kDashboardRed; })
                                               : std::function<QColor(const QWidget *)>(secondaryOf),
                                           sug.urgentFlag));
    }

    // The urgent ones of the class A articles to order (what the banner opens),
    // named so, since the stock overview's "Treba dopunu" counts them all.
    m_bannerLine->setText(count(st.criticalA) + QStringLiteral(" hitnih artikala razreda A treba dopunu"));
    // The state is worked out now and captured by value, so painting the dot does not go back to
    // the view model. Only the grey state depends on the widget; teal and amber are fixed.
    static_cast<SyncDotView *>(m_syncDot)->color = [dot = dashboard::syncDot(vm.overview())](const QWidget *w) {
        switch (dot) {
        case dashboard::SyncDot::teal:
            return kTeal;
        case dashboard::SyncDot::amber:
            return kAmber;
        case dashboard::SyncDot::grey:
            break;
        }
        return onSurface(w, 80);
    };
    // Replacing the colour function does not repaint by itself.
    m_syncDot->update();
    m_syncText->setText(dashboard::syncText(o.wcSync));
}

QString SalesStockDashboardScreen::bannerLine() const { return m_bannerLine->text(); }
QString SalesStockDashboardScreen::salesRangeText() const { return m_salesRange->text(); }
QString SalesStockDashboardScreen::visitorsWeekText() const { return m_visitorsWeek->text(); }
QString SalesStockDashboardScreen::syncText() const { return m_syncText->text(); }
// Calls the dot's colour function with the dot itself, exactly as its paintEvent does, so the
// result is the colour being painted.
QColor SalesStockDashboardScreen::syncDotColor() const
{
    return static_cast<SyncDotView *>(m_syncDot)->color(m_syncDot);
}
// These pointers are good only until the next fillPage, which deletes the rows and makes new ones.
QList<QWidget *> SalesStockDashboardScreen::topRows() const { return m_topRows; }
QList<QWidget *> SalesStockDashboardScreen::suggestionChips() const { return m_chips->items(); }

// Watches the tiles' container, on which buildPage installed this filter. A resize event is sent
// after the geometry has changed, so width() is already the new width. The event is passed on to
// the base class and not swallowed, so the container still handles it.
bool SalesStockDashboardScreen::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_kpis && e->type() == QEvent::Resize)
        m_kpis->fitWidth(m_kpis->width());
    return QWidget::eventFilter(o, e);
}

/*
 * Shows the admin figures as one of three pages in a stack: a loading panel, a failure panel or
 * the dashboard. rebuild() picks the page from the view model's state, and the constructor hooks
 * it to that model through rebuildLater. The dashboard is built once, when figures first exist,
 * and holds a slot that rebuild() empties and refills with the recent list on each run that has
 * figures. Colours mostly travel as functions of a widget, so that light or dark is read from the
 * widget being styled.
 */
#include "admin/screens/dashboard_tab.h"
#include "utils/hr_format.h"

#include "admin/utils/admin_rules.h"
#include "admin/vm/dashboard_vm.h"
#include "admin/widgets/admin_widgets.h"
#include "admin/widgets/sign_in_chart.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/help_action_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_empty_state.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const TesmorColorScheme &schemeOf(const QWidget *w)
{
    return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w));
}

// Replaces the alpha instead of scaling it: 160 of 255 gives about 63 % opacity, whatever the
// colour had before.
QColor dashAlpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// Maps a user's colour index to a theme colour. Document bars and their legend both go through
// here, which keeps a swatch equal to its segment. The inner call needs its admin:: prefix, or it
// would name this function.
QColor paletteColour(const QWidget *w, int index)
{
    const auto &s = schemeOf(w);
    switch (admin::paletteColour(index)) {
    case admin::PaletteColour::secondary:
        return s.secondary;
    case admin::PaletteColour::tertiary:
        return s.tertiary;
    case admin::PaletteColour::primary:
        return s.primary;
    case admin::PaletteColour::secondaryFaint:
        return dashAlpha(s.secondary, 160);
    case admin::PaletteColour::tertiaryFaint:
        return dashAlpha(s.tertiary, 160);
    case admin::PaletteColour::primaryFaint:
        return dashAlpha(s.primary, 160);
    }
    // Reached only by an enum value outside the listed cases. With no default above, the compiler
    // can warn when a new enumerator is left out.
    return s.secondary;
}

// One figure card: icon, value and title stacked. The icon and value take `colour` as it is and
// the border a fainter form of it. `compact` is for values that are names, which need a smaller
// font than numbers to fit the fixed width.
QWidget *kpiCard(const QString &title, const QString &value, const QString &icon, std::function<QColor(const QWidget *)> colour,
                 bool compact)
{
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setSpacing(6);
    v->addWidget(new DsIcon(icon, 26, colour), 0, Qt::AlignHCenter);
    auto *val = new DsText(value, compact ? 16 : 28, 700, colour);
    val->setAlignment(Qt::AlignCenter);
    val->setObjectName(QStringLiteral("kpiValue"));
    v->addWidget(val);
    auto *t = new DsText(title, 13, 500, [](const QWidget *w) { return TesmorTokens::textMuted(w); });
    t->setAlignment(Qt::AlignCenter);
    t->setMaxLines(2);
    v->addWidget(t);
    // `colour` is captured by value, since the style function outlives this call.
    auto *card = dsSurface(body, QMargins(14, 14, 14, 14), [colour](const QWidget *w) {
        return dsStyle(w, 6, 0.65, 0.35, 16, neuBase(w), dashAlpha(colour(w), 110));
    });
    // One width for every card, so the wrapping rows line up in columns.
    card->setFixedWidth(260);
    card->setCursor(Qt::PointingHandCursor);
    card->setObjectName(QStringLiteral("kpiCard"));
    return card;
}

NeuStyle tileStyle(const QWidget *w)
{
    return dsStyle(w, 3, 0.6, 0.3, 12, neuBase(w), TesmorTokens::stroke(w));
}

} // namespace

// `today` gives the chart its last day. An empty function falls back to the system date, so
// m_today can be called without a check.
DashboardTab::DashboardTab(UserService &service, UserActivityLogger &logger, std::function<QDate()> today,
                           QWidget *parent)
    : QWidget(parent), m_vm(new AdminDashboardVM(service, &logger, this)),
      m_today(today ? std::move(today) : [] { return QDate::currentDate(); })
{
    setObjectName(QStringLiteral("DashboardTab"));
    auto *pages = new QWidget;
    m_pages = new QStackedLayout(pages);
    // The loading panel must be added first: rebuild() reaches it as index 0.
    m_pages->addWidget(admin_ui::loadingPanel());
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new TesmorScreenShell({.body = pages}));
    // Hooked up before start(), so a change made while starting is not missed.
    admin_ui::rebuildLater(this, m_vm, [this] { rebuild(); });
    m_vm->start();
    // Picks the first page at once, without waiting for a notice from the view model.
    rebuild();
}

// The body runs before the members and child widgets go, so the view model is disposed while the
// tab is still whole.
DashboardTab::~DashboardTab() { m_vm->dispose(); }

// Chooses the page in a fixed order: figures, then an error, then loading. Figures already held
// therefore win over an error, and the dashboard stays up. It may run any number of times.
void DashboardTab::rebuild()
{
    if (m_vm->stats()) {
        // buildDashboard() also creates m_recentSlot, so it has to come before the loop below uses
        // it.
        if (!m_built) {
            m_built = true;
            m_dashboard = buildDashboard();
            m_pages->addWidget(m_dashboard);
        }
        // The recent list follows its own request.
        while (QLayoutItem *item = m_recentSlot->takeAt(0)) {
            // takeAt() hands over the layout item, and deleting that item does not delete its
            // widget, so both are deleted here.
            delete item->widget();
            delete item;
        }
        QWidget *recent = buildRecent();
        m_recentSlot->addWidget(recent);
        // The parent may already be visible, and the layout would show a new child only on a later
        // turn of the event loop.
        recent->show();
        m_pages->setCurrentWidget(m_dashboard);
        return;
    }
    if (const auto error = m_vm->statsError()) {
        // Made anew for each failure, so it says the newest one.
        if (m_failure) {
            m_pages->removeWidget(m_failure);
            // Deleted later, so that the panel is not destroyed inside a callback of its own
            // button.
            m_failure->deleteLater();
        }
        // Becomes null when the tab is destroyed, which the retry checks before it touches the
        // view model.
        QPointer<DashboardTab> self(this);
        m_failure = new TesmorEmptyState({.title = QStringLiteral("Statistika nije dostupna"),
                                          .message = *error,
                                          .icon = QStringLiteral("cloud_off"),
                                          .actionLabel = QStringLiteral("Pokušaj ponovno"),
                                          .onAction = [self] {
                                              if (!self)
                                                  return;
                                              tesmor::fireAndForget(self->m_vm->fetchRecent(), "admin dashboard: again");
                                              tesmor::fireAndForget(self->m_vm->fetchStats(), "admin dashboard: again");
                                          }});
        m_failure->setObjectName(QStringLiteral("statsUnavailable"));
        m_pages->addWidget(m_failure);
        m_pages->setCurrentWidget(m_failure);
        return;
    }
    m_pages->setCurrentIndex(0);
}

// Builds all the sections from top to bottom. Figures must be present, since stats() is
// dereferenced unchecked; rebuild() tests that first.
QWidget *DashboardTab::buildDashboard()
{
    const admin::DashboardStats &s = *m_vm->stats();
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(18);

    auto *header = new QWidget;
    auto *hh = new QHBoxLayout(header);
    hh->setContentsMargins(0, 0, 0, 0);
    hh->setSpacing(12);
    hh->addWidget(dsIconTile(QStringLiteral("admin_panel_settings"), 40, 22,
                             [](const QWidget *w) { return TesmorTokens::accent(w); }, tileStyle));
    hh->addWidget(new DsText(QStringLiteral("Administratorski pregled"), 20, 700,
                             [](const QWidget *w) { return TesmorTokens::text(w); }));
    hh->addStretch(1);
    hh->addWidget(new HelpActionButton(QStringLiteral("Administratorski pregled"),
                                       QStringLiteral("Administratorski pregled"), true));
    v->addWidget(header);

    auto *kpis = new DsWrap(14, 14);
    auto sec = [](const QWidget *w) { return schemeOf(w).secondary; };
    auto ter = [](const QWidget *w) { return schemeOf(w).tertiary; };
    auto pri = [](const QWidget *w) { return schemeOf(w).primary; };
    // Wraps a colour function in one that lowers its alpha, to 220 in the dark theme and 200 in
    // the light one. The inner function is copied, because the cards keep the result after this
    // method returns.
    auto faint = [](std::function<QColor(const QWidget *)> c) {
        return [c](const QWidget *w) { return dashAlpha(c(w), TesmorTokens::isDark(w) ? 220 : 200); };
    };
    kpis->addWidget(kpiCard(QStringLiteral("Korisnici sustava"), tesmor::formatIntHr(s.users), QStringLiteral("groups"), sec, false));
    kpis->addWidget(kpiCard(QStringLiteral("Ukupno prijava"), tesmor::formatIntHr(s.logins), QStringLiteral("login"), ter, false));
    kpis->addWidget(kpiCard(QStringLiteral("Ukupno odjava"), tesmor::formatIntHr(s.logouts), QStringLiteral("logout"), pri, false));
    kpis->addWidget(kpiCard(QStringLiteral("Najkorišteniji modul"), s.mostUsedModule, QStringLiteral("apps"), faint(sec), true));
    kpis->addWidget(kpiCard(QStringLiteral("Najaktivniji korisnik"), s.mostActiveUser, QStringLiteral("emoji_events"),
                            faint(ter), true));
    v->addWidget(kpis);

    v->addWidget(admin_ui::sectionHead(QStringLiteral("history"), QStringLiteral("Zadnje aktivnosti"),
                                       QStringLiteral("Prikaz zadnjih 5 zapisa (login/logout/pristup).")));
    auto *recentHost = new QWidget;
    // Left empty here: rebuild() fills it right after the build and again on later runs.
    m_recentSlot = new QVBoxLayout(recentHost);
    m_recentSlot->setContentsMargins(0, 0, 0, 0);
    v->addWidget(dsInset(recentHost, QMargins(12, 12, 12, 12)));

    v->addWidget(admin_ui::sectionHead(QStringLiteral("show_chart"), QStringLiteral("Aktivnost korisnika"),
                                       QStringLiteral("Broj prijava u aplikaciju po danima (zadnjih 7 dana).")));
    auto *chart = new SignInChart;
    // The last slot belongs to m_today() and the first to six days before: with today the 10th,
    // the bars run from the 4th to the 10th.
    chart->setData(s.loginsDay, m_today());
    v->addWidget(dsInset(chart, QMargins(12, 12, 12, 12)));

    v->addWidget(admin_ui::sectionHead(QStringLiteral("bar_chart"), QStringLiteral("Dokumenti po vrsti"),
                                       QStringLiteral("Raspodjela dokumenata po korisniku unutar vrste.")));
    v->addWidget(dsInset(buildDocuments(), QMargins(14, 14, 14, 14)));
    // Takes up the spare height, so the sections stay at the top of a tall window.
    v->addStretch(1);
    return admin_ui::plainScroll(body);
}

// Returns a new widget on each call, which the caller puts into the slot. Loading is tested before
// the rows, so an empty list is reported only once no request is running.
QWidget *DashboardTab::buildRecent()
{
    if (m_vm->recentLoading())
        return admin_ui::loadingPanel(QStringLiteral("Učitavam logove…"));
    const QList<admin::RecentActivity> &rows = m_vm->recent();
    if (rows.isEmpty())
        return admin_ui::centredNote(QStringLiteral("Nema nedavnih aktivnosti."));
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("recentList"));
    auto *v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // Stops at the shorter of the limit and the list, so two rows give two entries. min<int> is
    // spelled out because the two arguments may differ in type.
    for (int i = 0; i < std::min<int>(admin::kRecentShown, rows.size()); ++i) {
        const admin::RecentActivity &r = rows[i];
        const admin::ActivityKind kind = admin::activityKind(r.type);
        std::function<QColor(const QWidget *)> colour;
        QString icon;
        // Every kind must set a colour: the row's border calls it below, and an empty
        // std::function throws when called.
        switch (kind) {
        case admin::ActivityKind::login:
            colour = [](const QWidget *w) { return schemeOf(w).tertiary; };
            icon = QStringLiteral("login");
            break;
        case admin::ActivityKind::logout:
            colour = [](const QWidget *w) { return schemeOf(w).primary; };
            icon = QStringLiteral("logout");
            break;
        case admin::ActivityKind::access:
            colour = [](const QWidget *w) { return schemeOf(w).secondary; };
            icon = QStringLiteral("open_in_new");
            break;
        case admin::ActivityKind::info:
            colour = [](const QWidget *w) { return dashAlpha(schemeOf(w).onSurface, 160); };
            icon = QStringLiteral("info");
            break;
        }
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setSpacing(12);
        h->addWidget(dsIconTile(icon, 34, 18, colour, [](const QWidget *w) {
            return dsStyle(w, -2, 0.6, 0.3, 17, neuBase(w), TesmorTokens::stroke(w));
        }));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *user = new DsText(r.user, 14, 600, [](const QWidget *w) { return TesmorTokens::text(w); });
        user->setObjectName(QStringLiteral("recentUser"));
        texts->addWidget(user);
        auto *label = new DsText(admin::activityLabel(kind), 12.5, 400, [](const QWidget *w) { return TesmorTokens::textMuted(w); });
        QFont f = label->font();
        f.setItalic(true);
        label->setFont(f);
        texts->addWidget(label);
        h->addLayout(texts, 1);
        // Gets both the server's text and the parsed moment, as the moment is empty when the text
        // does not read as a date.
        auto *when = new DsText(admin::activityTimeText(r.timestamp, r.moment), 12.5, 400,
                                [](const QWidget *w) { return TesmorTokens::textMuted(w); });
        when->setObjectName(QStringLiteral("recentTime"));
        h->addWidget(when);
        v->addWidget(dsSurface(row, QMargins(10, 6, 12, 6), [colour](const QWidget *w) {
            return dsStyle(w, 2, 0.6, 0.3, 12, neuBase(w), dashAlpha(colour(w), 120));
        }));
    }
    return host;
}

// Draws one bar per document type and a single legend for all of them. Like buildDashboard(), it
// needs the figures to be present.
QWidget *DashboardTab::buildDocuments()
{
    const QList<admin::TypeCounts> &types = m_vm->stats()->segmented;
    if (types.isEmpty())
        return admin_ui::centredNote(QStringLiteral("Nema dostupnih podataka"));
    QList<QPair<QString, QList<QPair<QString, qint64>>>> plain;
    for (const admin::TypeCounts &t : types)
        plain.append({t.type, t.users});
    // Worked out over all types together, not per bar, so that every bar and the legend share one
    // order of users.
    const QStringList order = admin::userColourOrder(plain);
    auto *host = new QWidget;
    auto *v = new QVBoxLayout(host);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    for (const admin::TypeCounts &t : types) {
        v->addWidget(new DsText(t.type, 14, 600, [](const QWidget *w) { return TesmorTokens::text(w); }));
        QList<DocumentBar::Segment> segments;
        // A negative colour index marks a segment without a palette place, which gets the plain
        // secondary colour.
        for (const admin::BarSegment &s : admin::_buildSegments(t.users, order))
            segments.append({s.flex, s.colourIndex >= 0 ? paletteColour(this, s.colourIndex) : schemeOf(this).secondary,
                             s.tooltip});
        v->addWidget(new DocumentBar(segments));
        // Summed from the counts themselves, not from the segments' flex values, which only set
        // widths.
        auto *sum = new DsText(QStringLiteral("Ukupno: ") + tesmor::formatIntHr(admin::countSum(t.users)), 12, 400,
                               [](const QWidget *w) { return TesmorTokens::textMuted(w); });
        QFont f = sum->font();
        f.setItalic(true);
        sum->setFont(f);
        v->addWidget(sum);
        v->addSpacing(6);
    }
    auto *legend = new DsWrap(14, 8);
    legend->setObjectName(QStringLiteral("documentsLegend"));
    // The position in `order` is the colour index: the first user gets palette colour 0, the
    // second colour 1.
    for (int i = 0; i < order.size(); ++i) {
        auto *entry = new QWidget;
        auto *h = new QHBoxLayout(entry);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto *swatch = new QWidget;
        swatch->setFixedSize(12, 12);
        const QColor c = paletteColour(this, i);
        // HexArgb keeps the alpha that the faint colours depend on: 160 is written as "a0" ahead
        // of the red, green and blue digits.
        swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(c.name(QColor::HexArgb)));
        h->addWidget(swatch);
        h->addWidget(new DsText(order[i], 12.5, 500, [](const QWidget *w) { return TesmorTokens::text(w); }));
        legend->addWidget(entry);
    }
    v->addWidget(dsInset(legend, QMargins(10, 8, 10, 8)));
    return host;
}

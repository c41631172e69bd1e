#include "ponude/screens/ponude_dashboard.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_filter_dropdown.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_tap_surface.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "core/api/api_exception.h"
#include "core/offers/ponuda_api.h"
#include "ponude/widgets/ponude_ui_bits.h"
#include "core/offers/round2.h"
#include "ponude/vm/ponude_dashboard_vm.h"
#include "ponude/widgets/ponude_month_chart.h"
#include "utils/coro_utils.h"
#include "utils/date_range.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
ColorFn accentFn(int alpha = 255)
{
    return [alpha](const QWidget *w) {
        QColor c = TesmorTokens::accent(w);
        c.setAlpha(alpha);
        return c;
    };
}
QString dashboardMoney(double v) { return ponude::priceFormat(v) + QStringLiteral(" €"); }

QWidget *sectionTitle(const QString &icon, const QString &title)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(2, 0, 0, 0);
    h->setSpacing(8);
    h->addWidget(new DsIcon(icon, 20, accentFn()));
    h->addWidget(new DsText(title, 17.5, 600, onSurface(235, 220)));
    h->addStretch(1);
    return w;
}

// A card with an icon and a title above `body`.
QWidget *titledCard(const QString &icon, const QString &title, QWidget *body)
{
    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new DsIcon(icon, 20, accentFn()));
    head->addWidget(new DsText(title, 15.8, 600, textAlpha(230)), 1);
    v->addLayout(head);
    v->addWidget(body);
    NeuCard::Params p;
    p.corner = 16;
    return new NeuCard(inner, p);
}
} // namespace

PonudeDashboard::PonudeDashboard(PonudaApi &api, Preferences &prefs, CompanyProfileStore &profile, QWidget *parent)
    : QWidget(parent), m_api(api), m_prefs(prefs), m_profile(profile)
{
    setObjectName(QStringLiteral("PonudeDashboard"));
    m_vm = new PonudeDashboardVM(m_api, QDate::currentDate(), this);
    QPointer<PonudeDashboard> self(this);
    m_vm->setErrorHandler([self](const QString &m) {
        if (self)
            self->snack(m);
    });

    m_refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"), [self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->fetchDashboardData(), "offers dashboard refresh");
    });
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Ponude - nadzorna ploča");
    bar.icon = QStringLiteral("space_dashboard");
    bar.actions = {m_refresh};
    auto *appBar = new TesmorNeuAppBar(bar);

    auto *body = new QWidget;
    auto *bv = new QVBoxLayout(body);
    bv->setContentsMargins(12, 8, 12, 8);
    bv->setSpacing(12);

    // Year, chart kind, year pill.
    auto *top = new QWidget;
    auto *th = new QHBoxLayout(top);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(12);
    m_year = new NeuFilterDropdown(QStringLiteral("calendar_month"));
    m_year->setObjectName(QStringLiteral("yearSelector"));
    QList<std::pair<QString, QString>> years;
    for (const QString &y : ponude::yearsOffered(QDate::currentDate()))
        years.append({QStringLiteral("Godina ") + y, y});
    m_year->setEntries(years, m_vm->year(), QStringLiteral("calendar_month"));
    m_year->setHandler([self](const QString &y) {
        if (self)
            self->m_vm->setYear(y);
    });
    th->addWidget(m_year, 1);
    m_toggle = new NeuIconAction(QStringLiteral("bar_chart"), QStringLiteral("Promijeni graf"), [self] {
        if (self)
            self->m_vm->toggleChart();
    });
    m_toggle->setObjectName(QStringLiteral("chartToggle"));
    th->addWidget(m_toggle);
    m_yearPillSlot = new QWidget;
    new QVBoxLayout(m_yearPillSlot);
    m_yearPillSlot->layout()->setContentsMargins(0, 0, 0, 0);
    th->addWidget(m_yearPillSlot);
    NeuCard::Params tp;
    tp.corner = 14;
    tp.padding = QMargins(12, 10, 12, 10);
    bv->addWidget(new NeuCard(top, tp));

    // Spinner or the column.
    auto *contentHost = new QWidget;
    m_content = new QStackedLayout(contentHost);
    auto *spinHost = new QWidget;
    auto *sv = new QVBoxLayout(spinHost);
    sv->addStretch(1);
    sv->addWidget(new DsSpinner(42), 0, Qt::AlignHCenter);
    sv->addStretch(1);
    m_content->addWidget(spinHost);

    auto *column = new QWidget;
    auto *cv = new QVBoxLayout(column);
    cv->setContentsMargins(2, 2, 8, 12);
    cv->setSpacing(18);
    TesmorKpiWrapOptions ko;
    ko.minTileWidth = 240;
    ko.maxTileWidth = 320;
    ko.tileHeight = 86;
    ko.tilePadding = QMargins(14, 14, 14, 14);
    const auto block = [&](const QString &icon, const QString &title, TesmorKpiWrap *&wrap) {
        auto *b = new QWidget;
        auto *v = new QVBoxLayout(b);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        v->addWidget(sectionTitle(icon, title));
        wrap = new TesmorKpiWrap;
        wrap->setOptions(ko);
        v->addWidget(wrap);
        cv->addWidget(b);
    };
    block(QStringLiteral("assessment"), QStringLiteral("Sve ponude"), m_tilesAll);
    block(QStringLiteral("check_circle"), QStringLiteral("Prihvaćene ponude"), m_tilesAccepted);
    m_tilesAll->setObjectName(QStringLiteral("tilesAll"));
    m_tilesAccepted->setObjectName(QStringLiteral("tilesAccepted"));

    m_chart = new PonudeMonthChart;
    m_chart->setFixedHeight(260);
    cv->addWidget(titledCard(QStringLiteral("insights"), QStringLiteral("Vrijednost prihvaćenih po mjesecima"), m_chart));

    auto *topBody = new QWidget;
    m_topList = new QVBoxLayout(topBody);
    m_topList->setContentsMargins(0, 0, 0, 0);
    m_topList->setSpacing(8);
    cv->addWidget(titledCard(QStringLiteral("emoji_events"), QStringLiteral("Top kupci (prihvaćene)"), topBody));

    auto *latestBody = new QWidget;
    m_latestList = new QVBoxLayout(latestBody);
    m_latestList->setContentsMargins(0, 0, 0, 0);
    m_latestList->setSpacing(6);
    cv->addWidget(titledCard(QStringLiteral("description"), QStringLiteral("Posljednje ponude"), latestBody));
    cv->addStretch(1);

    auto *scroll = ponude_ui::plainScroll(column, "dashboardScroll");
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->addWidget(scroll);
    m_failure = new ListLoadFailure([self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->fetchDashboardData(), "offers dashboard again");
    });
    m_content->addWidget(m_failure);
    bv->addWidget(contentHost, 1);

    auto *shell = new TesmorScreenShell({appBar, body});
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    connect(m_vm, &PonudeDashboardVM::changed, this, [self] {
        if (self)
            self->rebuild();
    });
    rebuild();
    tesmor::fireAndForget(m_vm->fetchDashboardData(), "offers dashboard first load");
}

PonudeDashboard::~PonudeDashboard() { m_vm->dispose(); }

bool PonudeDashboard::showsSpinner() const { return m_content->currentIndex() == 0; }

void PonudeDashboard::snack(const QString &message) { showNeuSnackBar(this, message, NeuSnackType::error); }

void PonudeDashboard::rebuild()
{
    m_toggle->setIcon(m_vm->lineChart() ? QStringLiteral("show_chart") : QStringLiteral("bar_chart"));
    if (m_shownYear != m_vm->year()) {
        m_shownYear = m_vm->year();
        clearLayout(m_yearPillSlot->layout());
        NeuInfoPill::Params yp;
        yp.rows = {InfoRow{QStringLiteral("Godina"), m_vm->year(), false}};
        yp.icon = QStringLiteral("dashboard");
        m_yearPillSlot->layout()->addWidget(new NeuInfoPill(yp));
    }
    m_failure->setText(m_vm->loadError().value_or(QString()));
    // Nothing was loaded to show beside a failure.
    const int page = m_vm->loading() ? 0 : m_vm->loadError() ? 2 : 1;
    ponude_ui::fadeToPage(m_content, page);

    const auto tiles = [this](const QList<ponude::KpiText> &texts) {
        QList<TesmorKpiItem> items;
        for (const ponude::KpiText &t : texts) {
            TesmorKpiItem it;
            it.title = t.title;
            it.value = t.value;
            it.icon = t.icon;
            it.color = TesmorTokens::accent(this);
            items << it;
        }
        return items;
    };
    m_tilesAll->setItems(tiles(m_vm->kpiAll()));
    m_tilesAccepted->setItems(tiles(m_vm->kpiAccepted()));
    m_chart->setLineChart(m_vm->lineChart());
    m_chart->setMonths(m_vm->months());

    QStringList top;
    for (const auto &[name, total] : m_vm->topKupci())
        top << name + QStringLiteral("\t") + dashboardMoney(total);
    if (top != m_topTexts || m_topList->count() == 0) {
        m_topTexts = top;
        clearLayout(m_topList);
        if (m_vm->topKupci().isEmpty())
            m_topList->addWidget(new DsText(QStringLiteral("Nema podataka."), 13.5, 400, textAlpha(170)));
        for (const auto &[name, total] : m_vm->topKupci()) {
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(10);
            h->addWidget(new DsIcon(QStringLiteral("person"), 18, textAlpha(160)));
            auto *n = new DsText(name, 13.8, 500, textAlpha(230));
            n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            h->addWidget(n, 1);
            h->addWidget(new DsText(dashboardMoney(total), 13.8, 600, accentFn(235)));
            m_topList->addWidget(row);
        }
    }

    QStringList latest;
    for (const Ponuda &p : m_vm->latest())
        latest << p.brojPonude + QStringLiteral(" – ") + p.kupac + QStringLiteral("\n") + QStringLiteral("Datum: ") +
                      tesmor::formatDateHr(p.datum) + QStringLiteral(" • Vrijednost: ") + dashboardMoney(p.ukupno) +
                      (p.prihvacena ? QStringLiteral("\n✓") : QString());
    if (latest != m_latestTexts || m_latestList->count() == 0) {
        m_latestTexts = latest;
        m_latestRows.clear();
        clearLayout(m_latestList);
        if (m_vm->latest().isEmpty())
            m_latestList->addWidget(new DsText(QStringLiteral("Nema ponuda."), 13.5, 400, textAlpha(170)));
        QPointer<PonudeDashboard> self(this);
        for (const Ponuda &p : m_vm->latest()) {
            auto *face = new NeuTapSurface;
            face->setStateStyle([](const NeuTapSurface *s) {
                return dsStyle(s, s->pressed() ? -2 : 2, 0.65, 0.25, 14, neuBase(s), TesmorTokens::stroke(s));
            });
            face->setShadowExtent(NeuPaint::shadowExtent(2));
            face->setPadding(QMargins(12, 8, 12, 8));
            const Ponuda offer = p;
            face->setOnTap([self, offer] {
                if (self)
                    tesmor::fireAndForget(self->_otvoriPDF(offer), "offers dashboard pdf");
            });
            auto *inner = new QWidget;
            inner->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto *h = new QHBoxLayout(inner);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(10);
            h->addWidget(new DsIcon(QStringLiteral("insert_drive_file"), 20, accentFn()));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *l1 = new DsText(p.brojPonude + QStringLiteral(" – ") + p.kupac, 13.8, 500, textAlpha(235));
            l1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            auto *l2 = new DsText(QStringLiteral("Datum: ") + tesmor::formatDateHr(p.datum) +
                                      QStringLiteral(" • Vrijednost: ") + dashboardMoney(p.ukupno),
                                  12.2, 400, textAlpha(170));
            l2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            texts->addWidget(l1);
            texts->addWidget(l2);
            h->addLayout(texts, 1);
            const bool accepted = p.prihvacena;
            h->addWidget(new DsIcon(accepted ? QStringLiteral("check_circle") : QStringLiteral("pending_actions"), 20,
                                    [accepted](const QWidget *w) {
                                        QColor c = accepted ? QColor::fromRgba(TesmorTokens::successGreen)
                                                            : TesmorTokens::iconBrandOrange(w);
                                        c.setAlpha(230);
                                        return c;
                                    }));
            face->setChild(inner);
            face->setObjectName(QStringLiteral("latestOffer"));
            m_latestList->addWidget(face);
            m_latestRows << face;
        }
    }
}

QCoro::Task<void> PonudeDashboard::_otvoriPDF(Ponuda offer)
{
    QPointer<PonudeDashboard> self(this);
    QString failure;
    bool failed = false;
    try {
        co_await ponude::openPonudaPdfFrom(this, m_api, m_profile, m_prefs, m_pdfHooks, std::move(offer), true,
                                           QString());
    } catch (const std::exception &e) {
        failure = exceptionText(e);
        failed = true;
    }
    if (self && failed)
        snack(QStringLiteral("Ne mogu otvoriti PDF: ") + failure);
}

/*
 * Loads the offers dashboard and turns the stored summary into the texts of its figure cards. A
 * load asks the server four times in a row, holds the answers in locals and stores them together
 * at the end, so the summary, the months, the top customers and the newest offers come from one
 * load. The averages and card texts are worked out from that summary at each call and are not
 * cached. Choosing a year notifies and starts a load, while switching the chart only notifies.
 */
#include "ponude/vm/ponude_dashboard_vm.h"
#include "utils/hr_format.h"

#include "core/api/api_exception.h"
#include "core/offers/ponuda_api.h"
#include "core/offers/round2.h"
#include "utils/coro_utils.h"

#include <QPointer>
#include <algorithm>
#include <optional>

namespace ponude {

QString mLabel(int month) { return month >= 1 && month <= 12 ? kMonthLabels[size_t(month - 1)] : QString(); }

QList<MonthPoint> monthSeries(const QList<PrihvaceneMjesec> &rows)
{
    // All twelve points are laid down first, so the rows may come in any order: month 3 goes to
    // index 2, labelled "OŽU". If two rows name the same month, the later one replaces the
    // earlier; they are not added up.
    QList<MonthPoint> out;
    for (int m = 1; m <= 12; ++m)
        out.push_back({mLabel(m), 0, 0});
    for (const PrihvaceneMjesec &row : rows) {
        if (!row.mjesec)
            continue;
        MonthPoint &p = out[*row.mjesec - 1];
        p.count = row.count;
        p.value = row.value;
    }
    return out;
}

QList<Ponuda> newestOffers(QList<Ponuda> offers, int count)
{
    // The sort is stable, so offers of the same date keep the order in which they came. The list
    // is taken by value, which leaves the caller's order alone.
    std::stable_sort(offers.begin(), offers.end(), [](const Ponuda &a, const Ponuda &b) { return a.datum > b.datum; });
    // Without this check a list shorter than `count` would be padded with default offers.
    if (offers.size() > count)
        offers.resize(count);
    return offers;
}

QStringList yearsOffered(QDate today)
{
    QStringList out;
    for (int i = 0; i < 4; ++i)
        out << QString::number(today.year() - i);
    return out;
}

} // namespace ponude

using namespace ponude;

PonudeDashboardVM::PonudeDashboardVM(PonudaApi &api, QDate today, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_today(today), m_year(QString::number(today.year()))
{
}

int PonudeDashboardVM::yearInt() const
{
    bool ok = false;
    const int y = m_year.toInt(&ok);
    return ok ? y : m_today.year();
}

void PonudeDashboardVM::setYear(const QString &year)
{
    if (year.isEmpty())
        return;
    // Set before the load starts, because the load reads the year through yearInt().
    m_year = year;
    safeNotify();
    tesmor::fireAndForget(fetchDashboardData(), "offers dashboard load");
}

void PonudeDashboardVM::toggleChart()
{
    m_lineChart = !m_lineChart;
    safeNotify();
}

double PonudeDashboardVM::averageAll() const
{
    // The guard avoids a division by zero in a year without offers; 4 offers worth 1000 give 250.
    return m_summary.ukupnoPonuda < 1 ? 0 : m_summary.ukupnaVrijednost / double(m_summary.ukupnoPonuda);
}

double PonudeDashboardVM::averageAccepted() const
{
    return m_summary.ukupnoPrihvacene < 1 ? 0
                                          : m_summary.ukupnaVrijednostPrihvacene / double(m_summary.ukupnoPrihvacene);
}

namespace {
QString money(double v) { return priceFormat(v) + QStringLiteral(" €"); }
} // namespace

QList<KpiText> PonudeDashboardVM::kpiAll() const
{
    return {{QStringLiteral("Ukupno ponuda"), tesmor::formatIntHr(m_summary.ukupnoPonuda), QStringLiteral("description")},
            {QStringLiteral("Ukupna vrijednost"), money(m_summary.ukupnaVrijednost), QStringLiteral("euro")},
            {QStringLiteral("Ukupni RUC"), money(m_summary.ukupniRuc), QStringLiteral("trending_up")},
            {QStringLiteral("Prosječna ponuda"), money(averageAll()), QStringLiteral("analytics")}};
}

QList<KpiText> PonudeDashboardVM::kpiAccepted() const
{
    return {{QStringLiteral("Broj prihvaćenih"), tesmor::formatIntHr(m_summary.ukupnoPrihvacene),
             QStringLiteral("check_circle")},
            {QStringLiteral("Vrijednost prihvaćenih"), money(m_summary.ukupnaVrijednostPrihvacene),
             QStringLiteral("euro")},
            {QStringLiteral("RUC prihvaćenih"), money(m_summary.ukupniRucPrihvacene), QStringLiteral("trending_up")},
            {QStringLiteral("Prosjek prihvaćenih"), money(averageAccepted()), QStringLiteral("stacked_bar_chart")}};
}

QCoro::Task<void> PonudeDashboardVM::fetchDashboardData()
{
    if (isDisposed())
        co_return;
    // Read once, before the first wait, so all requests of this load ask for the same year even if
    // another is chosen meanwhile.
    const int year = yearInt();
    auto load = [this, year](VmOperations::Current current) -> QCoro::Task<void> {
        const PonudeDashboardSummary summary = co_await m_api.fetchDashboardSummary(year);
        const QList<PrihvaceneMjesec> rows = co_await m_api.fetchPrihvacenePoMjesecima(year);
        QList<MonthPoint> months = monthSeries(rows);
        QList<std::pair<QString, double>> top = co_await m_api.fetchTopKupciPrihvacene(year);
        // Unlike the three requests above this one gets no year; the cut to the newest six happens
        // here, after the answer.
        const QList<Ponuda> all = co_await m_api.fetchPonudeFiltered();
        QList<Ponuda> latest = newestOffers(all);
        // Tested after the last wait and before the first assignment: an overtaken load drops
        // everything it fetched.
        if (!current())
            co_return;
        m_summary = summary;
        m_months = std::move(months);
        m_top = std::move(top);
        m_latest = std::move(latest);
    };
    // loading() stays true until `atEnd` has set m_settled, which covers the time before the first
    // load as well.
    VmOperations::Hooks hooks{.onFailure =
                                  [this] {
                                      if (m_onError)
                                          m_onError(m_ops.error().value_or(QString()));
                                  },
                              .atEnd = [this] { m_settled = true; }};
    QCoro::Task<void> op = m_ops.runLoad(0, QStringLiteral("Greška pri dohvaćanju dashboarda: "), load, hooks);
    co_await op;
}

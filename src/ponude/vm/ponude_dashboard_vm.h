#pragma once
// The state of the offers dashboard: the year, the eight figures of the
// year's summary, the accepted value and count per month, the top customers
// and the six newest offers of any year, loaded in one go.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/offers/ponuda_api.h"
#include "core/offers/ponuda.h"
#include "core/offers/prihvacene_mjesec.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <utility>

class PonudaApi;

namespace ponude {

// The month labels of the chart, January to December. A constant table: the
// locale's own abbreviations differ between Qt versions.
inline const std::array<QString, 12> kMonthLabels = {
    QStringLiteral("SIJ"), QStringLiteral("VELJ"), QStringLiteral("OŽU"), QStringLiteral("TRA"),
    QStringLiteral("SVI"), QStringLiteral("LIP"),  QStringLiteral("SRP"), QStringLiteral("KOL"),
    QStringLiteral("RUJ"), QStringLiteral("LIS"),  QStringLiteral("STU"), QStringLiteral("PRO")};
// The label of month 1..12; empty outside.
QString mLabel(int month);

struct MonthPoint
{
    QString label;
    double value = 0; // accepted value
    qint64 count = 0; // accepted offers
};
// Twelve months from the server's rows: a row without a month (see
// PrihvaceneMjesec) is skipped; a month without a row stays 0.
QList<MonthPoint> monthSeries(const QList<PrihvaceneMjesec> &rows);

// The six newest offers by date, newest first.
QList<Ponuda> newestOffers(QList<Ponuda> offers, int count = 6);

// The years offered: this year and the three before, newest first.
QStringList yearsOffered(QDate today);

struct KpiText
{
    QString title;
    QString value;
    QString icon;
};

} // namespace ponude

class PonudeDashboardVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    PonudeDashboardVM(PonudaApi &api, QDate today, QObject *parent = nullptr);

    QString year() const { return m_year; }
    // The selected year as a number; this year when the text is no year.
    int yearInt() const;
    // A new year (an empty choice is ignored) loads again.
    void setYear(const QString &year);
    bool lineChart() const { return m_lineChart; }
    // "Promijeni graf": loads nothing.
    void toggleChart();

    // Loading from the start, before the screen asks for the first load.
    bool loading() const { return m_ops.busy() || !m_settled; }
    // The newest load's failure, until the next load starts.
    const std::optional<QString> &loadError() const { return m_ops.error(); }
    const PonudeDashboardSummary &summary() const { return m_summary; }
    double averageAll() const;
    double averageAccepted() const;
    // Empty until a load succeeded.
    const QList<ponude::MonthPoint> &months() const { return m_months; }
    const QList<std::pair<QString, double>> &topKupci() const { return m_top; }
    const QList<Ponuda> &latest() const { return m_latest; }

    QList<ponude::KpiText> kpiAll() const;
    QList<ponude::KpiText> kpiAccepted() const;

    // Every figure of the selected year. Only the newest of overlapping loads
    // is applied; a failed one keeps the last figures and reports
    // "Greška pri dohvaćanju dashboarda: " and the error's text.
    QCoro::Task<void> fetchDashboardData();
    void setErrorHandler(std::function<void(const QString &)> f) { m_onError = std::move(f); }

private:
    PonudaApi &m_api;
    QDate m_today;
    QString m_year;
    bool m_lineChart = false;
    VmOperations m_ops{*this};
    bool m_settled = false;
    PonudeDashboardSummary m_summary;
    QList<ponude::MonthPoint> m_months;
    QList<std::pair<QString, double>> m_top;
    QList<Ponuda> m_latest;
    std::function<void(const QString &)> m_onError;
};

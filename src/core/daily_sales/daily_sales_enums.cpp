/*
 * Maps the daily-sales choices to text and back, and decides whose amounts an employee filter
 * counts. The functions are pure and share no state. Three kinds of text are kept apart: label()
 * gives the wording for the screen, shiftText() and shiftFrom() the spelling that records carry to
 * and from the server, and toString() the diagnostic names. The diagnostic names are looked up by
 * position, so a change to an enumeration's order in the header must be repeated here.
 */
#include "core/daily_sales/daily_sales_enums.h"

namespace daily_sales {

QString label(ReportPeriod p)
{
    // With no default branch, a compiler that warns about switches can point out a newly added
    // period that has no label.
    switch (p) {
    case ReportPeriod::week: return QStringLiteral("Ovaj tjedan");
    case ReportPeriod::month: return QStringLiteral("Ovaj mjesec");
    case ReportPeriod::threeMonths: return QStringLiteral("Zadnja 3 mjeseca");
    case ReportPeriod::sixMonths: return QStringLiteral("Zadnjih 6 mjeseci");
    case ReportPeriod::twelveMonths: return QStringLiteral("Zadnjih 12 mjeseci");
    case ReportPeriod::customMonth: return QStringLiteral("Odaberi mjesec");
    case ReportPeriod::year: return QStringLiteral("Cijela godina");
    case ReportPeriod::all: return QStringLiteral("Svi podaci");
    }
    // Reached only by a number cast to the type that matches no enumerator; the label is then
    // empty.
    return {};
}

QString label(DataSource s)
{
    switch (s) {
    case DataSource::manual: return QStringLiteral("Ručni unos");
    case DataSource::qmr: return QStringLiteral("Sustav (QMR + VP)");
    case DataSource::combined: return QStringLiteral("Kombinirano");
    }
    return {};
}

QString label(EmployeeFilter f)
{
    switch (f) {
    case EmployeeFilter::all: return QStringLiteral("Svi");
    case EmployeeFilter::rosvika: return QStringLiteral("Rosvika");
    case EmployeeFilter::melvira: return QStringLiteral("Melvira");
    case EmployeeFilter::web: return QStringLiteral("Web");
    }
    return {};
}

QString label(Employee e)
{
    switch (e) {
    case Employee::rosvika: return QStringLiteral("Rosvika");
    case Employee::melvira: return QStringLiteral("Melvira");
    case Employee::web: return QStringLiteral("Web");
    }
    return {};
}

QString label(SalesType t) { return t == SalesType::maloprodaja ? QStringLiteral("MP") : QStringLiteral("VP"); }

QString shiftText(Shift s) { return s == Shift::druga ? QStringLiteral("druga") : QStringLiteral("prva"); }
// The comparison is case-sensitive, so "Druga" reads as prva. The spelling must stay equal to the
// one shiftText() writes, or a saved second shift would come back as the first.
Shift shiftFrom(const QString &text) { return text == u"druga" ? Shift::druga : Shift::prva; }

namespace {
// The sign is tested before the cast to size_t, which would turn -1 into a huge index. An index
// past the end gives a question mark: 2 for Shift, which has two names, reads "Shift.?".
template <size_t N> QString named(const char *type, int index, const std::array<const char *, N> &names)
{
    const char *value = (index >= 0 && size_t(index) < N) ? names[size_t(index)] : "?";
    return QString::fromLatin1(type) + QLatin1Char('.') + QString::fromLatin1(value);
}
} // namespace

QString toString(ReportPeriod v)
{
    // Position decides the name: sixMonths is the fourth enumerator, index 3, and gives
    // "ReportPeriod.sixMonths". A ninth name would not compile until the array size is raised too.
    return named("ReportPeriod", int(v), std::array<const char *, 8>{"week", "month", "threeMonths", "sixMonths",
                                                                     "twelveMonths", "customMonth", "year", "all"});
}
QString toString(DataSource v)
{
    return named("DataSource", int(v), std::array<const char *, 3>{"manual", "qmr", "combined"});
}
QString toString(EmployeeFilter v)
{
    return named("EmployeeFilter", int(v), std::array<const char *, 4>{"all", "rosvika", "melvira", "web"});
}
QString toString(Employee v)
{
    return named("Employee", int(v), std::array<const char *, 3>{"rosvika", "melvira", "web"});
}
QString toString(SalesType v)
{
    return named("SalesType", int(v), std::array<const char *, 2>{"maloprodaja", "veleprodaja"});
}
QString toString(Shift v) { return named("Shift", int(v), std::array<const char *, 2>{"prva", "druga"}); }
QString toString(SaveState v)
{
    return named("SaveState", int(v), std::array<const char *, 4>{"idle", "saving", "success", "error"});
}
QString toString(VisitorPart v)
{
    return named("VisitorPart", int(v), std::array<const char *, 2>{"jutro", "poslijepodne"});
}
QString toString(DailySalesTab v)
{
    return named("DailySalesTab", int(v), std::array<const char *, 2>{"unos", "dnevno"});
}

// Compares by name because the two enumerations number their people differently: rosvika is 1 in
// EmployeeFilter, where all comes first, but 0 in Employee. A cast between them would pick the
// wrong person.
bool admits(EmployeeFilter f, Employee e)
{
    switch (f) {
    case EmployeeFilter::all: return true;
    case EmployeeFilter::rosvika: return e == Employee::rosvika;
    case EmployeeFilter::melvira: return e == Employee::melvira;
    case EmployeeFilter::web: return e == Employee::web;
    }
    return false;
}

} // namespace daily_sales

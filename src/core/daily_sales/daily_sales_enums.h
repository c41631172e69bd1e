#pragma once
// The choices of the daily-sales feature: report filters and the entry form.
#include <QString>
#include <array>

enum class ReportPeriod { week, month, threeMonths, sixMonths, twelveMonths, customMonth, year, all };
enum class DataSource { manual, qmr, combined };
enum class EmployeeFilter { all, rosvika, melvira, web };
enum class Employee { rosvika, melvira, web };
enum class SalesType { maloprodaja, veleprodaja };
enum class Shift { prva, druga };
enum class SaveState { idle, saving, success, error };
enum class VisitorPart { jutro, poslijepodne };
enum class DailySalesTab { unos, dnevno };

namespace daily_sales {

// Declaration order of every value, for loops and drop-downs.
inline constexpr std::array<ReportPeriod, 8> kAllReportPeriods{
    ReportPeriod::week,        ReportPeriod::month,       ReportPeriod::threeMonths, ReportPeriod::sixMonths,
    ReportPeriod::twelveMonths, ReportPeriod::customMonth, ReportPeriod::year,       ReportPeriod::all};
// The order in which the report filter bar offers them.
inline constexpr std::array<ReportPeriod, 8> kReportPeriodMenuOrder{
    ReportPeriod::week,      ReportPeriod::month, ReportPeriod::threeMonths,  ReportPeriod::customMonth,
    ReportPeriod::sixMonths, ReportPeriod::year,  ReportPeriod::twelveMonths, ReportPeriod::all};
inline constexpr std::array<DataSource, 3> kDataSourceMenuOrder{DataSource::combined, DataSource::manual,
                                                                DataSource::qmr};
inline constexpr std::array<EmployeeFilter, 4> kEmployeeFilterMenuOrder{
    EmployeeFilter::all, EmployeeFilter::rosvika, EmployeeFilter::melvira, EmployeeFilter::web};
inline constexpr std::array<Employee, 3> kEmployees{Employee::rosvika, Employee::melvira, Employee::web};
inline constexpr std::array<SalesType, 2> kSalesTypes{SalesType::maloprodaja, SalesType::veleprodaja};

// Labels of the report filter bar and of the entry form.
QString label(ReportPeriod p);
QString label(DataSource s);
QString label(EmployeeFilter f);
QString label(Employee e);      // "Rosvika", "Melvira", "Web"
QString label(SalesType t);     // "MP", "VP"

// Wire text of a shift ("prva"/"druga") and its lenient reading: exactly
// "druga" is the second shift, anything else the first.
QString shiftText(Shift s);
Shift shiftFrom(const QString &text);

// Diagnostic text form: the enumeration's name, a point and the value's name
// (SaveState.saving).
QString toString(ReportPeriod v);
QString toString(DataSource v);
QString toString(EmployeeFilter v);
QString toString(Employee v);
QString toString(SalesType v);
QString toString(Shift v);
QString toString(SaveState v);
QString toString(VisitorPart v);
QString toString(DailySalesTab v);

// Whether the employee filter counts that employee's amounts.
bool admits(EmployeeFilter f, Employee e);

} // namespace daily_sales

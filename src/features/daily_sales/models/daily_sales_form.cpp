#include "features/daily_sales/models/daily_sales_form.h"
#include "utils/hr_format.h"

DailySalesForm DailySalesForm::empty()
{
    DailySalesForm f;
    f.reset();
    return f;
}

QString DailySalesForm::get(Employee e, SalesType t) const
{
    const auto outer = values.find(e);
    if (outer == values.end())
        return QStringLiteral("0");
    const auto inner = outer->second.find(t);
    return inner == outer->second.end() ? QStringLiteral("0") : inner->second;
}

void DailySalesForm::set(Employee e, SalesType t, const QString &text) { values[e][t] = text; }

double DailySalesForm::asDouble(Employee e, SalesType t) const
{
    // A cell holds what is being typed as well as what was committed.
    return tesmor::parseMoneyLoose(get(e, t));
}

void DailySalesForm::reset()
{
    for (Employee e : daily_sales::kEmployees)
        for (SalesType t : daily_sales::kSalesTypes)
            set(e, t, QStringLiteral("0"));
}

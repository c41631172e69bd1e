#include "features/daily_sales/models/daily_sales_form.h"
#include "utils/hr_format.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

DailySalesForm DailySalesForm::empty()
{
    DailySalesForm f;
    f.reset();
    return f;
}

tesmor::TypedAmount DailySalesForm::get(Employee e, SalesType t) const
{
    const auto outer = values.find(e);
    if (outer == values.end())
        return QStringLiteral("0");
    const auto inner = outer->second.find(t);
    return inner == outer->second.end() ? QStringLiteral("0") : inner->second;
}

void DailySalesForm::set(Employee e, SalesType t, const tesmor::TypedAmount &typed) { values[e][t] = typed; }

double DailySalesForm::asDouble(Employee e, SalesType t) const
{
    // A cell holds what is being typed as well as what was committed.
    return tesmor::parseMoneyLoose(get(e, t));
}

bool DailySalesForm::reads(Employee e, SalesType t) const
{
    const tesmor::TypedAmount typed = get(e, t);
    return typed.isBlank() || typed.value().has_value();
}

std::optional<std::pair<Employee, SalesType>> DailySalesForm::refusedCell() const
{
    for (Employee e : daily_sales::kEmployees)
        for (SalesType t : daily_sales::kSalesTypes)
            if (!reads(e, t))
                return std::pair{e, t};
    return std::nullopt;
}

std::optional<QString> DailySalesForm::refusal() const
{
    const auto cell = refusedCell();
    if (!cell)
        return std::nullopt;
    const auto [e, t] = *cell;
    return QStringLiteral("%1, %2: %3 nije iznos. Upišite iznos, npr. 1.234,50.")
        .arg(daily_sales::label(e),
             t == SalesType::maloprodaja ? QStringLiteral("maloprodaja") : QStringLiteral("veleprodaja"),
             get(e, t).shown().quoted());
}

void DailySalesForm::reset()
{
    for (Employee e : daily_sales::kEmployees)
        for (SalesType t : daily_sales::kSalesTypes)
            set(e, t, QStringLiteral("0"));
}

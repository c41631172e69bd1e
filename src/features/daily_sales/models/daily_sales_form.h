#pragma once
// The entry form of one day: six amount texts, as typed or as stored.
#include "core/daily_sales/daily_sales_enums.h"
#include "utils/typed_amount.h"

#include <QString>
#include <map>
#include <optional>
#include <utility>

struct DailySalesForm
{
    std::map<Employee, std::map<SalesType, tesmor::TypedAmount>> values;

    // All three employees, both amounts "0".
    static DailySalesForm empty();

    tesmor::TypedAmount get(Employee e, SalesType t) const;
    void set(Employee e, SalesType t, const tesmor::TypedAmount &typed);
    // The cell's amount (parseMoneyLoose), 0 when it does not read.
    double asDouble(Employee e, SalesType t) const;
    // Whether the cell reads as an amount (a blank one counts as 0).
    bool reads(Employee e, SalesType t) const;
    // What refuses the form while a cell does not read as an amount ("abc"
    // is no 0,00): the first such cell, named; none when every cell reads.
    std::optional<QString> refusal() const;
    // The cell that refusal names (the first that does not read).
    std::optional<std::pair<Employee, SalesType>> refusedCell() const;
    void reset();
};

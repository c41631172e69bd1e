#pragma once
// The wholesale analysis's texts and pure rules, widget-free so that they are
// tested headless: figure formats, the customer and document headings, the
// export rows, the rule editor's reading of its inputs, the import settings
// and the quick periods.
#include "core/sales/sale_models.h"
#include "core/sales/sales_enums.h"
#include "features/wholesale/models/wholesale_models.h"
#include "utils/date_range.h"
#include "utils/excel_export_helper.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>
#include <vector>


namespace wholesale {

// A percentage with one decimal and a decimal point: 7.25 → "7.3%".
QString pct(double value);
// Euro in the Croatian form: 1.234,50 €.
QString money(double amount);
// The customer's name, or its code when the name is empty.
QString cname(const WholesaleCustomerStat &c);
// "2024-08" → "08.2024."; any other text unchanged.
QString fmtMonth(const QString &text);
// The last twelve months of the server's list, its last entry first.
std::vector<WholesaleCustomerMonthlyPoint> lastTwelveMonthsNewestFirst(
    const std::vector<WholesaleCustomerMonthlyPoint> &monthly);

// A customer details dialog's title and subtitle.
QString customerTitle(const WholesaleCustomerStat &summary);
QString customerSubtitle(const WholesaleCustomerStat &summary);

// The document details' heading: each value from the answer's summary when
// it has it (and it reads), else from the tapped row.
struct DocHeading
{
    QString date;
    QString label;
    QString customerName;
    QString customerCode;
    double total = 0;
    qint64 lineCount = 0;
};
DocHeading docHeading(const WholesaleDoc &row, const std::optional<Json> &summary);
// "05.03.2024. - Kupac d.o.o. (K01)", the code "-" when empty.
QString docHeadingFirstLine(const DocHeading &h);
// "3 stavki - 150,50 €".
QString docHeadingSecondLine(const DocHeading &h);
// The quantity with its decimals (tesmor::formatQtyHr) and the unit:
// 2.5 → "2,5 KOM".
QString lineQuantity(double quantity, const QString &jmj);

// The export: ten columns and one row per line.
QStringList exportHeaders();
ExcelExportHelper::Rows exportRows(const std::vector<SaleRecord> &lines);
// "Analiza_VP_20250314_0930.xlsx".
QString exportFileName(const QDateTime &now);

// Exclusion rules: the field and match codes with their labels, in the
// order the editor offers them; an unknown code is shown as it is.
const QList<std::pair<QString, QString>> &fieldOptions();
const QList<std::pair<QString, QString>> &matchOptions();
QString fieldLabel(const QString &code);
QString matchLabel(const QString &code);

// What the rule editor hands back.
struct RuleDraft
{
    std::optional<qint64> id;
    bool active = true;
    QString fieldName;
    QString matchType;
    QString pattern;
    QString reason;
    qint64 priority = 100;
    bool operator==(const RuleDraft &) const = default;
};
// The editor's inputs as typed.
struct RuleInputs
{
    std::optional<qint64> id;
    bool active = true;
    QString fieldName = QStringLiteral("opis");
    QString matchType = QStringLiteral("contains");
    QString pattern;
    QString reason = QStringLiteral("Ručno pravilo");
    QString priority = QStringLiteral("100");
};
// The starting inputs for a rule (a new rule when none).
RuleInputs ruleInputsFor(const std::optional<WholesaleExclusionRule> &rule);
// The draft, or the error the editor shows ("Unesi uzorak za podudaranje.").
std::variant<RuleDraft, QString> ruleDraftFrom(const RuleInputs &in);
// "Obrisati pravilo?\n\nOpis stavke | Sadrži | \"najam\"".
QString deleteQuestion(const WholesaleExclusionRule &rule);


using DateRange = tesmor::DateRange;
// A quick period as of `now`: the retail screen's rule (calendar days), so
// both analyses mean the same days by "Prošli tjedan".
DateRange quickRange(QuickRange r, const QDateTime &now);
// "yyyy-MM-dd" of a moment's calendar date.
QString isoDate(const QDateTime &moment);

} // namespace wholesale

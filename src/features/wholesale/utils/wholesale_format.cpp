/*
 * Turns wholesale figures, customers, documents and sale lines into the texts and rows the screen,
 * its dialogs and the Excel export show, and reads the rule editor's inputs back into a checked
 * draft. The functions keep no state and touch no widget; the option lists are built once and
 * shared. A rule makes a round trip: ruleInputsFor fills the editor, ruleDraftFrom trims, checks
 * and clamps what comes back, and the labels for its codes come from the same lists the editor
 * offers. Missing or unreadable values mostly fall back to a default or to the raw text instead of
 * failing.
 */
#include "features/wholesale/utils/wholesale_format.h"
#include "core/text/field_limit_check.h"

#include "utils/export_cells.h"
#include "utils/hr_format.h"
#include "core/sales/sales_table_logic.h"
#include "utils/text_utils.h"

#include <QDate>
#include <cmath>

namespace json = tesmor::json;

namespace wholesale {

QString pct(double value)
{
    // NaN and infinity, such as from a division by zero, are shown as 0 %.
    if (!std::isfinite(value))
        value = 0;
    // Rounded half away from zero at one decimal (7.25 → 7.3), never "-0.0".
    double tenths = std::round(value * 10.0);
    // For -0.04 the product -0.4 rounds to -0.0, which compares equal to 0, so this assignment
    // puts a plain zero in its place and drops the sign.
    if (tenths == 0)
        tenths = 0;
    return tesmor::formatPercentHr(tenths / 10.0, 1);
}

QString money(double amount) { return tesmor::formatMoneyHrEur(amount); }

// With both name and code empty the result is empty; customerTitle is the variant with a last
// fallback.
QString cname(const WholesaleCustomerStat &c) { return c.customerName.isEmpty() ? c.customerCode : c.customerName; }

QString fmtMonth(const QString &text)
{
    // The length check keeps full dates and other texts away from the parser. "2024-13" passes it,
    // but gives no valid date and so also comes back unchanged.
    if (text.size() != 7)
        return text;
    const QDate d = QDate::fromString(text + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("MM.yyyy.")) : text;
}

std::vector<WholesaleCustomerMonthlyPoint> lastTwelveMonthsNewestFirst(
    const std::vector<WholesaleCustomerMonthlyPoint> &monthly)
{
    // The cap keeps the reverse iterator inside the list when it has fewer than twelve entries.
    // With 15 entries the result holds the 15th down to the 4th; an empty list gives an empty one.
    // The result is newest first as long as the input runs from oldest to newest.
    const size_t n = std::min<size_t>(12, monthly.size());
    return std::vector<WholesaleCustomerMonthlyPoint>(monthly.rbegin(), monthly.rbegin() + qsizetype(n));
}

QString customerTitle(const WholesaleCustomerStat &s)
{
    if (!s.customerName.isEmpty())
        return s.customerName;
    return s.customerCode.isEmpty() ? QStringLiteral("Kupac") : s.customerCode;
}

QString customerSubtitle(const WholesaleCustomerStat &s)
{
    return QStringLiteral("Šifra: ") + (s.customerCode.isEmpty() ? QStringLiteral("-") : s.customerCode) +
           QStringLiteral(" - Dokumenti: ") + tesmor::formatIntHr(s.docsCount);
}

// The date has no counterpart in the summary and comes from the row. Texts are taken from the
// summary as soon as the member is given, while the two numbers fall back to the row a second time
// when the given member does not read as a number.
DocHeading docHeading(const WholesaleDoc &row, const std::optional<Json> &summary)
{
    // A summary member counts when it is there and not null.
    auto given = [&](const char *key) -> const Json * {
        if (!summary)
            return nullptr;
        // The pointer leads into the caller's summary, so it is valid just as long as that object
        // is.
        const Json *v = json::find(*summary, key);
        return v && !v->is_null() ? v : nullptr;
    };
    DocHeading h;
    h.date = row.date;
    const Json *label = given("docNoLabel");
    h.label = label ? json::text(*label) : row.docNoLabel;
    const Json *name = given("customerName");
    h.customerName = name ? json::text(*name) : row.customerName;
    const Json *code = given("customerCode");
    h.customerCode = code ? json::text(*code) : row.customerCode;
    const Json *total = given("totalNet");
    h.total = total ? json::decimalFromText(*total).value_or(row.totalNet) : row.totalNet;
    const Json *lines = given("lineCount");
    h.lineCount = lines ? json::intFromText(*lines).value_or(row.lineCount) : row.lineCount;
    return h;
}

QString docHeadingFirstLine(const DocHeading &h)
{
    return sales_table::hrDate(h.date) + QStringLiteral(" - ") + h.customerName + QStringLiteral(" (") +
           (h.customerCode.isEmpty() ? QStringLiteral("-") : h.customerCode) + QLatin1Char(')');
}

QString docHeadingSecondLine(const DocHeading &h)
{
    return tesmor::itemsHr(h.lineCount) + QStringLiteral(" - ") + money(h.total);
}

QString lineQuantity(double quantity, const QString &jmj)
{
    return tesmor::formatQtyHr(quantity) + QLatin1Char(' ') + jmj;
}

QStringList exportHeaders()
{
    return {QStringLiteral("Datum"),         QStringLiteral("Dokument"), QStringLiteral("Kupac"),
            QStringLiteral("Šifra"),         QStringLiteral("Naziv artikla"), QStringLiteral("JMJ"),
            QStringLiteral("Količina"),      QStringLiteral("Neto CIJ"), QStringLiteral("Neto Iznos"),
            QStringLiteral("Profit")};
}

// The cells must stay in the order of exportHeaders, as nothing but the position ties a value to
// its column.
ExcelExportHelper::Rows exportRows(const std::vector<SaleRecord> &lines)
{
    ExcelExportHelper::Rows rows;
    rows.reserve(qsizetype(lines.size()));
    for (const SaleRecord &r : lines) {
        // A missing or empty label is replaced by the bare document number.
        const QString doc = r.docNoLabel && !r.docNoLabel->isEmpty() ? *r.docNoLabel : QString::number(r.docNo);
        // The unit price is derived: revenue 30 for quantity 4 gives 7.5. A quantity of zero or
        // less, or a missing revenue, gives 0, which also keeps the division away from zero.
        const double unit = r.revenue && r.quantity > 0 ? *r.revenue / r.quantity : 0.0;
        rows.append(QVariantList{sales_table::hrDate(r.date), doc, QString(r.customerName.value_or(QString())),
                                 r.sku.str(), r.productName.str(), r.jmj.str(), r.quantity, export_cells::money(unit),
                                 export_cells::money(r.revenue.value_or(0.0)),
                                 export_cells::money(r.profitAmount.value_or(0.0))});
    }
    return rows;
}

QString exportFileName(const QDateTime &now)
{
    // The name is exact to the minute, so two exports within one minute get the same name.
    return QStringLiteral("Analiza_VP_") + now.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".xlsx");
}

const QList<std::pair<QString, QString>> &fieldOptions()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference.
    static const QList<std::pair<QString, QString>> options{
        {QStringLiteral("sku"), QStringLiteral("Šifra artikla")},
        {QStringLiteral("product_name"), QStringLiteral("Naziv artikla")},
        {QStringLiteral("opis"), QStringLiteral("Opis stavke")},
        {QStringLiteral("customer_name"), QStringLiteral("Naziv kupca")},
        {QStringLiteral("customer_code"), QStringLiteral("Šifra kupca")},
        {QStringLiteral("doc_no"), QStringLiteral("Broj dokumenta")}};
    return options;
}

const QList<std::pair<QString, QString>> &matchOptions()
{
    static const QList<std::pair<QString, QString>> options{{QStringLiteral("contains"), QStringLiteral("Sadrži")},
                                                           {QStringLiteral("equals"), QStringLiteral("Jednako")},
                                                           {QStringLiteral("starts_with"), QStringLiteral("Pocinje sa")}};
    return options;
}

static QString labelIn(const QList<std::pair<QString, QString>> &options, const QString &code)
{
    // Returning the code itself keeps a rule with an unlisted code readable in the editor and in
    // the delete question.
    for (const auto &[c, label] : options)
        if (c == code)
            return label;
    return code;
}

QString fieldLabel(const QString &code) { return labelIn(fieldOptions(), code); }
QString matchLabel(const QString &code) { return labelIn(matchOptions(), code); }

RuleInputs ruleInputsFor(const std::optional<WholesaleExclusionRule> &rule)
{
    RuleInputs in;
    if (!rule)
        return in;
    in.id = rule->id;
    in.active = rule->active;
    in.fieldName = rule->fieldName;
    in.matchType = rule->matchType;
    in.pattern = rule->pattern;
    // An empty stored reason leaves the default text of RuleInputs in place.
    if (!rule->reason.isEmpty())
        in.reason = rule->reason;
    in.priority = QString::number(rule->priority);
    return in;
}

// The pattern is checked before the reason, so with both too long the message is about the
// pattern.
std::variant<RuleDraft, QString> ruleDraftFrom(const RuleInputs &in)
{
    RuleDraft d;
    d.pattern = tesmor::trim(in.pattern);
    if (d.pattern.isEmpty())
        return QStringLiteral("Unesi uzorak za podudaranje.");
    d.reason = tesmor::trim(in.reason);
    // Lengths are measured after trimming, so surrounding spaces do not count against the limit,
    // and before the default reason is filled in.
    for (const auto &[limit, text] : {std::pair{&tesmor::limits::wholesaleRules::pattern, d.pattern},
                                      std::pair{&tesmor::limits::wholesaleRules::reason, d.reason}})
        if (std::optional<QString> refusal = tesmor::limits::tooLong(*limit, text))
            return *refusal;
    if (d.reason.isEmpty())
        d.reason = QStringLiteral("Ručno pravilo");
    // Text that does not read as a whole number counts as 100 and is not refused.
    d.priority = json::intFromText(Json(tesmor::trim(in.priority).toStdString())).value_or(100);
    // Out-of-range numbers are pulled to the nearest bound: "0" becomes 1 and "20000" becomes
    // 9999.
    d.priority = std::clamp<qint64>(d.priority, 1, 9999);
    d.id = in.id;
    d.active = in.active;
    d.fieldName = in.fieldName;
    d.matchType = in.matchType;
    return d;
}

QString deleteQuestion(const WholesaleExclusionRule &rule)
{
    return QStringLiteral("Obrisati pravilo?\n\n") + fieldLabel(rule.fieldName) + QStringLiteral(" | ") +
           matchLabel(rule.matchType) + QStringLiteral(" | \"") + rule.pattern + QLatin1Char('"');
}

DateRange quickRange(QuickRange r, const QDateTime &now) { return quickRangeOf(r, now); }

QString isoDate(const QDateTime &moment) { return moment.date().toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace wholesale

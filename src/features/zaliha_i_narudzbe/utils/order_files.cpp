#include "features/zaliha_i_narudzbe/utils/order_files.h"
#include "features/zaliha_i_narudzbe/utils/stock_orders_logic.h"
#include "utils/text_utils.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace order_files {

QString numberText(double v)
{
    if (!std::isfinite(v))
        return {};
    if (v == 0)
        return std::signbit(v) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    // The shortest digits that read back, as d.ddde±x.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    const std::string sci(buf, r.ptr);
    const auto e = sci.find('e');
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::stoi(sci.substr(e + 1));
    const QString sign = v < 0 ? QStringLiteral("-") : QString();
    const QString d = QString::fromLatin1(digits.c_str());
    const double mag = std::fabs(v);
    if (mag >= 1e21 || mag < 1e-6) {
        QString m = d.left(1);
        if (d.size() > 1)
            m += u'.' + d.mid(1);
        return sign + m + u'e' + (exponent < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
               QString::number(std::abs(exponent));
    }
    const int point = exponent + 1; // digits before the decimal point
    if (point >= d.size())
        return sign + d + QString(point - d.size(), u'0') + QStringLiteral(".0");
    if (point > 0)
        return sign + d.left(point) + u'.' + d.mid(point);
    return sign + QStringLiteral("0.") + QString(-point, u'0') + d;
}

namespace {

struct Column
{
    QString sheetHeader;
    QString csvHeader; // empty: not in the CSV
    bool unit = false;
    std::function<QString(const OrderDraftLine &)> value;
};

QString opt(const std::optional<QString> &t) { return t.value_or(QString()); }

const QList<Column> &attachmentColumns()
{
    static const QList<Column> columns{
        {QStringLiteral("Dobavljač"), QStringLiteral("Dobavljac"), false, [](const OrderDraftLine &l) { return l.supplierName; }},
        {QStringLiteral("SKU"), QStringLiteral("SKU"), false, [](const OrderDraftLine &l) { return l.sku; }},
        {QStringLiteral("Naziv"), QStringLiteral("Naziv"), false, [](const OrderDraftLine &l) { return l.naziv; }},
        {QStringLiteral("JMJ"), QStringLiteral("JMJ"), true, [](const OrderDraftLine &l) { return opt(l.jmj); }},
        {QStringLiteral("Količina"), QStringLiteral("Kolicina"), false,
         [](const OrderDraftLine &l) { return QString::number(l.qty); }},
        {QStringLiteral("Nabavna"), QStringLiteral("Nabavna"), false,
         [](const OrderDraftLine &l) { return l.unitCost ? numberText(*l.unitCost) : QString(); }},
        {QStringLiteral("Ukupno"), QStringLiteral("Ukupno"), false,
         [](const OrderDraftLine &l) { return l.unitCost ? numberText(*l.unitCost * double(l.qty)) : QString(); }},
        {QStringLiteral("Zadnja primka"), QString(), false, [](const OrderDraftLine &l) { return opt(l.lastPrimkaDate); }},
        {QStringLiteral("Zadnja prodaja"), QStringLiteral("Zadnja prodaja"), false,
         [](const OrderDraftLine &l) { return opt(l.lastSaleDate); }},
        {QStringLiteral("Prodano 30d"), QStringLiteral("Prodano 30d"), false,
         [](const OrderDraftLine &l) { return numberText(l.sold30d); }},
        {QStringLiteral("Prodano 365d"), QStringLiteral("Prodano 365d"), false,
         [](const OrderDraftLine &l) { return numberText(l.sold365d); }},
    };
    return columns;
}

QList<QStringList> attachmentRows(const QList<OrderDraftLine> &lines, Columns columns, bool csv)
{
    QList<const Column *> used;
    for (const Column &c : attachmentColumns())
        if ((!c.unit || columns == Columns::withUnit) && (!csv || !c.csvHeader.isEmpty()))
            used << &c;
    QList<QStringList> rows;
    QStringList header;
    for (const Column *c : used)
        header << (csv ? c->csvHeader : c->sheetHeader);
    rows << header;
    for (const OrderDraftLine &l : lines) {
        QStringList row;
        for (const Column *c : used)
            row << c->value(l);
        rows << row;
    }
    return rows;
}

} // namespace

QList<QStringList> attachmentSheetRows(const QList<OrderDraftLine> &lines, Columns columns)
{
    return attachmentRows(lines, columns, false);
}

QList<QStringList> attachmentCsvRows(const QList<OrderDraftLine> &lines, Columns columns)
{
    return attachmentRows(lines, columns, true);
}

QString csvEscape(const QString &text) { return stock_orders::csvField(text, stock_orders::CsvQuoting::lfOnly); }

QByteArray attachmentCsvBytes(const QList<QStringList> &rows)
{
    return stock_orders::csvBytes(rows, stock_orders::CsvQuoting::lfOnly);
}

QList<QStringList> exportRows(const QList<OrderAdminLine> &lines)
{
    QList<QStringList> rows{{QStringLiteral("Dobavljac"), QStringLiteral("SKU"), QStringLiteral("Naziv"),
                             QStringLiteral("JMJ"), QStringLiteral("Kolicina"), QStringLiteral("Nabavna"),
                             QStringLiteral("Ukupno"), QStringLiteral("Zadnja primka"), QStringLiteral("Zadnja prodaja"),
                             QStringLiteral("Prodano 30d"), QStringLiteral("Prodano 365d")}};
    for (const OrderAdminLine &l : lines) {
        const QString supplier = l.supplierName && !tesmor::isBlank(*l.supplierName) ? tesmor::trim(*l.supplierName)
                                                                                     : QStringLiteral("-");
        rows << QStringList{supplier,
                            opt(l.sku),
                            opt(l.naziv),
                            opt(l.jmj),
                            QString::number(l.qty),
                            l.unitCost ? numberText(*l.unitCost) : QString(),
                            l.unitCost ? numberText(*l.unitCost * double(l.qty)) : QString(),
                            opt(l.lastPrimkaDate),
                            opt(l.lastSaleDate),
                            numberText(l.sold30d),
                            numberText(l.sold365d)};
    }
    return rows;
}

QString safeFileName(const QString &name)
{
    static const QRegularExpression forbidden(QStringLiteral(R"([<>:"/\\|?*])"));
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString s = name;
    s.replace(forbidden, QStringLiteral("_"));
    s.replace(blanks, QStringLiteral("_"));
    s.replace(underscores, QStringLiteral("_"));
    return s;
}

} // namespace order_files

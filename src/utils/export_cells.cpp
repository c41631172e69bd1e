/*
 * Makes the typed cells of an exported table, recognises them again and renders them as CSV text.
 * Money and days travel in variants under types of their own, so moneyOf and dayOf can tell them
 * from a plain double or text by exact type. Amounts are rounded when the cell is made, not when
 * it is written, so each output starts from the same cents.
 */
#include "utils/export_cells.h"
#include "utils/text_utils.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace export_cells {

double roundedToCents(double euros)
{
    if (!std::isfinite(euros))
        return 0;
    // 1.005 times 100 is 100.49999999999999 as a double, which rounds to 100 and so gives 1.00.
    const double cents = std::round(euros * 100.0) / 100.0;
    return cents == 0 ? 0.0 : cents; // no "-0.00"
}

QVariant money(double euros) { return QVariant::fromValue(Money{roundedToCents(euros)}); }

QVariant money(const std::optional<double> &euros) { return euros ? money(*euros) : QVariant(QString()); }

std::optional<double> moneyOf(const QVariant &cell)
{
    if (cell.metaType() != QMetaType::fromType<Money>())
        return std::nullopt;
    return cell.value<Money>().euros;
}

std::optional<QDate> dayOf(const QVariant &cell)
{
    if (cell.metaType() != QMetaType::fromType<Day>())
        return std::nullopt;
    return cell.value<Day>().date;
}

QVariant date(const std::optional<QString> &stored)
{
    if (!stored || tesmor::isBlank(*stored))
        return QString();
    const QString text = tesmor::trim(*stored);
    // Only the first ten characters are parsed: "2025-03-07 10:15:00" gives the day 2025-03-07 and
    // leaves " 10:15:00" as the rest.
    const QDate day = QDate::fromString(text.left(10), Qt::ISODate);
    const QString rest = text.mid(10);
    // A time may follow the day ("2025-03-07 10:15:00", "…T10:15:00"); a
    // text that only begins like a date stays a text.
    if (day.isValid() && (rest.isEmpty() || rest.front() == u' ' || rest.front() == u'T'))
        return QVariant::fromValue(Day{day});
    return text;
}

QString realText(double v)
{
    if (!std::isfinite(v))
        return {};
    // Without this case zero would pass the test for values below 1e-6 and come out as "0e+0". The
    // sign is kept so that negative zero reads back as such.
    if (v == 0)
        return std::signbit(v) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    // The shortest digits that read back, as d.ddde±x.
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that round-trip: 1550.88 comes as
    // 1.55088e+03, which leaves the digits "155088" and the exponent 3.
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
    // 12000 has the digits "12" and point 5, so three zeros are added: "12000.0".
    if (point >= d.size())
        return sign + d + QString(point - d.size(), u'0') + QStringLiteral(".0");
    if (point > 0)
        return sign + d.left(point) + u'.' + d.mid(point);
    // 0.00125 has the digits "125" and point -2, so two zeros go before them.
    return sign + QStringLiteral("0.") + QString(-point, u'0') + d;
}

QString csvText(const QVariant &cell)
{
    if (const std::optional<double> euros = moneyOf(cell))
        return QString::number(*euros, 'f', 2);
    if (const std::optional<QDate> day = dayOf(cell))
        return day->toString(QStringLiteral("dd.MM.yyyy"));
    if (cell.typeId() == QMetaType::Double || cell.typeId() == QMetaType::Float)
        return realText(cell.toDouble());
    return cell.isNull() ? QString() : cell.toString();
}

// Bool is not among the types, so true does not count as 1 and a workbook can give it a boolean
// cell.
bool isNumber(const QVariant &cell)
{
    switch (cell.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace export_cells

/*
 * Converts dates, amounts and counts to the texts of the interface and of storage, and reads dates
 * back from text. Money, percentages and short figures are shown through formatDecimalHr, counts
 * and quantities through formatIntHr. Both group a bare run of digits, so the sign is taken off
 * first and put back last. Storage texts have a decimal point and no grouping. The date parsers
 * answer nothing for text they cannot use, while the display formatters for doubles show a value
 * that is not finite as zero.
 */
#include "utils/hr_format.h"

#include <QRegularExpression>
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace tesmor {

namespace {
// C++ division cuts toward zero, while this rounds down: -1 by 12 gives -1, not 0. makeDate needs
// that to carry months before January into the year before.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The width counts digits only and the minus comes on top, so -5 at width 4 gives "-0005". A
// longer number is not cut.
QString pad(qint64 n, int width)
{
    if (n < 0)
        return QLatin1Char('-') + QString::number(-n).rightJustified(width, QLatin1Char('0'));
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

QString groupThousands(const QString &digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A point goes in where the number of digits still to come is a multiple of three: 1234567
        // gets them before indexes 1 and 4, giving 1.234.567. The input must be digits alone, as a
        // minus would be counted too and -123 would become "-.123".
        if (i > 0 && (n - i) % 3 == 0)
            out.append(QLatin1Char('.'));
        out.append(digits.at(i));
    }
    return out;
}
} // namespace

// Month and day may run over in either direction: month 14 of 2024 is February 2025, and day 0 is
// the last day of the month before.
QDate makeDate(qint64 year, qint64 month, qint64 day)
{
    const qint64 m0 = month - 1;
    const qint64 y = year + floorDiv(m0, 12);
    const int m = int(m0 - floorDiv(m0, 12) * 12) + 1;
    // The bounds keep the year within what the cast to int below can hold.
    if (y < -1000000 || y > 1000000)
        return {};
    // QDate has no year 0; the proleptic calendar here needs none in practice.
    const QDate first(int(y), m, 1);
    if (!first.isValid())
        return {};
    return first.addDays(day - 1);
}

QString yyyyMmDd(const QDate &d)
{
    return pad(d.year(), 4) + QLatin1Char('-') + pad(d.month(), 2) + QLatin1Char('-') + pad(d.day(), 2);
}
QString yyyyMmDd(const QDateTime &moment) { return yyyyMmDd(moment.date()); }
QString yyyyMm(const QDate &d) { return pad(d.year(), 4) + QLatin1Char('-') + pad(d.month(), 2); }
QString yyyyMm(const QDateTime &moment) { return yyyyMm(moment.date()); }

// Splits at the hyphens; a part that is empty or no number ends the parse. Parts need no fixed
// width, so "2025-3-7" is read too. As makeDate carries surplus days over, "2025-02-30" gives 2
// March 2025.
std::optional<QDate> parseYyyyMmDd(QStringView text)
{
    qint64 parts[3];
    int count = 0;
    qsizetype start = 0;
    // Runs one step past the end, so that the last part is closed by the same code as the others.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != u'-')
            continue;
        if (count == 3)
            return std::nullopt;
        bool ok = false;
        const qint64 v = text.mid(start, i - start).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        parts[count++] = v;
        start = i + 1;
    }
    if (count != 3)
        return std::nullopt;
    const QDate d = makeDate(parts[0], parts[1], parts[2]);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<QDate> parseTypedDate(QStringView text)
{
    const QString t = text.toString().trimmed();
    int d = 0, m = 0, y = 0;
    // Without separators day and month need two digits each, since "7325" could not be split with
    // certainty; "070325" is 7 March 2025.
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{2}|\\d{4})$"));
    static const QRegularExpression apart(
        QStringLiteral("^(\\d{1,2})\\s*[./\\-\\s]\\s*(\\d{1,2})\\s*[./\\-\\s]\\s*(\\d{2}|\\d{4})\\.?$"));
    QRegularExpressionMatch match = digits.match(t);
    if (!match.hasMatch())
        match = apart.match(t);
    if (!match.hasMatch())
        return std::nullopt;
    d = match.captured(1).toInt();
    m = match.captured(2).toInt();
    y = match.captured(3).toInt();
    // Two-digit years all land in 2000 to 2099, so "99" means 2099.
    if (match.captured(3).size() == 2)
        y += 2000;
    // Nothing is carried over here, unlike in parseYyyyMmDd: 31 February is refused.
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QDateTime endOfDayInclusive(const QDateTime &moment)
{
    // The date is the one the moment shows in its own time zone. UTC stays UTC; any other kind,
    // such as a fixed offset, comes out as local time.
    return QDateTime(moment.date(), QTime(23, 59, 59, 999), moment.timeSpec() == Qt::UTC ? Qt::UTC : Qt::LocalTime);
}

// Keeps a missing amount (empty text) apart from a zero ("0.00"); parseMoneyLoose gives 0 for
// both.
QString normalizeMoneyToStorage(const TypedAmount &typed)
{
    const std::optional<double> v = typed.value();
    return v ? moneyStorageText(*v) : QString();
}

QString moneyStorageText(double amount)
{
    // No "-0.00" for an amount that rounds to nothing.
    const QString fixed = QString::number(amount, 'f', 2);
    return fixed == QLatin1String("-0.00") ? QStringLiteral("0.00") : fixed;
}

double parseMoneyLoose(const TypedAmount &typed) { return typed.value().value_or(0.0); }

QString countWordsHr(qint64 n, const QString &one, const QString &few, const QString &many)
{
    const quint64 mag = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    // The last digit picks the form, except from 11 to 14: 1 and 21 take one, 3 and 24 take few,
    // while 0, 5 and 12 take many. The sign plays no part.
    const quint64 last = mag % 10, lastTwo = mag % 100;
    if (last == 1 && lastTwo != 11)
        return one;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return few;
    return many;
}

QString countHr(qint64 n, const QString &one, const QString &few, const QString &many)
{
    return formatIntHr(n) + u' ' + countWordsHr(n, one, few, many);
}

QString itemsHr(qint64 n)
{
    return countHr(n, QStringLiteral("stavka"), QStringLiteral("stavke"), QStringLiteral("stavki"));
}

QString articlesHr(qint64 n)
{
    return countHr(n, QStringLiteral("artikl"), QStringLiteral("artikla"), QStringLiteral("artikala"));
}

QString customersHr(qint64 n)
{
    return countHr(n, QStringLiteral("kupac"), QStringLiteral("kupca"), QStringLiteral("kupaca"));
}

QString formatIntHr(qint64 n)
{
    const bool negative = n < 0;
    // The magnitude as digits; quint64 keeps the smallest qint64 intact.
    const quint64 mag = negative ? quint64(0) - quint64(n) : quint64(n);
    const QString grouped = groupThousands(QString::number(mag));
    return negative ? QLatin1Char('-') + grouped : grouped;
}

QString formatDecimalHr(double x, int decimals)
{
    if (!std::isfinite(x))
        x = 0.0;
    decimals = std::clamp(decimals, 0, 9);
    // Halves away from zero (12,5 shows 13 without decimals).
    const double scale = std::pow(10.0, decimals);
    const QString fixed = QString::number(std::round(std::fabs(x) * scale) / scale, 'f', decimals);
    // 1234567.891 with two decimals gives "1234567.89" here; only the part before the point is
    // grouped, for "1.234.567,89".
    const qsizetype dot = fixed.indexOf(u'.');
    const QString body = dot < 0 ? groupThousands(fixed)
                                 : groupThousands(fixed.left(dot)) + QLatin1Char(',') + fixed.mid(dot + 1);
    // No "-0,00" for a value that rounds to zero.
    const bool negative = x < 0 && std::any_of(fixed.cbegin(), fixed.cend(), [](QChar c) { return c > u'0' && c <= u'9'; });
    return negative ? QLatin1Char('-') + body : body;
}

QString formatMoneyHr(double x) { return formatDecimalHr(x, 2); }

QString formatPercentHr(double percent, int decimals)
{
    return formatDecimalHr(percent, decimals) + QChar(0x00A0) + QLatin1Char('%');
}

QString formatShortHr(double x)
{
    if (!std::isfinite(x))
        x = 0.0;
    const auto scaled = [x](double unit, const char *word) {
        QString t = formatDecimalHr(x / unit, 1);
        // A whole figure drops its decimal: 2000 gives "2 tis.", 1500 gives "1,5 tis.".
        if (t.endsWith(QLatin1String(",0")))
            t.chop(2);
        return t + QLatin1Char(' ') + QLatin1String(word);
    };
    // Each limit lies where the smaller unit would round up to a thousand: 999950 would read
    // "1.000 tis." and so becomes "1 mil.", and 999.5 becomes "1 tis.".
    if (std::fabs(x) >= 999'950)
        return scaled(1'000'000, "mil.");
    if (std::fabs(x) >= 999.5)
        return scaled(1'000, "tis.");
    return formatDecimalHr(x, 0);
}

QString formatQtyHr(double x)
{
    if (!std::isfinite(x))
        x = 0;
    // Thousandths, halves away from zero; then whole part and fraction apart.
    const double milli = std::round(std::fabs(x) * 1000);
    const double whole = std::floor(milli / 1000);
    QString text = formatIntHr(qint64(whole));
    if (const int frac = int(milli - whole * 1000); frac > 0) {
        // Padding keeps the zeros that lead the fraction: 2.05 gives frac 50, then "050", then
        // "05", and the text "2,05".
        QString digits = QString::number(frac).rightJustified(3, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char(',') + digits;
    }
    // The sign depends on the rounded thousandths, so -0.0004 shows "0".
    return x < 0 && milli > 0 ? QLatin1Char('-') + text : text;
}

// The no-break space keeps the euro sign on the same line as its amount.
QString formatMoneyHrEur(double x) { return formatMoneyHr(x) + QChar(0x00A0) + QChar(0x20AC); }

// Converting first makes the closing Z true for a moment in any zone. Milliseconds are cut off,
// not rounded.
QString utcStamp(const QDateTime &moment)
{
    const QDateTime u = moment.toUTC();
    const QDate d = u.date();
    const QTime t = u.time();
    return pad(d.year(), 4) + QLatin1Char('-') + pad(d.month(), 2) + QLatin1Char('-') + pad(d.day(), 2) +
           QLatin1Char('T') + pad(t.hour(), 2) + QLatin1Char(':') + pad(t.minute(), 2) + QLatin1Char(':') +
           pad(t.second(), 2) + QLatin1Char('Z');
}

QString weekdayShortHr(const QDate &d)
{
    static const char *const names[] = {"Pon", "Uto", "Sri", "\u010Cet", "Pet", "Sub", "Ned"};
    // dayOfWeek runs from 1 for Monday to 7 for Sunday and is 0 for an invalid date, so the check
    // also keeps the index within the table.
    return d.isValid() ? QString::fromUtf8(names[d.dayOfWeek() - 1]) : QString();
}

// The dash keeps a figure that is not loaded yet from being read as a real value such as 0.
QString loadedFigure(bool loaded, const QString &figure)
{
    return loaded ? figure : QStringLiteral("\u2013");
}

} // namespace tesmor

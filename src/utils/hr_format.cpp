#include "utils/hr_format.h"

#include <QRegularExpression>
#include "utils/text_utils.h"

#include <QTimeZone>
#include <cmath>

namespace tesmor {

namespace {
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

QString pad(qint64 n, int width)
{
    if (n < 0)
        return QLatin1Char('-') + QString::number(-n).rightJustified(width, QLatin1Char('0'));
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

// Keeps digits, ",", "." and "-".
QString moneyChars(const QString &t)
{
    QString out;
    out.reserve(t.size());
    for (QChar c : t)
        if ((c >= u'0' && c <= u'9') || c == u',' || c == u'.' || c == u'-')
            out.append(c);
    return out;
}

std::optional<double> readDecimal(const QString &t)
{
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QString groupThousands(const QString &digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(QLatin1Char('.'));
        out.append(digits.at(i));
    }
    return out;
}
} // namespace

QDate makeDate(qint64 year, qint64 month, qint64 day)
{
    const qint64 m0 = month - 1;
    const qint64 y = year + floorDiv(m0, 12);
    const int m = int(m0 - floorDiv(m0, 12) * 12) + 1;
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

std::optional<QDate> parseYyyyMmDd(QStringView text)
{
    qint64 parts[3];
    int count = 0;
    qsizetype start = 0;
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
    if (match.captured(3).size() == 2)
        y += 2000;
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QDateTime endOfDayInclusive(const QDateTime &moment)
{
    return QDateTime(moment.date(), QTime(23, 59, 59, 999), moment.timeSpec() == Qt::UTC ? Qt::UTC : Qt::LocalTime);
}

QString normalizeMoneyToStorage(const QString &text)
{
    QString t = moneyChars(tesmor::trim(text));
    if (t.isEmpty())
        return {};
    const bool hasComma = t.contains(u',');
    const bool hasDot = t.contains(u'.');
    if (hasComma && hasDot) {
        t.remove(u'.');
        t.replace(u',', u'.');
    } else if (hasComma) {
        t.replace(u',', u'.');
    } else if (hasDot) {
        const qsizetype last = t.lastIndexOf(u'.');
        if (t.size() - last - 1 != 2)
            t.remove(u'.');
    }
    const auto v = readDecimal(t);
    if (!v)
        return {};
    return QString::number(*v, 'f', 2);
}

double parseMoneyLoose(const QString &text)
{
    QString t = tesmor::trim(text);
    if (t.isEmpty())
        return 0.0;
    t = moneyChars(t);
    if (t.contains(u',') && t.contains(u'.')) {
        t.remove(u'.');
        t.replace(u',', u'.');
    } else if (t.contains(u',')) {
        t.replace(u',', u'.');
    }
    if (t.endsWith(u'.'))
        t.chop(1);
    if (t.isEmpty() || t == u"-" || t == u".")
        return 0.0;
    return readDecimal(t).value_or(0.0);
}

QString formatIntHr(qint64 n)
{
    const bool negative = n < 0;
    // The magnitude as digits; quint64 keeps the smallest qint64 intact.
    const quint64 mag = negative ? quint64(0) - quint64(n) : quint64(n);
    const QString grouped = groupThousands(QString::number(mag));
    return negative ? QLatin1Char('-') + grouped : grouped;
}

QString formatMoneyHr(double x)
{
    if (!std::isfinite(x))
        x = 0.0;
    const QString fixed = QString::number(std::fabs(x), 'f', 2);
    const qsizetype dot = fixed.indexOf(u'.');
    const QString body = groupThousands(fixed.left(dot)) + QLatin1Char(',') + fixed.mid(dot + 1);
    // No "-0,00" for a value that rounds to zero.
    const bool negative = x < 0 && fixed != QLatin1String("0.00");
    return negative ? QLatin1Char('-') + body : body;
}

QString formatMoneyHrEur(double x) { return formatMoneyHr(x) + QChar(0x00A0) + QChar(0x20AC); }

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
    return d.isValid() ? QString::fromUtf8(names[d.dayOfWeek() - 1]) : QString();
}

} // namespace tesmor

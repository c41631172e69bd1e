#include "features/primke/data/primke_file_parser.h"
#include "features/primke/data/import_cell_readers.h"
#include "utils/csv_reader.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"

#include <QCoro/QCoroFuture>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

using namespace tesmor;

namespace {

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

std::optional<QString> optionalText(const QString &t)
{
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

std::vector<PrimkaLineRow> parseCsv(const QByteArray &bytes)
{
    std::vector<PrimkaLineRow> out;
    const QString text = csv::decode(bytes);
    const QChar sep = PrimkeFileParserIsolate::csvSeparator(csv::firstLine(text));

    // Lines at CR LF, LF or a lone CR; a final line end adds no empty line.
    std::vector<QStringView> lines;
    {
        const QStringView all(text);
        qsizetype from = 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QChar c = all[i];
            if (c == u'\n' || c == u'\r') {
                lines.push_back(all.mid(from, i - from));
                if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n')
                    ++i;
                from = i + 1;
            }
        }
        if (from < all.size())
            lines.push_back(all.mid(from));
    }
    if (lines.empty())
        return out;

    std::vector<QStringView> cells;
    csv::splitSimple(lines[0], sep, cells);
    QStringList header;
    for (QStringView c : cells)
        header << PrimkeFileParserIsolate::normHeader(c);
    auto col = [&](const char *name) { return int(header.indexOf(QLatin1String(name))); };
    const int cBroj = col("BROJ"), cDatum = col("DATUM"), cSupplier = col("NAZIV_DOBAVLJACA"),
              cMjesto = col("MJESTO"), cOib = col("PDV_ID_BR_OIB"), cSku = col("SIFRA_ROBE"),
              cNaziv = col("NAZIV_ROBE_USLUGE"), cJmj = col("JMJ"), cQty = col("KOLICINA"),
              cNab = col("NABCIJENA"), cMpc = col("MPC");

    for (size_t li = 1; li < lines.size(); ++li) {
        csv::splitSimple(lines[li], sep, cells);
        auto cell = [&](int c) -> QStringView {
            return c >= 0 && size_t(c) < cells.size() ? cells[size_t(c)] : QStringView();
        };
        QString digits;
        for (QChar ch : trim(cell(cBroj).toString()))
            if ((ch >= u'0' && ch <= u'9') || ch == u'-')
                digits += ch;
        const qint64 docNo = parseInteger(digits).value_or(0);
        const QString date = PrimkeFileParserIsolate::csvDateIso(cell(cDatum));
        const QString supplier = trim(cell(cSupplier).toString());
        const QString sku = trim(cell(cSku).toString());
        if (docNo <= 0 || date.isEmpty() || supplier.isEmpty() || sku.isEmpty())
            continue;
        PrimkaLineRow r;
        r.docNo = docNo;
        r.docDate = date;
        r.supplier = supplier;
        r.supplierMjesto = optionalText(trim(cell(cMjesto).toString()));
        r.supplierOib = optionalText(trim(cell(cOib).toString()));
        r.sku = sku;
        r.naziv = optionalText(trim(cell(cNaziv).toString()));
        r.jmj = optionalText(trim(cell(cJmj).toString()));
        r.kolicina = PrimkeFileParserIsolate::csvNumber(cell(cQty));
        r.nabavna = PrimkeFileParserIsolate::csvNumber(cell(cNab));
        r.mpc = PrimkeFileParserIsolate::csvNumber(cell(cMpc));
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<PrimkaLineRow> parseExcel(const QByteArray &bytes)
{
    std::vector<PrimkaLineRow> out;
    int cBroj = -1, cDatum = -1, cSupplier = -1, cMjesto = -1, cOib = -1, cSku = -1, cNaziv = -1,
        cJmj = -1, cQty = -1, cNab = -1, cMpc = -1;
    imports::readFirstSheet(
        bytes,
        [&](const imports::SheetHeader &h) {
            out.reserve(size_t(std::min(h.declaredRows, 250'000)));
            cBroj = h.find({u"BROJ"});
            cDatum = h.find({u"DATUM"});
            cSupplier = h.find({u"NAZIV_DOBAVLJACA"});
            cMjesto = h.find({u"MJESTO"});
            cOib = h.find({u"PDV_ID_BR_OIB"});
            cSku = h.find({u"SIFRA_ROBE"});
            cNaziv = h.find({u"NAZIV_ROBE_USLUGE"});
            cJmj = h.find({u"JMJ"});
            cQty = h.find({u"KOLICINA", u"KOLIČINA"});
            cNab = h.find({u"NABCIJENA"});
            cMpc = h.find({u"MPC"});
            return cBroj >= 0 && cDatum >= 0 && cSupplier >= 0 && cSku >= 0;
        },
        [&](const XlsxRow &row) {
            if (row.isEmpty())
                return;
            const qint64 docNo = imports::readInt(row, cBroj).value_or(0);
            if (docNo <= 0)
                return;
            const auto date = imports::excelDateToIsoFast(row, cDatum);
            if (!date || date->isEmpty())
                return;
            const auto supplier = imports::readText(row, cSupplier);
            if (!supplier || supplier->isEmpty())
                return;
            const auto sku = imports::readText(row, cSku);
            if (!sku || sku->isEmpty())
                return;
            auto optText = [&](int c) {
                const auto t = imports::readText(row, c);
                return t && !t->isEmpty() ? t : std::nullopt;
            };
            PrimkaLineRow r;
            r.docNo = docNo;
            r.docDate = *date;
            r.supplier = *supplier;
            r.supplierMjesto = optText(cMjesto);
            r.supplierOib = optText(cOib);
            r.sku = *sku;
            r.naziv = optText(cNaziv);
            r.jmj = optText(cJmj);
            r.kolicina = imports::readNum(row, cQty).value_or(0);
            r.nabavna = imports::readNum(row, cNab).value_or(0);
            r.mpc = imports::readNum(row, cMpc).value_or(0);
            out.push_back(std::move(r));
        });
    return out;
}

} // namespace

std::vector<PrimkaLineRow> PrimkeFileParserIsolate::parseSync(const QByteArray &bytes, const QString &name)
{
    if (name.toLower().endsWith(QLatin1String(".csv")))
        return parseCsv(bytes);
    return parseExcel(bytes);
}

PrimkeFileParserIsolate::Outcome PrimkeFileParserIsolate::parseInWorker(const QByteArray &bytes, const QString &name)
{
    Outcome o;
    try {
        o.rows = std::make_shared<std::vector<PrimkaLineRow>>(parseSync(bytes, name));
        o.ok = true;
    } catch (const std::exception &e) {
        o.error = exceptionText(e);
    } catch (...) {
        o.error.clear();
    }
    return o;
}

QCoro::Task<std::vector<PrimkaLineRow>> PrimkeFileParserIsolate::parse(QByteArray bytes, QString name)
{
    QFuture<Outcome> future = QtConcurrent::run(&PrimkeFileParserIsolate::parseInWorker, bytes, name);
    const Outcome o = co_await qCoro(future).waitForFinished();
    if (!o.ok || !o.rows)
        throw TesmorException(o.error.isEmpty() ? QStringLiteral("Parse error") : o.error);
    co_return std::move(*o.rows);
}

// ---------------------------------------------------------------------------

std::optional<QString> PrimkeFileParserIsolate::normalizeDate(QStringView text)
{
    QString t = trim(text.toString());
    if (t.isEmpty())
        return std::nullopt;
    if (t.size() >= 10 && t.at(4) == u'-' && t.at(7) == u'-') {
        const QStringView iso = QStringView(t).left(10);
        const QStringView y = iso.left(4), m = iso.mid(5, 2), d = iso.mid(8, 2);
        if (!allDigits(y) || !allDigits(m) || !allDigits(d)
            || !QDate(y.toInt(), m.toInt(), d.toInt()).isValid())
            return std::nullopt;
        return iso.toString();
    }
    while (t.endsWith(u'.'))
        t.chop(1);
    t = trim(t);
    QChar sep;
    if (t.contains(u'/'))
        sep = u'/';
    else if (t.contains(u'.'))
        sep = u'.';
    else
        return std::nullopt;
    const QList<QStringView> parts = QStringView(t).split(sep);
    if (parts.size() != 3)
        return std::nullopt;
    const QString day = trim(parts[0].toString()).rightJustified(2, u'0');
    const QString month = trim(parts[1].toString()).rightJustified(2, u'0');
    const QString year = trim(parts[2].toString());
    if (year.size() != 4)
        return std::nullopt;
    // Only real calendar days: a typo such as 31.02.2024 must not reach the
    // server as 2024-02-31.
    if (!allDigits(day) || !allDigits(month) || !allDigits(year) || day.size() != 2 || month.size() != 2
        || !QDate(year.toInt(), month.toInt(), day.toInt()).isValid())
        return std::nullopt;
    return year + u'-' + month + u'-' + day;
}

QString PrimkeFileParserIsolate::toIsoDate(int year, int month, int day)
{
    // Runs for every imported line: build the text in one allocation.
    if (year < 0 || year > 9999 || month < 0 || month > 99 || day < 0 || day > 99)
        return QStringLiteral("%1-%2-%3")
            .arg(year, 4, 10, QLatin1Char('0'))
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(day, 2, 10, QLatin1Char('0'));
    QString out(10, Qt::Uninitialized);
    QChar *p = out.data();
    p[0] = QChar(u'0' + year / 1000);
    p[1] = QChar(u'0' + year / 100 % 10);
    p[2] = QChar(u'0' + year / 10 % 10);
    p[3] = QChar(u'0' + year % 10);
    p[4] = u'-';
    p[5] = QChar(u'0' + month / 10);
    p[6] = QChar(u'0' + month % 10);
    p[7] = u'-';
    p[8] = QChar(u'0' + day / 10);
    p[9] = QChar(u'0' + day % 10);
    return out;
}

QString PrimkeFileParserIsolate::normalizeNumToken(QStringView text)
{
    QString t = trim(text.toString());
    if (t.isEmpty())
        return t;
    t.remove(u' ');
    const bool comma = t.contains(u','), point = t.contains(u'.');
    if (comma && point)
        t.remove(u'.').replace(u',', u'.');
    else if (comma)
        t.replace(u',', u'.');
    return t;
}

QString PrimkeFileParserIsolate::normHeader(QStringView name)
{
    const QString t = trim(name.toString()).toUpper();
    QString out;
    out.reserve(t.size());
    bool inBlank = false;
    for (QChar c : t) {
        if (isTrimSpace(c)) {
            if (!inBlank)
                out += u'_';
            inBlank = true;
        } else {
            out += c;
            inBlank = false;
        }
    }
    return out;
}

QString PrimkeFileParserIsolate::csvDateIso(QStringView text)
{
    const QString t = trim(text.toString());
    if (t.isEmpty())
        return {};
    // d.M.yyyy with anything after it
    {
        qsizetype i = 0;
        auto digits = [&](int min, int max) {
            const qsizetype from = i;
            while (i < t.size() && i - from < max && t.at(i) >= u'0' && t.at(i) <= u'9')
                ++i;
            return i - from >= min ? QStringView(t).mid(from, i - from).toInt() : -1;
        };
        auto dot = [&] { return i < t.size() && t.at(i) == u'.' ? (++i, true) : false; };
        const int d = digits(1, 2);
        if (d >= 0 && dot()) {
            const int m = digits(1, 2);
            if (m >= 0 && dot()) {
                const int y = digits(4, 4);
                if (y >= 0) {
                    // A day or month out of range is a typo, not a date to
                    // carry into the next month.
                    const QDate date(y, m, d);
                    return date.isValid() ? toIsoDate(y, m, d) : QString();
                }
            }
        }
    }
    // ISO 8601 date or date-time, basic (20240115) or extended, with a time
    // after "T" or a blank and an optional zone.
    QString iso = t;
    if (iso.size() >= 8 && allDigits(QStringView(iso).left(8)) && (iso.size() == 8 || !iso.at(8).isDigit()))
        iso = iso.left(4) + u'-' + iso.mid(4, 2) + u'-' + iso.mid(6);
    if (iso.size() > 10 && iso.at(10) == u' ')
        iso[10] = u'T';
    if (iso.size() == 10) {
        const QDate d = QDate::fromString(iso, Qt::ISODate);
        return d.isValid() ? toIsoDate(d.year(), d.month(), d.day()) : QString();
    }
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!dt.isValid())
        return {};
    if (dt.timeSpec() != Qt::LocalTime)
        dt = dt.toUTC();
    const QDate d = dt.date();
    return toIsoDate(d.year(), d.month(), d.day());
}

double PrimkeFileParserIsolate::csvNumber(QStringView text)
{
    QString t = trim(text.toString());
    if (t.isEmpty())
        return 0;
    t.remove(u' ').remove(QChar(0x00A0));
    if (t.contains(u','))
        t.remove(u'.');
    t.replace(u',', u'.');
    return parseDecimal(t).value_or(0);
}

QChar PrimkeFileParserIsolate::csvSeparator(QStringView firstLine)
{
    return firstLine.count(u';') > firstLine.count(u',') ? u';' : u',';
}

#include "features/primke/data/primke_file_parser.h"
#include "core/imports/import_cell_readers.h"
#include "core/imports/import_worker.h"
#include "utils/csv_reader.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"

#include <QDateTime>
#include <QStringList>
#include <QVarLengthArray>
#include <QTimeZone>


namespace {

QString badDate() { return QStringLiteral("Datum nije ispravan"); }

std::vector<PrimkaLineRow> parseCsv(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped)
{
    std::vector<PrimkaLineRow> out;
    // No quoting in these exports: a quote is an ordinary character.
    tesmor::csv::ExportReader file(bytes, &PrimkeFileParserIsolate::csvSeparator, false);
    if (!file.next())
        return out;
    QStringList header, written;
    for (QStringView c : file.cells()) {
        header << PrimkeFileParserIsolate::normHeader(c);
        written << tesmor::trim(c.toString());
    }
    auto col = [&](const char *name) { return int(header.indexOf(QLatin1String(name))); };
    const int cBroj = col("BROJ"), cDatum = col("DATUM"), cSupplier = col("NAZIV_DOBAVLJACA"),
              cMjesto = col("MJESTO"), cOib = col("PDV_ID_BR_OIB"), cSku = col("SIFRA_ROBE"),
              cNaziv = col("NAZIV_ROBE_USLUGE"), cJmj = col("JMJ"), cQty = col("KOLICINA"),
              cNab = col("NABCIJENA"), cMpc = col("MPC");
    // Without these no line is a receipt's line (as for a workbook).
    if (cBroj < 0 || cDatum < 0 || cSupplier < 0 || cSku < 0) {
        if (skipped)
            skipped->refuseHeader(written);
        return out;
    }

    tesmor::imports::reserveRecords(out, size_t(file.lineCount()));
    tesmor::imports::TextPool texts;
    // The lines up to `stop` (the shape of a part of tesmor::imports::readInParts).
    auto readPart = [&](tesmor::csv::ExportReader &part, const char *stop, std::vector<PrimkaLineRow> &records) {
        // What a line's texts become, kept by their bytes (null: empty once
        // trimmed); the lines of one receipt repeat most of them.
        tesmor::imports::FieldMemo<const SharedText *> suppliers, places, oibs, skus, names, units;
        tesmor::imports::FieldMemo<SharedText> dates{1};
        auto pooled = [&](tesmor::imports::FieldMemo<const SharedText *> &memo, int column) {
            return memo.get(part, column, [&](QStringView t) -> const SharedText * {
                t = tesmor::imports::trimView(t);
                return t.isEmpty() ? nullptr : &texts.get(t);
            });
        };
        auto optional = [&](tesmor::imports::FieldMemo<const SharedText *> &memo, int column) {
            const SharedText *t = pooled(memo, column);
            return t ? OptionalText(*t) : OptionalText();
        };
        auto number = [&](int column) {
            const tesmor::csv::RawField f = part.field(column);
            return f.data && f.isPlainAscii() ? PrimkeFileParserIsolate::csvNumber(f.bytes())
                                              : PrimkeFileParserIsolate::csvNumber(part.text(column));
        };
        int row = 1; // the header
        while (part.nextRawBefore(stop)) {
            ++row;
            QVarLengthArray<char, 32> digits;
            const tesmor::csv::RawField broj = part.field(cBroj);
            if (broj.data && broj.isPlainAscii()) {
                for (const char ch : broj.bytes())
                    if ((ch >= '0' && ch <= '9') || ch == '-')
                        digits.append(ch);
            } else {
                for (QChar ch : tesmor::imports::trimView(part.text(cBroj)))
                    if ((ch >= u'0' && ch <= u'9') || ch == u'-')
                        digits.append(char(ch.unicode()));
            }
            const qint64 docNo = tesmor::parseInteger(std::string_view(digits.constData(), size_t(digits.size()))).value_or(0);
            const SharedText *supplier = pooled(suppliers, cSupplier);
            const SharedText *sku = pooled(skus, cSku);
            if (docNo <= 0 || !supplier || !sku)
                continue;
            // lines of one receipt repeat its date: read it once
            const SharedText date = dates.get(part, cDatum, [&](QStringView raw) {
                return texts.get(PrimkeFileParserIsolate::csvDateIso(raw));
            });
            if (date.isEmpty()) {
                if (skipped)
                    skipped->add(row, badDate());
                continue;
            }
            PrimkaLineRow r;
            r.docNo = docNo;
            r.docDate = date;
            r.supplier = *supplier;
            r.supplierMjesto = optional(places, cMjesto);
            r.supplierOib = optional(oibs, cOib);
            r.sku = *sku;
            r.naziv = optional(names, cNaziv);
            r.jmj = optional(units, cJmj);
            r.kolicina = number(cQty);
            r.nabavna = number(cNab);
            r.mpc = number(cMpc);
            records.push_back(std::move(r));
        }
    };
    readPart(file, file.stopAtEnd(), out);
    return out;
}

std::vector<PrimkaLineRow> parseExcel(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped)
{
    tesmor::imports::SkippedRows noDate;
    std::vector<PrimkaLineRow> out;
    int cBroj = -1, cDatum = -1, cSupplier = -1, cMjesto = -1, cOib = -1, cSku = -1, cNaziv = -1,
        cJmj = -1, cQty = -1, cNab = -1, cMpc = -1;
    tesmor::imports::TextPool texts;
    tesmor::imports::DateCellPool dates;
    const tesmor::imports::SheetRead read = tesmor::imports::readFirstSheet(
        bytes,
        [&](const tesmor::imports::SheetHeader &h) {
            tesmor::imports::reserveRecords(out, size_t(std::min(h.declaredRows, 250'000)));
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
        [&](const tesmor::XlsxRow &row) {
            if (row.isEmpty())
                return;
            const qint64 docNo = tesmor::imports::readInt(row, cBroj).value_or(0);
            if (docNo <= 0)
                return;
            const SharedText *date = dates.get(row, cDatum);
            const auto supplier = tesmor::imports::readText(row, cSupplier);
            if (!supplier || supplier->isEmpty())
                return;
            const auto sku = tesmor::imports::readText(row, cSku);
            if (!sku || sku->isEmpty())
                return;
            if (!date) {
                noDate.add(row.index + 1, badDate());
                return;
            }
            auto optText = [&](int c) {
                const auto t = tesmor::imports::readText(row, c);
                return t ? texts.optional(*t) : OptionalText();
            };
            PrimkaLineRow r;
            r.docNo = docNo;
            r.docDate = *date;
            r.supplier = texts.get(*supplier);
            r.supplierMjesto = optText(cMjesto);
            r.supplierOib = optText(cOib);
            r.sku = texts.get(*sku);
            r.naziv = optText(cNaziv);
            r.jmj = optText(cJmj);
            r.kolicina = tesmor::imports::readNum(row, cQty).value_or(0);
            r.nabavna = tesmor::imports::readNum(row, cNab).value_or(0);
            r.mpc = tesmor::imports::readNum(row, cMpc).value_or(0);
            out.push_back(std::move(r));
        });
    // A sheet whose every line was lost to unreadable cells says why.
    if (out.empty() && read.badRows > 0)
        throw tesmor::imports::BadCellError(read.firstBadCell);
    if (skipped) {
        skipped->add(noDate);
        tesmor::imports::addBadRows(read, *skipped);
    }
    return out;
}

} // namespace

std::vector<PrimkaLineRow> PrimkeFileParserIsolate::parseSync(const QByteArray &bytes, const QString &name,
                                                          tesmor::imports::SkippedRows *skipped)
{
    if (tesmor::imports::isWorkbook(bytes, name))
        return parseExcel(bytes, skipped);
    return parseCsv(bytes, skipped);
}

QCoro::Task<std::vector<PrimkaLineRow>> PrimkeFileParserIsolate::parse(QByteArray bytes, QString name)
{
    return tesmor::imports::runInWorker<std::vector<PrimkaLineRow>>(
        [bytes = std::move(bytes), name = std::move(name)] { return parseSync(bytes, name); });
}

// ---------------------------------------------------------------------------

std::optional<QString> PrimkeFileParserIsolate::normalizeDate(QStringView text)
{
    return tesmor::imports::normalizeDate(text);
}

QString PrimkeFileParserIsolate::toIsoDate(int year, int month, int day)
{
    return tesmor::imports::toIsoDate(year, month, day);
}

QString PrimkeFileParserIsolate::normalizeNumToken(QStringView text)
{
    return tesmor::imports::normalizeNumToken(text);
}

QString PrimkeFileParserIsolate::normHeader(QStringView name)
{
    const QString t = tesmor::trim(name.toString()).toUpper();
    QString out;
    out.reserve(t.size());
    bool inBlank = false;
    for (QChar c : t) {
        if (tesmor::isTrimSpace(c)) {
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
    const QString t = tesmor::trim(text.toString());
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
    if (iso.size() >= 8 && tesmor::imports::allDigits(QStringView(iso).left(8)) && (iso.size() == 8 || !iso.at(8).isDigit()))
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

double PrimkeFileParserIsolate::csvNumber(std::string_view ascii)
{
    // The rule below over ASCII bytes: no U+00A0 to remove.
    QVarLengthArray<char, 64> t;
    for (const char c : ascii)
        if (c != ' ')
            t.append(c);
    std::string_view v(t.constData(), size_t(t.size()));
    const bool comma = v.find(',') != v.npos;
    QVarLengthArray<char, 64> n;
    for (const char c : v) {
        if (comma && c == '.')
            continue;
        n.append(c == ',' ? '.' : c);
    }
    return tesmor::parseDecimal(std::string_view(n.constData(), size_t(n.size()))).value_or(0);
}

double PrimkeFileParserIsolate::csvNumber(QStringView text)
{
    QString t = tesmor::trim(text.toString());
    if (t.isEmpty())
        return 0;
    t.remove(u' ').remove(QChar(0x00A0));
    if (t.contains(u','))
        t.remove(u'.');
    t.replace(u',', u'.');
    return tesmor::parseDecimal(t).value_or(0);
}

QChar PrimkeFileParserIsolate::csvSeparator(QStringView firstLine)
{
    const qsizetype semicolons = firstLine.count(u';'), commas = firstLine.count(u',');
    if (const qsizetype tabs = firstLine.count(u'\t'); tabs > semicolons && tabs > commas)
        return u'\t';
    return semicolons > commas ? u';' : u',';
}

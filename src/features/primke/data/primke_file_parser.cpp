/*
 * Turns the bytes of a goods-receipt export into PrimkaLineRow records, one for each line that can
 * be kept. parseSync picks the workbook or the CSV reader; both find their columns by normalised
 * header names, then check the receipt number, supplier, article, date and amounts, and build a
 * record only once all of these pass. Lines left out go with a reason to the caller's SkippedRows,
 * which may be null. Repeated texts are shared through a pool local to the call. The date, header
 * and separator helpers at the end serve the CSV path.
 */
#include "features/primke/data/primke_file_parser.h"
#include "core/imports/import_cell_readers.h"
#include "core/imports/import_worker.h"
#include "utils/csv_reader.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <QStringList>
#include <QVarLengthArray>
#include <QTimeZone>


namespace {

QString badDate() { return QStringLiteral("Datum nije ispravan"); }
QString noReceipt() { return QStringLiteral("bez broja primke"); }
// Only the workbook path gives this reason, for a number cell that cannot be read; a fraction is
// rounded instead. The CSV path reduces its field to digits and minus signs first, so whatever
// fails there becomes 0 and is reported by noReceipt().
QString badReceipt() { return QStringLiteral("Broj dokumenta nije cijeli broj"); }
QString noSupplier() { return QStringLiteral("bez dobavljača"); }
QString noArticle() { return QStringLiteral("bez šifre artikla"); }

// An empty file gives no rows and reports nothing; a header without the required columns gives no
// rows but is reported through `skipped`. Otherwise the rows come back in file order.
std::vector<PrimkaLineRow> parseCsv(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped)
{
    std::vector<PrimkaLineRow> out;
    // No quoting in these exports: a quote is an ordinary character.
    tesmor::csv::ExportReader file(bytes, &PrimkeFileParserIsolate::csvSeparator, false);
    if (!file.next())
        return out;
    // Two lists with the same indexes: `header` is normalised for matching, `written` keeps the
    // file's own spelling for messages to the user.
    QStringList header, written;
    for (QStringView c : file.cells()) {
        header << PrimkeFileParserIsolate::normHeader(c);
        written << tesmor::trim(c.toString());
    }
    // The match is exact on the normalised name; a missing column is -1, and of two columns with
    // the same name the first is taken.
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
        // The memo holds pointers into `texts`, so the pool has to outlive it and keep its entries
        // in place. Null stands for a blank field, which lets the required columns be tested with
        // a plain `!supplier` or `!sku`.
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
        // Incremented before each line is read, so the first line after the header is reported as
        // row 2.
        int row = 1; // the header
        while (part.nextRawBefore(stop)) {
            ++row;
            const auto skip = [&](const QString &why) {
                if (skipped)
                    skipped->add(row, why);
            };
            // Other characters are dropped, so "1.250" reads as 1250. The minus is kept on
            // purpose: without it "-5" would pass as receipt 5, whereas now it stays negative and
            // is refused below.
            QVarLengthArray<char, 32> digits;
            const tesmor::csv::RawField broj = part.field(cBroj);
            if (broj.data && broj.isPlainAscii()) {
                for (const char ch : broj.bytes())
                    if ((ch >= '0' && ch <= '9') || ch == '-')
                        digits.append(ch);
            } else {
                // Same filter as above, on the decoded text, for fields that are not plain ASCII
                // or have no raw bytes to read.
                for (QChar ch : tesmor::imports::trimView(part.text(cBroj)))
                    if ((ch >= u'0' && ch <= u'9') || ch == u'-')
                        digits.append(char(ch.unicode()));
            }
            const qint64 docNo = tesmor::parseInteger(std::string_view(digits.constData(), size_t(digits.size()))).value_or(0);
            const SharedText *supplier = pooled(suppliers, cSupplier);
            const SharedText *sku = pooled(skus, cSku);
            if (docNo <= 0 || !supplier || !sku) {
                // A wholly blank line is passed over in silence. For the others the first missing
                // item is the reason given, in the order number, supplier, article.
                if (!tesmor::imports::blankRecord(part))
                    skip(docNo <= 0 ? noReceipt() : !supplier ? noSupplier() : noArticle());
                continue;
            }
            // lines of one receipt repeat its date: read it once
            const SharedText date = dates.get(part, cDatum, [&](QStringView raw) {
                return texts.get(PrimkeFileParserIsolate::csvDateIso(raw));
            });
            // An empty text is how csvDateIso says the date was not read. This must come before
            // the amounts, because a line lost to an amount is reported under its receipt's date
            // and number.
            if (date.isEmpty()) {
                skip(badDate());
                continue;
            }
            // A blank amount is 0, one that does not read leaves the line out.
            double numbers[3] = {};
            // The order fixes what numbers[0], [1] and [2] mean when the record is filled below.
            // The loop stops at the first amount that does not read, so that column is the one
            // named in the message.
            const int numberColumns[3] = {cQty, cNab, cMpc};
            int unread = -1;
            for (int i = 0; i < 3 && unread < 0; ++i) {
                const tesmor::imports::CellNumber n = tesmor::imports::fieldNumber(part, numberColumns[i]);
                if (n.unreadable())
                    unread = numberColumns[i];
                numbers[i] = n.valueOr(0);
            }
            if (unread >= 0) {
                // The receipt keeps its other lines: named by it, so that a
                // stored receipt is not replaced by fewer lines.
                if (skipped)
                    skipped->addFromDocument(row, tesmor::imports::unreadableNumberText(written.value(unread)),
                                             {date.str(), QString::number(docNo)});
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
            r.kolicina = numbers[0];
            r.nabavna = numbers[1];
            r.mpc = numbers[2];
            records.push_back(std::move(r));
        }
    };
    // The whole file is read as a single part, up to its end, straight into `out`.
    readPart(file, file.stopAtEnd(), out);
    return out;
}

// Checks lines as parseCsv does, but works on typed cells: the receipt number is rounded rather
// than filtered for digits. Throws BadCellError when no row was kept and the sheet had rows with
// unreadable cells.
std::vector<PrimkaLineRow> parseExcel(const QByteArray &bytes, tesmor::imports::SkippedRows *skipped)
{
    // Collects lines left out for any reason, not just a missing date. It is always filled, so the
    // row callback need not test `skipped`, and it is merged into the caller's list only after the
    // sheet has been read without throwing.
    tesmor::imports::SkippedRows noDate;
    std::vector<PrimkaLineRow> out;
    int cBroj = -1, cDatum = -1, cSupplier = -1, cMjesto = -1, cOib = -1, cSku = -1, cNaziv = -1,
        cJmj = -1, cQty = -1, cNab = -1, cMpc = -1;
    tesmor::imports::TextPool texts;
    tesmor::imports::DateCellPool dates;
    QHash<int, QString> headerNames;
    const tesmor::imports::SheetRead read = tesmor::imports::readDataSheet(
        bytes,
        [&](const tesmor::imports::SheetHeader &h) {
            // Turns the name-to-column map around, so that an unreadable amount can be reported by
            // its column's name.
            for (auto it = h.columns.begin(); it != h.columns.end(); ++it)
                headerNames[it.value()] = it.key();
            // The row count is what the sheet declares about itself, so it is capped: a sheet
            // declaring 1,000,000 rows reserves for 250,000, and `out` grows from there if the
            // rows really come.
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
            // These four are the columns no line can do without; places, names, units and amounts
            // may be missing from the sheet.
            return cBroj >= 0 && cDatum >= 0 && cSupplier >= 0 && cSku >= 0;
        },
        [&](const tesmor::XlsxRow &row) {
            if (row.isEmpty() || tesmor::imports::blankRow(row))
                return;
            const int line = row.index + 1;
            // A number cell rounds, as the receipts' workbooks have always been read.
            const tesmor::imports::CellNumber number = tesmor::imports::readNum(row, cBroj);
            if (number.unreadable())
                return noDate.add(line, badReceipt());
            // 12.4 becomes 12, while 0.4 becomes 0 and is refused like a blank cell, as is a value
            // that cannot be rounded.
            const qint64 docNo = tesmor::roundHalfAway(number.valueOr(0)).value_or(0);
            if (docNo <= 0)
                return noDate.add(line, noReceipt());
            // Null when the cell gives no date. It is tested only after supplier and article, so
            // those reasons win, but it has to be tested before the amounts, whose report
            // dereferences it.
            const SharedText *date = dates.get(row, cDatum);
            const auto supplier = tesmor::imports::readText(row, cSupplier);
            if (!supplier || supplier->isEmpty())
                return noDate.add(line, noSupplier());
            const auto sku = tesmor::imports::readText(row, cSku);
            if (!sku || sku->isEmpty())
                return noDate.add(line, noArticle());
            if (!date)
                return noDate.add(line, badDate());
            double numbers[3] = {};
            const int numberColumns[3] = {cQty, cNab, cMpc};
            for (int i = 0; i < 3; ++i) {
                const tesmor::imports::CellNumber n = tesmor::imports::readNum(row, numberColumns[i]);
                // The receipt is named by day and number, the same pair by which
                // PrimkeApi::shortDocuments looks up lost rows.
                if (n.unreadable())
                    return noDate.addFromDocument(line,
                                                  tesmor::imports::unreadableNumberText(headerNames.value(numberColumns[i])),
                                                  {date->str(), QString::number(docNo)});
                numbers[i] = n.valueOr(0);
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
            r.kolicina = numbers[0];
            r.nabavna = numbers[1];
            r.mpc = numbers[2];
            out.push_back(std::move(r));
        });
    // A sheet whose every line was lost to unreadable cells says why.
    if (out.empty() && read.badRows > 0)
        throw tesmor::imports::BadCellError(read.firstBadCell);
    // Rows the sheet reader itself gave up on are added to those refused by the checks above, so
    // the caller sees both kinds in one list.
    if (skipped) {
        skipped->add(noDate);
        tesmor::imports::addBadRows(read, *skipped);
    }
    return out;
}

} // namespace

// Runs on the calling thread. The format is judged from the content and the name together, and
// anything not taken for a workbook is read as CSV.
std::vector<PrimkaLineRow> PrimkeFileParserIsolate::parseSync(const QByteArray &bytes, const QString &name,
                                                          tesmor::imports::SkippedRows *skipped)
{
    if (tesmor::imports::isWorkbook(bytes, name))
        return parseExcel(bytes, skipped);
    return parseCsv(bytes, skipped);
}

QCoro::Task<std::vector<PrimkaLineRow>> PrimkeFileParserIsolate::parse(QByteArray bytes, QString name)
{
    // The bytes and the name are moved into the job, so it does not depend on the caller's copies
    // while it runs. This route passes no SkippedRows: a caller that needs the reasons has to use
    // parseSync.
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

// Trims, upper-cases and turns each run of blanks into one underscore: " Naziv  robe usluge "
// becomes "NAZIV_ROBE_USLUGE". Underscores already present are kept as they are.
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

// Gives yyyy-MM-dd, or an empty text when the date is blank or cannot be read. The dotted form is
// tried first: "5.3.2024 10:15" gives "2024-03-05".
QString PrimkeFileParserIsolate::csvDateIso(QStringView text)
{
    const QString t = tesmor::trim(text.toString());
    if (t.isEmpty())
        return {};
    // d.M.yyyy with anything after it
    {
        qsizetype i = 0;
        // Reads up to `max` digits from `i` and moves past them; -1 means fewer than `min` were
        // found. On "2024-01-15" the day takes "20", the dot test then fails, and the text falls
        // through to the ISO reading below, which starts again from `t`.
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
                    // A complete dotted date is settled here: "31.2.2024" gives an empty text and
                    // is not tried as ISO.
                    return date.isValid() ? toIsoDate(y, m, d) : QString();
                }
            }
        }
    }
    // ISO 8601 date or date-time, basic (20240115) or extended, with a time
    // after "T" or a blank and an optional zone.
    QString iso = t;
    // "20240115" becomes "2024-01-15". A ninth digit means a longer number, which is left as it
    // is.
    if (iso.size() >= 8 && tesmor::imports::allDigits(QStringView(iso).left(8)) && (iso.size() == 8 || !iso.at(8).isDigit()))
        iso = iso.left(4) + u'-' + iso.mid(4, 2) + u'-' + iso.mid(6);
    if (iso.size() > 10 && iso.at(10) == u' ')
        iso[10] = u'T';
    // Exactly ten characters can only be a date without a time, so it is read as a plain date and
    // no time zone comes into it.
    if (iso.size() == 10) {
        const QDate d = QDate::fromString(iso, Qt::ISODate);
        return d.isValid() ? toIsoDate(d.year(), d.month(), d.day()) : QString();
    }
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!dt.isValid())
        return {};
    // A time with a zone is moved to UTC before its day is taken, so "2024-01-15T00:30+02:00"
    // gives "2024-01-14". A time without one keeps the day as written.
    if (dt.timeSpec() != Qt::LocalTime)
        dt = dt.toUTC();
    const QDate d = dt.date();
    return toIsoDate(d.year(), d.month(), d.day());
}

// Chosen by count in the header line. Tabs must outnumber both others, and semicolons must
// outnumber commas: "BROJ;DATUM;MPC" has two to none and gives a semicolon. A tie between
// semicolons and commas, or a line with no separator at all, gives a comma.
QChar PrimkeFileParserIsolate::csvSeparator(QStringView firstLine)
{
    const qsizetype semicolons = firstLine.count(u';'), commas = firstLine.count(u',');
    if (const qsizetype tabs = firstLine.count(u'\t'); tabs > semicolons && tabs > commas)
        return u'\t';
    return semicolons > commas ? u';' : u',';
}

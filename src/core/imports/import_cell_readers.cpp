/*
 * Turns the cells of CSV and XLSX exports into ISO dates, numbers, document numbers and text,
 * tells workbooks from text files, and walks a workbook's sheets row by row. The number readers
 * tell a blank cell from an unreadable one, so a caller can skip the first and report the second.
 * A date serial outside the calendar throws BadCellError, which readDataSheet catches for each
 * row: the bad row is counted and the reading goes on. addBadRows then hands those counts to the
 * import's skipped rows.
 */
#include "core/imports/import_cell_readers.h"
#include "core/text/document_key.h"
#include "utils/hr_format.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"

#include <QDate>
#include <QFile>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tesmor::imports {

// Takes only 0 to 9, not the digits of other scripts that QChar::isDigit accepts. Empty text is
// refused, so a missing date part is not read as zero.
bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

std::optional<QString> normalizeDate(QStringView text)
{
    QString t = trim(text.toString());
    if (t.isEmpty())
        return std::nullopt;
    // The size test comes first because at(4) and at(7) need those characters to exist. What
    // follows the tenth character is ignored: "2024-03-05T10:15" gives "2024-03-05".
    if (t.size() >= 10 && t.at(4) == u'-' && t.at(7) == u'-') {
        const QStringView iso = QStringView(t).left(10);
        const QStringView y = iso.left(4), m = iso.mid(5, 2), d = iso.mid(8, 2);
        if (!allDigits(y) || !allDigits(m) || !allDigits(d)
            || !QDate(y.toInt(), m.toInt(), d.toInt()).isValid())
            return std::nullopt;
        return iso.toString();
    }
    // A date written with a closing point, "5.3.2024.", would otherwise split into four parts, the
    // last one empty, and be refused. The second trim takes a blank that stood before that point.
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
    // The order is day, month, year for both separators. Padding turns "5" into "05" but never
    // shortens, so "005" keeps three characters and fails the size check below.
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

QString toIsoDate(int year, int month, int day)
{
    // Runs for every imported line: build the text in one allocation.
    if (year < 0 || year > 9999 || month < 0 || month > 99 || day < 0 || day > 99)
        return QStringLiteral("%1-%2-%3")
            .arg(year, 4, 10, QLatin1Char('0'))
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(day, 2, 10, QLatin1Char('0'));
    // The range check above guarantees that each number fits its places, so every one of the ten
    // uninitialized characters is written once. For 2024 the year's digits come out as 2024 / 1000
    // = 2, 20 % 10 = 0, 202 % 10 = 2 and 2024 % 10 = 4.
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

// With both marks present the point groups thousands and the comma is the decimal mark: "1.234,50"
// becomes "1234.50". A point alone stays a decimal mark. The result is only rewritten, not checked
// to be a number.
QString normalizeNumToken(QStringView text)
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

bool hasWorkbookName(const QString &name)
{
    return name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
}

namespace {
const QByteArrayView kLegacyWorkbookSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

bool hasWorkbookBytes(const QByteArray &bytes)
{
    // A zip container's local header, or a legacy compound document's
    // signature: neither can begin a text export.
    return bytes.startsWith(QByteArrayView("PK\x03\x04", 4))
        || bytes.startsWith(kLegacyWorkbookSignature);
}

// Reads just the first eight bytes, so a large file costs nothing extra. A file that cannot be
// opened, or is shorter than the signature, gives false.
bool isLegacyWorkbookFile(const QString &path)
{
    QFile f(path);
    return !path.isEmpty() && f.open(QIODevice::ReadOnly) && f.read(8) == kLegacyWorkbookSignature;
}

bool isWorkbook(const QByteArray &bytes, const QString &name)
{
    // The bytes decide first: a workbook saved under a text name is still a
    // workbook, and a text export under a workbook name is still text.
    if (hasWorkbookBytes(bytes))
        return true;
    // The name counts only when the bytes are not text. An empty file passes as text, so it is not
    // a workbook whatever its name.
    return hasWorkbookName(name) && !looksLikeText(bytes);
}

bool looksLikeText(const QByteArray &bytes)
{
    // Bytes from 0x80 up pass too, so text in any 8-bit encoding or UTF-8 is accepted; only
    // control characters outside this short list speak against text.
    const auto textCharacter = [](char16_t c) {
        return c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == 0x1A;
    };
    // Only the start of the file is examined, which keeps the cost the same for a file of any
    // size.
    const qsizetype n = std::min<qsizetype>(bytes.size(), 64 * 1024);
    // A UTF-16 export ("Unicode text") holds a zero byte in every ASCII
    // character: its characters are what must be text.
    if (csv::startsWithUtf16Bom(bytes)) {
        const bool bigEndian = bytes[0] == '\xFE';
        // Starts after the two bytes of the byte order mark, and leaves out a last odd byte that
        // has no partner. In a little-endian file "A" is stored as 41 00, which joins to 0x0041.
        for (qsizetype i = 2; i + 1 < n; i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
            const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
            if (!textCharacter(char16_t(hi << 8 | lo)))
                return false;
        }
        return true;
    }
    for (qsizetype i = 0; i < n; ++i)
        if (!textCharacter(static_cast<unsigned char>(bytes[i])))
            return false;
    return true;
}

void adviseHugePages(const void *data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    // The start is rounded up and the end down to 2 MiB, so the advice covers only whole huge
    // pages inside the buffer and never memory beside it. A buffer from 3 MiB to 7 MiB gives 4 to
    // 6 MiB, one page; a small one may give none.
    const auto from = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE); // advice only: failure is harmless
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

QByteArray readFileBytes(QFile &file, bool *ok)
{
    const qint64 size = file.size();
    // A regular file above 2 MiB and below 2 GiB is read into one buffer of its known size.
    // Sequential devices have no dependable size, so they go to readAll with the rest.
    if (!file.isSequential() && size > (qint64(2) << 20) && size < (qint64(1) << 31)) {
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        // Must come before the first read: the pages are then still untouched, and the kernel can
        // back them with huge pages as they are filled.
        adviseHugePages(bytes.constData(), size_t(size));
        qint64 at = 0;
        while (at < size) {
            const qint64 n = file.read(bytes.data() + at, size - at);
            if (n <= 0)
                break;
            at += n;
        }
        // Both tests are needed: a short count means the file shrank or a read failed, and not
        // being at the end means it grew after its size was taken.
        if (at == size && file.atEnd()) {
            if (ok)
                *ok = true;
            return bytes;
        }
        file.seek(0); // the file changed while read: read what it holds now
    }
    QByteArray bytes = file.readAll();
    // After a failed read the bytes returned may be only a part of the file, so a caller that
    // needs all of it has to look at `ok`.
    if (ok)
        *ok = file.error() == QFileDevice::NoError;
    return bytes;
}

// Returns a view into the caller's text without copying it, so that text must outlive the result.
QStringView trimView(QStringView t)
{
    qsizetype b = 0, e = t.size();
    while (b < e && isTrimSpace(t[b]))
        ++b;
    while (e > b && isTrimSpace(t[e - 1]))
        --e;
    return t.mid(b, e - b);
}

QStringView trimKey(QStringView t)
{
    // The key rule's ends (a UTF-16 unit of a pair is never cut: no code
    // point it cuts lies beyond the basic plane).
    const auto cut = [](QChar c) { return tesmor::document_key::cutAtEnds(c.unicode()); };
    qsizetype b = 0, e = t.size();
    while (b < e && cut(t[b]))
        ++b;
    while (e > b && cut(t[e - 1]))
        --e;
    return t.mid(b, e - b);
}

// The key rule works on UTF-8, hence the way there and back.
QString documentKeyText(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    return QString::fromStdString(tesmor::document_key::of(std::string_view(utf8.constData(), size_t(utf8.size()))));
}

namespace {

// Far below 2^53, so each whole number within the limit is exact as a double and a Real cell
// converts to qint64 without loss.
constexpr qint64 kDocumentNumberLimit = 1'000'000'000'000LL;

std::optional<qint64> withinDocumentNumbers(std::optional<qint64> n)
{
    if (n && (*n < -kDocumentNumberLimit || *n > kDocumentNumberLimit))
        return std::nullopt;
    return n;
}

} // namespace

// Blank text is document number 0, while nullopt means the text is not a whole number within the
// limit; callers must keep the two apart.
std::optional<qint64> documentNumber(QStringView text)
{
    const QStringView t = trimKey(text);
    if (t.isEmpty())
        return 0;
    // With both a point and a comma the later one is the decimal mark and
    // the other groups thousands ("1.234,0"); a fraction must be zeros
    // ("7.0", "7,00").
    const qsizetype dot = t.lastIndexOf(u'.'), comma = t.lastIndexOf(u',');
    // With one kind of mark there is no grouping, and the mark is read as decimal: "1.234" is
    // refused for its nonzero fraction. In "1.234,0" the point at 1 comes before the comma at 5,
    // so the point is skipped, the comma opens the fraction and the digits are 1234.
    const QChar grouping = dot >= 0 && comma >= 0 ? (dot < comma ? u'.' : u',') : QChar();
    QVarLengthArray<char, 32> digits;
    bool fraction = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // Grouping marks are skipped only before the fraction; one after it falls through to the
        // refusal below, as in "1,0.0,0".
        if (c == grouping && !fraction)
            continue;
        // A second decimal mark, or one with nothing before it, is not taken here and ends in
        // nullopt.
        if ((c == u'.' || c == u',') && !fraction && !digits.isEmpty()) {
            fraction = true;
        } else if (c >= u'0' && c <= u'9' && (!fraction || c == u'0')) {
            if (!fraction)
                digits.append(char(c.unicode()));
        } else if (i == 0 && c == u'-') {
            digits.append('-');
        } else {
            return std::nullopt;
        }
    }
    return withinDocumentNumbers(parseInteger(std::string_view(digits.constData(), size_t(digits.size()))));
}

std::optional<qint64> readDocumentNumber(const XlsxRow &row, int column)
{
    const XlsxCell *c = row.cell(column);
    if (!c || c->isEmpty())
        return 0;
    // A Real cell counts only when it is whole: 7.0 gives 7 and 7.5 gives nullopt. The finite and
    // limit tests come before the cast, which would be undefined for a value qint64 cannot hold.
    switch (c->kind) {
    case XlsxCellKind::Integer: return withinDocumentNumbers(c->integer);
    case XlsxCellKind::Real:
        if (!std::isfinite(c->number) || c->number != std::trunc(c->number) ||
            std::fabs(c->number) > double(kDocumentNumberLimit))
            return std::nullopt;
        return qint64(c->number);
    case XlsxCellKind::Text: return documentNumber(c->text);
    default: return documentNumber(c->toString());
    }
}

// Blanks are looked for before parsing, so an empty cell comes back as the default CellNumber and
// not as unreadable.
CellNumber cellNumber(std::string_view ascii)
{
    size_t b = 0, e = ascii.size();
    while (b < e && ((ascii[b] >= 0x09 && ascii[b] <= 0x0D) || ascii[b] == ' '))
        ++b;
    if (b == e)
        return {};
    const std::optional<double> n = parseLooseNumber(ascii);
    return n ? CellNumber{CellNumber::Kind::number, *n} : CellNumber{CellNumber::Kind::unreadable, 0};
}

CellNumber cellNumber(QStringView text)
{
    if (trimView(text).isEmpty())
        return {};
    const std::optional<double> n = parseLooseNumber(text);
    return n ? CellNumber{CellNumber::Kind::number, *n} : CellNumber{CellNumber::Kind::unreadable, 0};
}

QString unreadableNumberText(const QString &column)
{
    return QStringLiteral("neispravan broj u stupcu %1").arg(column);
}

// Works on the raw bytes, where the quotes are still present, so a record made only of empty
// quoted fields is blank as well.
bool blankRecord(const csv::ExportReader &file)
{
    for (const csv::RawField &f : file.fields())
        for (const char c : f.bytes())
            if (c != ' ' && c != '\t' && c != '\r' && c != '"')
                return false;
    return true;
}

bool blankRow(const XlsxRow &row)
{
    return std::all_of(row.cells.begin(), row.cells.end(), [](const XlsxCell &c) {
        return c.isEmpty() || (c.kind == XlsxCellKind::Text && trimView(c.text).isEmpty());
    });
}

// A plain ASCII field is parsed straight from the file's bytes, which saves building a QString for
// each number; any other field is decoded first. A column without data gives the default
// CellNumber.
CellNumber fieldNumber(csv::ExportReader &file, int column)
{
    const csv::RawField f = file.field(column);
    if (!f.data)
        return {};
    if (f.isPlainAscii())
        return cellNumber(f.bytes());
    return cellNumber(file.text(column));
}

// A day the calendar's four-digit years hold: a day beyond them (a serial of
// some hundred thousand years) became a date text the server drops, so its
// line vanished from an import that reported success.
static bool inCalendarYears(const QDate &d) { return d.isValid() && d.year() >= 1 && d.year() <= 9999; }

// Serial 25569 falls on 1970-01-01, the day the count starts from here. For 45356.75 the
// difference is 19787.75 days; the time of day is dropped and day 19787 is 2024-03-05.
QString excelSerialToIso(double serial)
{
    constexpr double kMsPerDay = 86'400'000.0;
    const auto outOfRange = [serial] {
        return BadCellError(QStringLiteral("Datum izvan dopuštenog raspona (serijski broj %1).").arg(tesmor::formatQtyHr(serial)));
    };
    // Refuses NaN and infinity, and keeps the product below within 8.64e15 milliseconds, well
    // inside qint64, so llround has a defined result.
    if (!std::isfinite(serial) || std::fabs(serial - 25569) > 100'000'000.0)
        throw outOfRange();
    // Rounding to whole milliseconds absorbs floating-point noise: 45355.9999999999 counts as
    // 45356 and not as the day before.
    const qint64 ms = std::llround((serial - 25569) * kMsPerDay);
    qint64 days = ms / qint64(kMsPerDay);
    // Integer division rounds towards zero, so days before 1970 need one step down. Serial 25568.5
    // is -43,200,000 ms: the quotient is 0, the remainder negative, and the day becomes -1,
    // 1969-12-31.
    if (ms % qint64(kMsPerDay) < 0)
        --days;
    const QDate d = QDate(1970, 1, 1).addDays(days);
    if (!inCalendarYears(d))
        throw outOfRange();
    return toIsoDate(d.year(), d.month(), d.day());
}

// A date with a time keeps only its day. A date cell without a valid day falls back to the cell's
// own text.
QString cellToString(const XlsxCell &cell)
{
    if (cell.kind == XlsxCellKind::Date || cell.kind == XlsxCellKind::DateTime) {
        const QDate d = cell.date();
        if (d.isValid())
            return toIsoDate(d.year(), d.month(), d.day());
    }
    return cell.toString();
}

// Missing, empty and error cells all become null, so the readers below treat an Excel error as no
// value.
static const XlsxCell *cellAt(const XlsxRow &row, int column)
{
    const XlsxCell *c = row.cell(column);
    return c && !c->isEmpty() && c->kind != XlsxCellKind::Error ? c : nullptr;
}

std::optional<QString> readText(const XlsxRow &row, int column)
{
    const XlsxCell *c = cellAt(row, column);
    if (!c)
        return std::nullopt;
    return trim(c->kind == XlsxCellKind::Text ? c->text : c->toString());
}

CellNumber readNum(const XlsxRow &row, int column)
{
    const XlsxCell *c = cellAt(row, column);
    if (!c)
        return {};
    // Numeric cells are taken as stored, without a detour through text and its decimal marks.
    if (c->kind == XlsxCellKind::Integer)
        return {CellNumber::Kind::number, double(c->integer)};
    if (c->kind == XlsxCellKind::Real)
        return std::isfinite(c->number) ? CellNumber{CellNumber::Kind::number, c->number}
                                        : CellNumber{CellNumber::Kind::unreadable, 0};
    // The temporary from toString() lives until the end of this statement, and cellNumber keeps no
    // view of it in its result.
    return cellNumber(c->kind == XlsxCellKind::Text ? QStringView(c->text) : QStringView(c->toString()));
}

// Gives nullopt when there is no cell or its text is no date, but throws BadCellError for a serial
// or date outside the years 1 to 9999. Call it where that exception is handled, as in the onRow of
// readDataSheet.
std::optional<QString> excelDateToIsoFast(const XlsxRow &row, int column)
{
    const XlsxCell *c = cellAt(row, column);
    if (!c)
        return std::nullopt;
    switch (c->kind) {
    case XlsxCellKind::Date:
    case XlsxCellKind::DateTime: {
        const QDate d = c->date();
        if (!d.isValid())
            return std::nullopt;
        if (!inCalendarYears(d))
            throw BadCellError(QStringLiteral("Datum izvan dopuštenog raspona (serijski broj %1).").arg(tesmor::formatQtyHr(c->number)));
        return toIsoDate(d.year(), d.month(), d.day());
    }
    case XlsxCellKind::Text:
        // A text cell is read only as a written date: the text "45356" has no separator and gives
        // nullopt, while a number cell of the same value is a serial.
        return normalizeDate(trim(c->text));
    case XlsxCellKind::Real:
        return excelSerialToIso(c->number);
    case XlsxCellKind::Integer:
        return excelSerialToIso(double(c->integer));
    default: {
        QString t = trim(c->toString());
        if (t.isEmpty())
            return std::nullopt;
        // A plain number is tried first, as a serial. "5.3.2024" is no decimal, so it goes on to
        // normalizeDate.
        if (auto d = parseDecimal(QString(t).replace(u',', u'.')))
            return excelSerialToIso(*d);
        return normalizeDate(t);
    }
    }
}

// Remembers the last serial and its text, so a run of rows with the same date skips the conversion
// and the pool lookup. The pointer kept in m_last is handed out again by later calls, so entries
// of m_pool must not move as it grows. Null means no readable date; BadCellError passes through
// and leaves the remembered entry as it was.
const SharedText *DateCellPool::get(const XlsxRow &row, int column)
{
    const XlsxCell *c = cellAt(row, column);
    // Only a number's day depends on nothing but its kind and serial.
    const bool serial = c
        && (c->isDateLike() || c->kind == XlsxCellKind::Real || c->kind == XlsxCellKind::Integer);
    const double value = !serial ? 0 : c->kind == XlsxCellKind::Integer ? double(c->integer) : c->number;
    // The kind is compared along with the value because date cells and plain numbers are converted
    // by different routes.
    if (serial && m_last && c->kind == m_lastKind && value == m_lastSerial)
        return m_last;
    const auto iso = excelDateToIsoFast(row, column);
    if (!iso || iso->isEmpty())
        return nullptr;
    const SharedText *text = &m_pool.get(*iso);
    if (serial) {
        m_last = text;
        m_lastKind = c->kind;
        m_lastSerial = value;
    }
    return text;
}

// The order of `names` is the order of preference: the first one present wins. readDataSheet
// stores the header names in upper case, so the names asked for must be upper case too. Gives -1
// when none is there.
int SheetHeader::find(std::initializer_list<const char16_t *> names) const
{
    for (const char16_t *n : names) {
        auto it = columns.constFind(QString::fromUtf16(n));
        if (it != columns.constEnd())
            return *it;
    }
    return -1;
}

void addBadRows(const SheetRead &read, SkippedRows &into)
{
    // A refused header is passed on before the early return, since such a sheet has no bad rows to
    // count.
    if (read.headerRefused)
        into.refuseHeader(read.header);
    if (read.badRows == 0)
        return;
    SkippedRows bad;
    bad.count = read.badRows;
    bad.firstRows = read.firstBadRows;
    bad.reason = read.firstBadCell;
    into.add(bad);
    // `into` may already hold rows skipped for other reasons, so the joined row numbers are put
    // back in order.
    std::sort(into.firstRows.begin(), into.firstRows.end());
}

// `onHeader` may run once for each sheet until it accepts one, so it must set its columns afresh
// on every call. `onRow` gets rows only after its sheet's header was accepted.
SheetRead readDataSheet(const QByteArray &bytes, const std::function<bool(const SheetHeader &)> &onHeader,
                        const std::function<void(const XlsxRow &)> &onRow)
{
    // Checked before the reader opens the bytes, so that the user is told which format to save in.
    if (bytes.startsWith("\xD0\xCF\x11\xE0"))
        throw XlsxError(QStringLiteral("Datoteka je stara Excel radna knjiga (.xls), a ne XLSX. "
                                       "Spremite je kao .xlsx ili .csv pa je učitajte ponovo."));
    XlsxReader reader(bytes);
    // A workbook saved by hand often opens on a sheet of notes (a title, a
    // remark) with the export on a sheet after it: the first sheet whose
    // header the parser takes is read; with none, the first sheet's header
    // is the one named as refused.
    std::optional<SheetRead> firstRefused;
    for (int sheet = 0; sheet < reader.sheetCount(); ++sheet) {
        SheetRead read;
        SheetHeader header;
        reader.readSheet(sheet, [&](const XlsxRow &row) {
            // The first row the reader delivers is the header, whatever its index in the sheet.
            if (!read.any) {
                read.any = true;
                if (row.declaredRows > 1)
                    header.declaredRows = row.declaredRows;
                for (size_t i = 0; i < row.cells.size(); ++i) {
                    const QString t = trim(cellToString(row.cells[i]));
                    // A blank heading is still listed, which keeps the list in step with the
                    // cells, but it gets no entry to be found by.
                    read.header << t;
                    if (!t.isEmpty())
                        header.columns.insert(t.toUpper(), int(i));
                }
                read.headerRefused = !onHeader(header);
                return !read.headerRefused;
            }
            // Only BadCellError costs just its row; any other exception leaves this function and
            // ends the reading.
            try {
                onRow(row);
            } catch (const BadCellError &e) {
                // The message of the first bad cell is kept along with up to five row numbers,
                // while badRows goes on counting all of them.
                if (read.badRows++ == 0)
                    read.firstBadCell = e.message();
                if (read.firstBadRows.size() < 5)
                    read.firstBadRows << row.index + 1;
            }
            return true;
        });
        // A sheet without rows is neither returned nor remembered as refused, so an empty sheet in
        // front does not hide a later one.
        if (read.any && !read.headerRefused)
            return read;
        if (read.any && !firstRefused)
            firstRefused = std::move(read);
    }
    // When no sheet had a row, the result is a default SheetRead.
    return firstRefused.value_or(SheetRead{});
}

} // namespace tesmor::imports

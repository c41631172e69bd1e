/*
 * Builds a BIFF8 spreadsheet in memory and writes it as a compound file. Callers add sheets first,
 * then fill cells through setters that reduce dates, times and money to a number plus a cell-style
 * index; texts go into one shared table. Nothing is serialised until build(), which has
 * workbookStream() turn the collected cells into records and compoundFile() wrap those bytes in
 * sectors. The small helpers at the top append little-endian fields to a Buf, and record() puts
 * the type and length in front of a finished body.
 */
#include "biff8_writer.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace {

// Cell style (XF) indices written by globals(): 0..14 are style XFs, 15 the
// default cell style.
constexpr quint16 kXfGeneral = 15;
// These numbers are positions, not ids: each must equal the place of its XF record in the order
// workbookStream() writes them. Inserting an XF record there shifts the meaning of the later
// constants.
constexpr quint16 kXfDate = 16;
constexpr quint16 kXfDateTime = 17;
constexpr quint16 kXfCustomDate = 18;
constexpr quint16 kXfTime = 19;
constexpr quint16 kXfMoney = 20;
constexpr quint16 kXfMoneyPlain = 21;
constexpr quint16 kXfMoneyCurrency = 22;

// The limit for a record's body, without the four header bytes.
constexpr int kMaxRecordData = 8224;

// Byte buffer whose integer methods append in little-endian order whatever the host's byte order,
// so records can be built field by field.
struct Buf
{
    QByteArray b;
    void u8(quint8 v) { b.append(char(v)); }
    void u16(quint16 v)
    {
        char t[2];
        qToLittleEndian(v, t);
        b.append(t, 2);
    }
    void u32(quint32 v)
    {
        char t[4];
        qToLittleEndian(v, t);
        b.append(t, 4);
    }
    void f64(double v)
    {
        // Copying the bits into an integer lets the same byte-order conversion serve for doubles.
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char t[8];
        qToLittleEndian(bits, t);
        b.append(t, 8);
    }
    void bytes(const QByteArray &x) { b.append(x); }
};

// Appends one record: type, body length, body. It refuses an oversized body instead of splitting
// it, so a caller with long data must cut it into CONTINUE records itself, as the shared strings
// do.
void record(Buf &out, quint16 type, const QByteArray &data)
{
    if (data.size() > kMaxRecordData)
        throw std::logic_error("BIFF record too long");
    out.u16(type);
    out.u16(quint16(data.size()));
    out.bytes(data);
}

// An empty string passes, so it is written with the 8-bit option byte and no characters.
bool fitsLatin1(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// Character data with its option byte: 8-bit when every character fits,
// UTF-16LE otherwise.
QByteArray charsWithFlag(const QString &s)
{
    Buf b;
    if (fitsLatin1(s)) {
        b.u8(0);
        for (QChar c : s)
            b.u8(quint8(c.unicode()));
    } else {
        b.u8(1);
        for (QChar c : s)
            b.u16(c.unicode());
    }
    return b.b;
}

// The length counts UTF-16 units, not encoded bytes, and has to fit in 8 bits, so the text may
// have at most 255 units.
QByteArray shortString(const QString &s) // 8-bit length
{
    Buf b;
    b.u8(quint8(s.size()));
    b.bytes(charsWithFlag(s));
    return b.b;
}

QByteArray longString(const QString &s) // 16-bit length
{
    Buf b;
    b.u16(quint16(s.size()));
    b.bytes(charsWithFlag(s));
    return b.b;
}

QByteArray bof(quint16 kind)
{
    Buf b;
    b.u16(0x0600); // BIFF8
    b.u16(kind);   // 0x0005 globals, 0x0010 worksheet
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(0x06);
    return b.b;
}

QByteArray xf(quint16 font, quint16 format, bool style)
{
    Buf b;
    b.u16(font);
    b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001); // locked; style XFs have no parent
    b.u8(0x20);                     // bottom-aligned
    b.u8(0);
    b.u8(0);
    b.u8(style ? 0 : 0xF8);
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0);
    return b.b;
}

// RK: a 30-bit integer shifted left with the integer flag.
bool asRk(double v, quint32 &rk)
{
    // NaN fails the floor comparison and infinities fail the range test, so the cast below sees
    // only whole numbers that fit in 30 signed bits. Example: 5 becomes (5 << 2) | 2 = 22.
    if (v != std::floor(v) || v < -(1 << 29) || v >= (1 << 29))
        return false;
    rk = (quint32(qint32(v)) << 2) | 0x2;
    return true;
}

// ---------------------------------------------------------------------------
// Compound file: 512-byte sectors, one stream "Workbook". Streams below 4096
// bytes live in the mini stream, as the container format requires. The
// header lists the first 109 FAT sectors; DIFAT sectors list the rest (a
// workbook stream of more than about 7 MB).

constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC,
                  kNoStream = 0xFFFFFFFF;
// A stream of exactly kCutoff bytes already uses regular sectors; only shorter ones go to the mini
// stream.
constexpr int kSector = 512, kMini = 64, kCutoff = 4096;

// Produces exactly 128 bytes, so four entries fill one directory sector. The name field has 64
// bytes including the terminator, which leaves room for 31 UTF-16 units.
QByteArray dirEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    Buf b;
    QByteArray n(64, '\0');
    for (int i = 0; i < name.size(); ++i)
        qToLittleEndian<quint16>(name.at(i).unicode(), n.data() + 2 * i);
    b.bytes(n);
    // The name length is in bytes and includes the terminating zero: "Workbook" gives (8 + 1) * 2
    // = 18. An unused entry has length 0.
    b.u16(quint16(name.isEmpty() ? 0 : (name.size() + 1) * 2));
    b.u8(type);
    b.u8(1); // black
    b.u32(kNoStream);
    b.u32(kNoStream);
    b.u32(child);
    b.bytes(QByteArray(16 + 4 + 16, '\0')); // class id, state bits, times
    b.u32(start);
    b.u32(size);
    b.u32(0);
    return b.b;
}

// Sectors follow the header in this order: data, mini FAT, directory, FAT, DIFAT. The start
// numbers computed first and the appends at the end must keep the same order, or the tables point
// at the wrong sectors.
QByteArray compoundFile(const QByteArray &stream)
{
    const bool mini = stream.size() < kCutoff;
    QByteArray payload = stream; // what goes into regular sectors
    std::vector<quint32> miniFat;
    if (mini) {
        // Example: a 1000-byte stream takes 16 mini sectors and is padded to 1024 bytes, which
        // then fill two regular sectors. The mini FAT chains entries 0 to 15, the last one marked
        // as the end.
        const int miniSectors = (stream.size() + kMini - 1) / kMini;
        payload.append(QByteArray(miniSectors * kMini - stream.size(), '\0'));
        for (int i = 0; i < miniSectors; ++i)
            miniFat.push_back(i + 1 < miniSectors ? quint32(i + 1) : kEnd);
    }
    const int dataSectors = (payload.size() + kSector - 1) / kSector;
    const int miniFatSectors = mini ? 1 : 0; // 128 entries cover the 4 KiB mini stream
    const int dirSectors = 1;
    int fatSectors = 1;
    // A DIFAT sector has 128 slots, but the last links to the next DIFAT sector, so 127 are left
    // for FAT sector numbers. 109 FAT sectors need none, 110 need one, 237 need two.
    const auto difatFor = [](int fat) { return fat > 109 ? (fat - 109 + 126) / 127 : 0; };
    // The FAT must also have entries for its own sectors and for the DIFAT, so its size depends on
    // itself and is grown until everything fits. Example without mini stream: 126 data sectors + 1
    // directory + 1 FAT = 128 fit in one FAT sector; 127 data sectors need a second.
    while ((dataSectors + miniFatSectors + dirSectors + fatSectors + difatFor(fatSectors)) > fatSectors * 128)
        ++fatSectors;
    const int difatSectors = difatFor(fatSectors);

    // Sector numbers start after the header, so sector 0 lies at file offset 512.
    const quint32 miniFatStart = quint32(dataSectors);
    const quint32 dirStart = quint32(dataSectors + miniFatSectors);
    const quint32 fatStart = dirStart + dirSectors;
    const quint32 difatStart = fatStart + quint32(fatSectors);
    const int total = int(difatStart) + difatSectors;

    std::vector<quint32> fat(size_t(fatSectors) * 128, kFree);
    for (int i = 0; i < dataSectors; ++i)
        fat[i] = i + 1 < dataSectors ? quint32(i + 1) : kEnd;
    if (mini)
        fat[miniFatStart] = kEnd;
    fat[dirStart] = kEnd;
    // FAT and DIFAT sectors are marked by kind instead of being chained; the header and the DIFAT
    // list where they are.
    for (int i = 0; i < fatSectors; ++i)
        fat[fatStart + i] = kFatSect;
    for (int i = 0; i < difatSectors; ++i)
        fat[difatStart + i] = kDifSect;

    Buf h;
    h.bytes(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    h.bytes(QByteArray(16, '\0'));
    h.u16(0x003E);
    h.u16(0x0003);
    h.u16(0xFFFE);
    h.u16(9); // 512-byte sectors
    h.u16(6); // 64-byte mini sectors
    h.bytes(QByteArray(6, '\0'));
    h.u32(0); // directory sectors (0 in version 3)
    h.u32(quint32(fatSectors));
    h.u32(dirStart);
    h.u32(0);
    h.u32(kCutoff);
    h.u32(mini ? miniFatStart : kEnd);
    h.u32(quint32(miniFatSectors));
    h.u32(difatSectors > 0 ? difatStart : kEnd);
    h.u32(quint32(difatSectors));
    for (int i = 0; i < 109; ++i)
        h.u32(i < fatSectors ? fatStart + quint32(i) : kFree);

    QByteArray file = h.b;
    QByteArray data = payload;
    // Fills the last data sector, since the next part must begin on a sector boundary.
    data.append(QByteArray(dataSectors * kSector - payload.size(), '\0'));
    file.append(data);
    if (mini) {
        Buf m;
        for (int i = 0; i < 128; ++i)
            m.u32(i < int(miniFat.size()) ? miniFat[i] : kFree);
        file.append(m.b);
    }
    Buf d;
    // The root entry points at the mini stream's container when there is one. Its child, entry 1,
    // is the workbook stream.
    d.bytes(dirEntry(QStringLiteral("Root Entry"), 5, 1, mini ? 0 : kEnd, mini ? quint32(payload.size()) : 0));
    // Start 0 means mini sector 0 or regular sector 0, depending on whether the size is below the
    // cutoff. The size is the unpadded one, so readers ignore the padding.
    d.bytes(dirEntry(QStringLiteral("Workbook"), 2, kNoStream, 0, quint32(stream.size())));
    // Two unused entries complete the 512-byte directory sector.
    d.bytes(dirEntry(QString(), 0, kNoStream, 0, 0));
    d.bytes(dirEntry(QString(), 0, kNoStream, 0, 0));
    file.append(d.b);
    Buf f;
    for (quint32 v : fat)
        f.u32(v);
    file.append(f.b);
    Buf difat;
    for (int i = 0; i < difatSectors; ++i) {
        for (int k = 0; k < 127; ++k) {
            // The first 109 FAT sectors are in the header, so the slots here continue from 109:
            // slot 0 of the second DIFAT sector lists number 236.
            const int listed = 109 + i * 127 + k;
            difat.u32(listed < fatSectors ? fatStart + quint32(listed) : kFree);
        }
        difat.u32(i + 1 < difatSectors ? difatStart + quint32(i + 1) : kEnd);
    }
    file.append(difat.b);
    Q_ASSERT(file.size() == kSector + total * kSector);
    return file;
}

} // namespace

// The returned index is what the setters expect as their sheet argument.
int Biff8Writer::addSheet(const QString &name)
{
    m_sheets.push_back(Sheet{name, {}});
    return int(m_sheets.size()) - 1;
}

// Every setter ends here. A second write to the same position replaces the cell, and an unknown
// sheet index throws std::out_of_range.
void Biff8Writer::put(int sheet, int row, int col, Cell c)
{
    m_sheets.at(size_t(sheet)).cells[{row, col}] = c;
}

// Equal texts share one table entry, while the reference count grows with each call: writing "a",
// "b", "a" gives two strings and three references.
void Biff8Writer::setText(int sheet, int row, int col, const QString &text)
{
    auto it = m_stringIndex.find(text);
    int idx;
    if (it == m_stringIndex.end()) {
        idx = int(m_strings.size());
        m_strings.push_back(text);
        m_stringIndex.emplace(text, idx);
    } else {
        idx = it->second;
    }
    ++m_stringRefs;
    Cell c;
    c.kind = Cell::Text;
    c.sst = idx;
    put(sheet, row, col, c);
}

void Biff8Writer::setNumber(int sheet, int row, int col, double value)
{
    put(sheet, row, col, Cell{Cell::Number, 0, value, kXfGeneral});
}

// The value serves twice in the output: as the cached result and as the single constant that makes
// up the formula.
void Biff8Writer::setFormulaMoney(int sheet, int row, int col, double cached)
{
    put(sheet, row, col, Cell{Cell::Formula, 0, cached, kXfMoneyPlain});
}

// Styles other than Plain and Currency take the format with thousands separators.
void Biff8Writer::setMoney(int sheet, int row, int col, double value, MoneyStyle style)
{
    const quint16 xfIndex = style == MoneyStyle::Plain      ? kXfMoneyPlain
                          : style == MoneyStyle::Currency ? kXfMoneyCurrency
                                                          : kXfMoney;
    put(sheet, row, col, Cell{Cell::Number, 0, value, xfIndex});
}

// Only the currency style has a custom code; the others use built-in formats and yield an empty
// string.
QString Biff8Writer::moneyFormatCode(MoneyStyle style)
{
    return style == MoneyStyle::Currency ? QStringLiteral("#,##0.00\\ \"€\"") : QString();
}

// The style changes only the cell format; the stored serial is the same for all of them.
void Biff8Writer::setDate(int sheet, int row, int col, const QDate &date, DateStyle style)
{
    quint16 xfIndex = kXfDate;
    switch (style) {
    case DateStyle::BuiltinDate: xfIndex = kXfDate; break;
    case DateStyle::CustomDate: xfIndex = kXfCustomDate; break;
    case DateStyle::BuiltinDateTime: xfIndex = kXfDateTime; break;
    case DateStyle::BuiltinTime: xfIndex = kXfTime; break;
    }
    put(sheet, row, col, Cell{Cell::Number, 0, serial(date), xfIndex});
}

void Biff8Writer::setDateTime(int sheet, int row, int col, const QDateTime &dt)
{
    put(sheet, row, col, Cell{Cell::Number, 0, serial(dt.date(), dt.time()), kXfDateTime});
}

// Stores the bare day fraction with no day part: 06:00 becomes 0.25.
void Biff8Writer::setTime(int sheet, int row, int col, const QTime &t)
{
    put(sheet, row, col, Cell{Cell::Number, 0, t.msecsSinceStartOfDay() / 86400000.0, kXfTime});
}

double Biff8Writer::serial(const QDate &d, const QTime &t)
{
    // Serial 60 is the non-existent 29 February 1900; later dates count from 1899-12-30.
    qint64 days = QDate(1899, 12, 30).daysTo(d);
    // Example: 1 January 1900 is 2 days after the base and becomes 1; 28 February becomes 59. 1
    // March is 61 days after it and stays 61, which leaves 60 unused.
    if (days < 61)
        days -= 1;
    return double(days) + t.msecsSinceStartOfDay() / 86400000.0;
}

// Works in two passes: the shared strings are cut into record bodies first, then the globals and
// the sheets are appended to one buffer. Sheet offsets are patched in as each sheet begins.
QByteArray Biff8Writer::workbookStream() const
{
    // Shared strings, split into CONTINUE records at string boundaries.
    std::vector<QByteArray> sstRecords;
    {
        Buf cur;
        cur.u32(quint32(m_stringRefs));
        cur.u32(quint32(m_strings.size()));
        for (const QString &s : m_strings) {
            const QByteArray enc = longString(s);
            if (cur.b.size() + enc.size() <= kMaxRecordData) {
                cur.bytes(enc);
                continue;
            }
            // As spreadsheet programs do: the string's head (length, option
            // byte, as many characters as fit) ends this record; each CONTINUE
            // record goes on with a new option byte and more characters.
            if (cur.b.size() + 3 + 2 > kMaxRecordData) { // not even the head fits
                sstRecords.push_back(cur.b);
                cur.b.clear();
            }
            const bool wide = !fitsLatin1(s);
            const int unit = wide ? 2 : 1;
            cur.u16(quint16(s.size()));
            cur.u8(wide ? 1 : 0);
            qsizetype at = 0;
            for (;;) {
                // Integer division keeps a UTF-16 unit from being split between records. In a
                // CONTINUE record one byte is taken by the option byte, so (8224 - 1) / 2 = 4111
                // wide units fit.
                const qsizetype room = (kMaxRecordData - cur.b.size()) / unit;
                const qsizetype take = std::min(room, s.size() - at);
                for (qsizetype i = 0; i < take; ++i) {
                    if (wide)
                        cur.u16(s.at(at + i).unicode());
                    else
                        cur.u8(quint8(s.at(at + i).unicode()));
                }
                at += take;
                if (at == s.size())
                    break;
                sstRecords.push_back(cur.b);
                cur.b.clear();
                cur.u8(wide ? 1 : 0);
            }
        }
        // Pushed even when there are no strings, so front() below has a record to return.
        sstRecords.push_back(cur.b);
    }

    Buf g;
    record(g, 0x0809, bof(0x0005));
    {
        Buf b;
        b.u16(0x04B0); // UTF-16
        record(g, 0x0042, b.b);
    }
    {
        Buf b;
        b.u16(0); // 1900 date system
        record(g, 0x0022, b.b);
    }
    for (int i = 0; i < 5; ++i) {
        Buf b;
        b.u16(200);
        b.u16(0);
        b.u16(0x7FFF);
        b.u16(400);
        b.u16(0);
        b.u8(0);
        b.u8(0);
        b.u8(0);
        b.u8(0);
        b.bytes(shortString(QStringLiteral("Arial")));
        record(g, 0x0031, b.b);
    }
    {
        // Format numbers 164 and 165 are the ones the custom date and currency XF records below
        // refer to.
        Buf b;
        b.u16(164);
        b.bytes(longString(QStringLiteral("dd.mm.yyyy")));
        record(g, 0x041E, b.b);
    }
    {
        Buf b;
        b.u16(165);
        b.bytes(longString(moneyFormatCode(MoneyStyle::Currency)));
        record(g, 0x041E, b.b);
    }
    for (int i = 0; i < 15; ++i)
        record(g, 0x00E0, xf(0, 0, true));
    record(g, 0x00E0, xf(0, 0, false));   // 15 general
    record(g, 0x00E0, xf(0, 14, false));  // 16 date
    record(g, 0x00E0, xf(0, 22, false));  // 17 date-time
    record(g, 0x00E0, xf(0, 164, false)); // 18 custom date
    record(g, 0x00E0, xf(0, 21, false));  // 19 time
    record(g, 0x00E0, xf(0, 4, false));   // 20 "#,##0.00"
    record(g, 0x00E0, xf(0, 2, false));   // 21 "0.00"
    record(g, 0x00E0, xf(0, 165, false)); // 22 currency
    {
        Buf b;
        b.u16(0x8000);
        b.u8(0);
        b.u8(0xFF);
        record(g, 0x0293, b.b); // "Normal" style
    }
    // Sheet entries hold the absolute offset of each sheet's BOF, patched below.
    std::vector<int> offsetPos;
    for (const Sheet &s : m_sheets) {
        Buf b;
        b.u32(0);
        b.u8(0);
        b.u8(0);
        b.bytes(shortString(s.name));
        // Skips the four header bytes that record() is about to write, which gives the position of
        // the offset field at the start of the body.
        offsetPos.push_back(int(g.b.size()) + 4);
        record(g, 0x0085, b.b);
    }
    // The CONTINUE records must follow the string table directly, as they extend the record before
    // them.
    record(g, 0x00FC, sstRecords.front());
    for (size_t i = 1; i < sstRecords.size(); ++i)
        record(g, 0x003C, sstRecords[i]);
    record(g, 0x000A, {});

    for (size_t si = 0; si < m_sheets.size(); ++si) {
        // The buffer's current size is where this sheet's BOF will start, so this must run before
        // that record is appended. The offset counts from the start of the stream, not of the
        // compound file.
        qToLittleEndian<quint32>(quint32(g.b.size()), g.b.data() + offsetPos[si]);
        const Sheet &s = m_sheets[si];
        record(g, 0x0809, bof(0x0010));
        // With -1 an empty sheet gets the extents 0 and 0; the record stores one past the last
        // used row and column.
        int maxRow = -1, maxCol = -1;
        for (const auto &[rc, c] : s.cells) {
            maxRow = std::max(maxRow, rc.first);
            maxCol = std::max(maxCol, rc.second);
        }
        {
            Buf b;
            b.u32(0);
            b.u32(quint32(maxRow + 1));
            b.u16(0);
            b.u16(quint16(maxCol + 1));
            b.u16(0);
            record(g, 0x0200, b.b);
        }
        for (auto it = s.cells.begin(); it != s.cells.end(); ++it) {
            const auto &[rc, c] = *it;
            Buf b;
            b.u16(quint16(rc.first));
            b.u16(quint16(rc.second));
            quint32 rk = 0;
            if (m_packNumbers && c.kind == Cell::Number && asRk(c.number, rk)) {
                // the run of RK cells that follows in this row, column by column
                auto last = it;
                // The run ends at a new row, a column gap, or a cell that is no number or does not
                // fit an RK value. Example: 1, 2, 3 in columns 2 to 4 make one record ending with
                // column 4; 2.5 in column 3 would leave column 2 on its own.
                for (auto next = std::next(it); next != s.cells.end() && next->first.first == rc.first
                     && next->first.second == std::prev(next)->first.second + 1 && next->second.kind == Cell::Number
                     && asRk(next->second.number, rk);
                     ++next)
                    last = next;
                // A lone cell falls through to the single-cell records below; the row and column
                // already in the buffer are shared by both forms.
                if (last != it) {
                    for (auto k = it;; ++k) {
                        asRk(k->second.number, rk);
                        b.u16(k->second.xf);
                        b.u32(rk);
                        if (k == last)
                            break;
                    }
                    b.u16(quint16(last->first.second));
                    record(g, 0x00BD, b.b);
                    // The loop's own increment then steps to the first cell after the run.
                    it = last;
                    continue;
                }
            }
            b.u16(c.xf);
            if (c.kind == Cell::Formula) {
                b.f64(c.number); // the cached result
                b.u16(0);        // no flags
                b.u32(0);
                // Length of the token bytes that follow: one for the token and eight for the
                // double.
                b.u16(9);        // the formula: one number
                b.u8(0x1F);      // ptgNum
                b.f64(c.number);
                record(g, 0x0006, b.b);
            } else if (c.kind == Cell::Text) {
                b.u32(quint32(c.sst));
                record(g, 0x00FD, b.b);
            } else if (asRk(c.number, rk)) {
                // The asRk() call in the condition has just filled rk.
                b.u32(rk);
                record(g, 0x027E, b.b);
            } else {
                b.f64(c.number);
                record(g, 0x0203, b.b);
            }
        }
        record(g, 0x000A, {});
    }
    return g.b;
}

QByteArray Biff8Writer::build() const
{
    return compoundFile(workbookStream());
}

// QSaveFile replaces the target only on commit(), so a failed write returns false and leaves an
// existing file as it was.
bool Biff8Writer::save(const QString &path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(build());
    return f.commit();
}

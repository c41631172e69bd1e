#include "core/convert/xls_cell_formats.h"
#include "core/imports/import_cell_readers.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace tesmor::xls {

namespace {

using uchar = unsigned char;

quint16 le16(const uchar *p) { return qFromLittleEndian<quint16>(p); }
quint32 le32(const uchar *p) { return qFromLittleEndian<quint32>(p); }

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr qsizetype kHeaderSize = 512;
constexpr qsizetype kDirEntrySize = 128;

// The sectors of a compound file and the tables that chain them.
class Compound
{
public:
    explicit Compound(const QByteArray &file)
        : m_data(reinterpret_cast<const uchar *>(file.constData())), m_size(file.size())
    {
    }

    bool open()
    {
        static const uchar signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (m_size < kHeaderSize || std::memcmp(m_data, signature, 8) != 0)
            return false;
        const quint16 shift = le16(m_data + 0x1E);
        if ((shift != 9 && shift != 12) || le16(m_data + 0x20) != 6)
            return false;
        m_sector = qsizetype(1) << shift;
        m_version4 = shift == 12;
        m_cutoff = le32(m_data + 0x38);
        m_dirStart = le32(m_data + 0x30);
        m_miniFatStart = le32(m_data + 0x3C);
        const quint32 fatCount = le32(m_data + 0x2C);

        // The FAT's own sectors: 109 in the header, the rest in DIFAT sectors.
        std::vector<quint32> fatSectors;
        for (int i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(le32(m_data + 0x4C + 4 * i));
        quint32 difat = le32(m_data + 0x44);
        const qsizetype perDifat = m_sector / 4 - 1;
        for (qsizetype guard = 0; fatSectors.size() < fatCount && difat < kEndOfChain; ++guard) {
            const uchar *s = sector(difat);
            if (!s || guard > sectorCount())
                return false;
            for (qsizetype i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(le32(s + 4 * i));
            difat = le32(s + 4 * perDifat);
        }
        if (fatSectors.size() < fatCount)
            return false;
        m_fat.reserve(fatSectors.size() * size_t(m_sector / 4));
        for (const quint32 f : fatSectors) {
            const uchar *s = sector(f);
            if (!s)
                return false;
            for (qsizetype i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(le32(s + 4 * i));
        }
        return true;
    }

    std::optional<QByteArray> stream(const QString &name) const
    {
        const auto dir = chainBytes(m_dirStart, m_fat, -1);
        if (!dir || dir->size() < kDirEntrySize)
            return std::nullopt;
        const auto *entries = reinterpret_cast<const uchar *>(dir->constData());
        const qsizetype count = dir->size() / kDirEntrySize;
        const uchar *root = entries; // the first entry is the root storage
        for (qsizetype i = 0; i < count; ++i) {
            const uchar *e = entries + i * kDirEntrySize;
            const quint16 nameBytes = le16(e + 0x40);
            if (e[0x42] != 2 || nameBytes < 2 || nameBytes > 64 || nameBytes % 2)
                continue;
            QString entryName(nameBytes / 2 - 1, Qt::Uninitialized);
            for (int k = 0; k < entryName.size(); ++k)
                entryName[k] = QChar(le16(e + 2 * k));
            if (entryName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = le32(e + 0x74);
            // Version 3 files may leave garbage in the size's high half.
            const quint64 size = m_version4 ? qFromLittleEndian<quint64>(e + 0x78) : le32(e + 0x78);
            if (size > quint64(m_size)) // every byte of a stream lies in the file
                return std::nullopt;
            if (size >= m_cutoff)
                return chainBytes(start, m_fat, qsizetype(size));
            // A small stream lives in 64-byte sectors inside the root's stream.
            const auto miniStream = chainBytes(le32(root + 0x74), m_fat, -1);
            const auto miniFatBytes = chainBytes(m_miniFatStart, m_fat, -1);
            if (!miniStream || !miniFatBytes)
                return std::nullopt;
            std::vector<quint32> miniFat(size_t(miniFatBytes->size() / 4));
            for (size_t k = 0; k < miniFat.size(); ++k)
                miniFat[k] = le32(reinterpret_cast<const uchar *>(miniFatBytes->constData()) + 4 * k);
            QByteArray out;
            out.reserve(qsizetype(size));
            quint32 at = start;
            for (size_t guard = 0; out.size() < qsizetype(size); ++guard) {
                const qsizetype off = qsizetype(at) * 64;
                if (at >= miniFat.size() || guard > miniFat.size() || off + 64 > miniStream->size())
                    return std::nullopt;
                out.append(miniStream->constData() + off, std::min<qsizetype>(64, qsizetype(size) - out.size()));
                at = miniFat[at];
            }
            return out;
        }
        return std::nullopt;
    }

private:
    qsizetype sectorCount() const { return m_size / m_sector; }
    // A whole sector, or null when it lies outside the file.
    const uchar *sector(quint32 s) const
    {
        const qsizetype off = (qsizetype(s) + 1) * m_sector;
        return s < kEndOfChain && off + m_sector <= m_size ? m_data + off : nullptr;
    }
    // The bytes of a chain of regular sectors: `size` of them, or the whole
    // chain when negative. Nothing for a chain that leaves the file, loops or
    // ends early.
    std::optional<QByteArray> chainBytes(quint32 start, const std::vector<quint32> &table, qsizetype size) const
    {
        QByteArray out;
        if (size >= 0) {
            out.reserve(size);
            // A large stream is copied once into fresh memory: huge pages spare a fault every 4 KiB.
            imports::adviseHugePages(out.constData(), size_t(size));
        }
        quint32 at = start;
        for (size_t guard = 0; size < 0 || out.size() < size; ++guard) {
            if (at == kEndOfChain && size < 0)
                break;
            const uchar *s = sector(at);
            if (!s || at >= table.size() || guard > table.size())
                return std::nullopt;
            const qsizetype take = size < 0 ? m_sector : std::min<qsizetype>(m_sector, size - out.size());
            out.append(reinterpret_cast<const char *>(s), take);
            at = table[at];
        }
        return out;
    }

    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_sector = 512;
    bool m_version4 = false;
    quint32 m_cutoff = 4096;
    quint32 m_dirStart = 0;
    quint32 m_miniFatStart = 0;
    std::vector<quint32> m_fat;
};

// BIFF8 text: 8-bit characters (the low byte of UTF-16) or UTF-16LE, as the
// option byte says; cut at the record's end.
QString biffChars(const uchar *p, const uchar *end, int count, bool wide)
{
    QString out;
    if (wide) {
        count = int(std::min<qsizetype>(count, (end - p) / 2));
        out.resize(count);
        for (int i = 0; i < count; ++i)
            out[i] = QChar(le16(p + 2 * i));
    } else {
        count = int(std::min<qsizetype>(count, end - p));
        out.resize(count);
        for (int i = 0; i < count; ++i)
            out[i] = QChar(p[i]);
    }
    return out;
}

struct Record
{
    quint16 type = 0;
    const uchar *data = nullptr;
    quint16 size = 0;
};

// The records of a stream from one offset on.
class Records
{
public:
    Records(const QByteArray &stream, qsizetype from)
        : m_p(reinterpret_cast<const uchar *>(stream.constData()) + std::clamp<qsizetype>(from, 0, stream.size())),
          m_end(reinterpret_cast<const uchar *>(stream.constData()) + stream.size())
    {
    }
    bool next(Record &r)
    {
        if (m_end - m_p < 4)
            return false;
        r.type = le16(m_p);
        r.size = le16(m_p + 2);
        if (m_end - m_p - 4 < r.size)
            return false;
        r.data = m_p + 4;
        m_p += 4 + r.size;
        return true;
    }

private:
    const uchar *m_p;
    const uchar *m_end;
};

constexpr quint16 kBof = 0x0809, kEof = 0x000A, kFilePass = 0x002F, kFormat = 0x041E, kXf = 0x00E0,
                  kBoundSheet = 0x0085, kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kFormula = 0x0006,
                  kDateMode = 0x0022, kSst = 0x00FC, kContinue = 0x003C, kLabelSst = 0x00FD, kLabel = 0x0204,
                  kBoolErr = 0x0205, kString = 0x0207, kRString = 0x00D6, kArray = 0x0221, kSharedFormula = 0x04BC,
                  kTable = 0x0236;

double rkValue(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return rk & 1 ? v / 100 : v;
}

// The shared-string table's bytes, spread over an SST record and the
// CONTINUE records after it. A string's characters may break off at a
// record's end; the next record then starts with a new option byte.
class ContinuedBytes
{
public:
    void add(const uchar *data, qsizetype size) { m_segments.emplace_back(data, size); }

    bool u8(quint8 &v)
    {
        if (!ensure())
            return false;
        v = cur()[m_pos++];
        return true;
    }
    bool u16(quint16 &v)
    {
        quint8 a, b;
        if (!u8(a) || !u8(b))
            return false;
        v = quint16(a | (b << 8));
        return true;
    }
    bool u32(quint32 &v)
    {
        quint16 a, b;
        if (!u16(a) || !u16(b))
            return false;
        v = quint32(a) | (quint32(b) << 16);
        return true;
    }
    bool skip(quint64 n)
    {
        while (n > 0) {
            if (!ensure())
                return false;
            const quint64 take = std::min<quint64>(n, quint64(left()));
            m_pos += qsizetype(take);
            n -= take;
        }
        return true;
    }
    bool chars(int count, bool wide, QString &out)
    {
        out.resize(0);
        out.reserve(count);
        while (count > 0) {
            if (m_pos >= curSize()) { // the characters go on in the next record
                if (!nextSegment() || m_pos >= curSize())
                    return false;
                wide = cur()[m_pos++] & 1;
                continue;
            }
            const int unit = wide ? 2 : 1;
            const int take = int(std::min<qsizetype>(count, left() / unit));
            if (take == 0)
                return false; // half a character
            const uchar *p = cur() + m_pos;
            for (int i = 0; i < take; ++i)
                out.append(QChar(wide ? le16(p + 2 * i) : p[i]));
            m_pos += qsizetype(take) * unit;
            count -= take;
        }
        return true;
    }

private:
    const uchar *cur() const { return m_segments[m_seg].first; }
    qsizetype curSize() const { return m_seg < m_segments.size() ? m_segments[m_seg].second : 0; }
    qsizetype left() const { return curSize() - m_pos; }
    bool nextSegment()
    {
        if (m_seg + 1 >= m_segments.size())
            return false;
        ++m_seg;
        m_pos = 0;
        return true;
    }
    bool ensure()
    {
        while (m_seg < m_segments.size() && m_pos >= curSize())
            if (!nextSegment())
                return false;
        return m_seg < m_segments.size();
    }

    std::vector<std::pair<const uchar *, qsizetype>> m_segments;
    size_t m_seg = 0;
    qsizetype m_pos = 0;
};

// Whether a number format shows a date, a date and time, or a time.
Biff8Workbook::DateKind dateKindOf(int id, const QString &code)
{
    using K = Biff8Workbook::DateKind;
    if (code.isEmpty()) {
        if (id >= 14 && id <= 17)
            return K::Date;
        if (id == 22)
            return K::DateTime;
        if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
            return K::Time;
        return K::None;
    }
    bool date = false, time = false, month = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code[i].toLower();
        if (ch == u'"') { // literal text
            const qsizetype close = code.indexOf(u'"', i + 1);
            i = close < 0 ? code.size() : close;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') { // one literal or padding character
            ++i;
        } else if (ch == u'[') { // colour, locale or condition; [h], [mm], [ss] are elapsed time
            const qsizetype close = code.indexOf(u']', i + 1);
            const QString inner = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            if (!inner.isEmpty() && std::all_of(inner.begin(), inner.end(), [](QChar c) {
                    return c == u'h' || c == u'm' || c == u's';
                }))
                time = true;
            i = close < 0 ? code.size() : close;
        } else if (ch == u'y' || ch == u'd') {
            date = true;
        } else if (ch == u'h' || ch == u's') {
            time = true;
        } else if (ch == u'm') {
            month = true;
        }
    }
    date = date || (month && !time); // "m" beside hours or seconds counts minutes
    return date && time ? K::DateTime : date ? K::Date : time ? K::Time : K::None;
}

bool isBiff8Bof(const Record &r, quint16 kind)
{
    return r.type == kBof && r.size >= 4 && le16(r.data) == 0x0600 && le16(r.data + 2) == kind;
}

} // namespace

std::optional<QByteArray> compoundStream(const QByteArray &file, const QString &name)
{
    Compound c(file);
    if (!c.open())
        return std::nullopt;
    return c.stream(name);
}

CellFormats CellFormats::fromStream(const QByteArray &stream)
{
    CellFormats out;
    Records globals(stream, 0);
    Record r;
    if (!globals.next(r) || !isBiff8Bof(r, 0x0005))
        return out;
    std::vector<quint16> xfFormat;
    std::vector<std::pair<QString, quint32>> sheets;
    while (globals.next(r) && r.type != kEof) {
        const uchar *end = r.data + r.size;
        switch (r.type) {
        case kFilePass:
            return {}; // encrypted: nothing to read
        case kFormat:
            if (r.size >= 5)
                out.m_codes[le16(r.data)] = biffChars(r.data + 5, end, le16(r.data + 2), r.data[4] & 1);
            break;
        case kXf:
            if (r.size >= 4)
                xfFormat.push_back(le16(r.data + 2));
            break;
        case kBoundSheet:
            if (r.size >= 8)
                sheets.emplace_back(biffChars(r.data + 8, end, r.data[6], r.data[7] & 1), le32(r.data));
            break;
        default:
            break;
        }
    }

    for (const auto &[name, offset] : sheets) {
        Records records(stream, qsizetype(offset));
        if (!records.next(r) || !isBiff8Bof(r, 0x0010))
            continue; // a chart or macro sheet: no cells
        std::vector<FormattedCell> cells;
        auto add = [&](quint16 row, quint16 col, quint16 xf) {
            if (xf < xfFormat.size() && xfFormat[xf] != 0)
                cells.push_back(FormattedCell{row, col, xfFormat[xf]});
        };
        int depth = 1; // an embedded chart has its own BOF … EOF
        while (depth > 0 && records.next(r)) {
            if (r.type == kBof) {
                ++depth;
                continue;
            }
            if (r.type == kEof) {
                --depth;
                continue;
            }
            if (depth != 1)
                continue;
            switch (r.type) {
            case kNumber:
            case kRk:
                if (r.size >= 6)
                    add(le16(r.data), le16(r.data + 2), le16(r.data + 4));
                break;
            case kMulRk:
                if (r.size >= 6) {
                    const quint16 row = le16(r.data), first = le16(r.data + 2);
                    const int count = (r.size - 6) / 6;
                    for (int i = 0; i < count; ++i)
                        add(row, quint16(first + i), le16(r.data + 4 + 6 * i));
                }
                break;
            case kFormula:
                // Only a cached number: the result's last two bytes are
                // 0xFFFF for a text, boolean, error or empty result.
                if (r.size >= 14 && le16(r.data + 12) != 0xFFFF)
                    add(le16(r.data), le16(r.data + 2), le16(r.data + 4));
                break;
            default:
                break;
            }
        }
        if (cells.empty())
            continue;
        auto key = [](const FormattedCell &c) { return (quint64(c.row) << 16) | c.col; };
        auto before = [&](const FormattedCell &a, const FormattedCell &b) { return key(a) < key(b); };
        if (!std::is_sorted(cells.begin(), cells.end(), before))
            std::stable_sort(cells.begin(), cells.end(), before);
        out.m_sheets[name] = std::move(cells);
    }
    return out;
}

std::optional<Biff8Workbook> Biff8Workbook::open(const QByteArray &stream)
{
    Biff8Workbook book;
    book.m_stream = stream;
    Records globals(book.m_stream, 0);
    Record r;
    if (!globals.next(r) || !isBiff8Bof(r, 0x0005))
        return std::nullopt;
    ContinuedBytes sst;
    bool inSst = false, sawSst = false;
    while (globals.next(r) && r.type != kEof) {
        const uchar *end = r.data + r.size;
        if (r.type == kContinue) {
            if (inSst)
                sst.add(r.data, r.size);
            continue;
        }
        inSst = false;
        switch (r.type) {
        case kFilePass:
            return std::nullopt;
        case kDateMode:
            if (r.size >= 2 && le16(r.data) != 0)
                return std::nullopt; // 1904 dates
            break;
        case kFormat:
            if (r.size >= 5)
                book.m_codes[le16(r.data)] = biffChars(r.data + 5, end, le16(r.data + 2), r.data[4] & 1);
            break;
        case kXf:
            if (r.size >= 4)
                book.m_xfFormat.push_back(le16(r.data + 2));
            break;
        case kBoundSheet:
            if (r.size < 8 || r.data[5] != 0)
                return std::nullopt; // a chart, dialog or macro sheet
            book.m_sheets.push_back({biffChars(r.data + 8, end, r.data[6], r.data[7] & 1), qsizetype(le32(r.data))});
            break;
        case kSst:
            if (sawSst || r.size < 8)
                return std::nullopt;
            sawSst = inSst = true;
            sst.add(r.data + 8, r.size - 8);
            book.m_strings.resize(std::min<quint32>(le32(r.data + 4), quint32(stream.size())));
            break;
        default:
            break;
        }
    }
    if (r.type != kEof)
        return std::nullopt; // the globals never end
    QString text;
    for (std::string &s : book.m_strings) {
        quint16 count;
        quint8 flags;
        quint16 runs = 0;
        quint32 ext = 0;
        if (!sst.u16(count) || !sst.u8(flags) || ((flags & 0x08) && !sst.u16(runs)) || ((flags & 0x04) && !sst.u32(ext))
            || !sst.chars(count, flags & 1, text) || !sst.skip(quint64(runs) * 4 + ext))
            return std::nullopt;
        s = text.toStdString();
    }
    for (const auto &[id, code] : book.m_codes)
        book.m_dateKinds[id] = dateKindOf(id, code);

    // Every sheet must hold only what this reader takes.
    for (Sheet &sheet : book.m_sheets) {
        Records records(book.m_stream, sheet.offset);
        if (!records.next(r) || !isBiff8Bof(r, 0x0010))
            return std::nullopt;
        int depth = 1;
        while (depth > 0 && records.next(r)) {
            if (r.type == kBof)
                ++depth;
            else if (r.type == kEof)
                --depth;
            else if (depth > 1)
                continue;
            else if (r.type == kFormula || r.type == kBoolErr || r.type == kString || r.type == kRString
                     || r.type == kArray || r.type == kSharedFormula || r.type == kTable)
                return std::nullopt;
            else if (r.type == kLabelSst && (r.size < 10 || le32(r.data + 6) >= book.m_strings.size()))
                return std::nullopt;
            else if (r.type == kLabelSst || r.type == kLabel || r.type == kNumber || r.type == kRk)
                ++sheet.cells;
            else if (r.type == kMulRk && r.size >= 6)
                sheet.cells += (r.size - 6) / 6;
        }
        if (depth > 0)
            return std::nullopt; // cut off
    }
    return book;
}

bool Biff8Workbook::readSheet(size_t sheet, const std::function<bool(const Cell &)> &onCell) const
{
    if (sheet >= m_sheets.size())
        return false;
    Records records(m_stream, m_sheets[sheet].offset);
    Record r;
    records.next(r); // the sheet's BOF, checked by open()
    const auto formatOf = [this](quint16 xf) { return xf < m_xfFormat.size() ? int(m_xfFormat[xf]) : 0; };
    const auto number = [&](quint16 row, quint16 col, quint16 xf, double v) {
        if (!std::isfinite(v))
            return true; // no such cell can be written: left out
        Cell c;
        c.row = row;
        c.col = col;
        c.number = v;
        c.format = formatOf(xf);
        return onCell(c);
    };
    int depth = 1;
    while (depth > 0 && records.next(r)) {
        if (r.type == kBof) {
            ++depth;
            continue;
        }
        if (r.type == kEof) {
            --depth;
            continue;
        }
        if (depth > 1)
            continue;
        const uchar *d = r.data;
        switch (r.type) {
        case kNumber:
            if (r.size >= 14) {
                double v;
                const quint64 bits = qFromLittleEndian<quint64>(d + 6);
                std::memcpy(&v, &bits, 8);
                if (!number(le16(d), le16(d + 2), le16(d + 4), v))
                    return false;
            }
            break;
        case kRk:
            if (r.size >= 10 && !number(le16(d), le16(d + 2), le16(d + 4), rkValue(le32(d + 6))))
                return false;
            break;
        case kMulRk:
            if (r.size >= 6) {
                const quint16 row = le16(d), first = le16(d + 2);
                const int count = (r.size - 6) / 6;
                for (int i = 0; i < count; ++i)
                    if (!number(row, quint16(first + i), le16(d + 4 + 6 * i), rkValue(le32(d + 6 + 6 * i))))
                        return false;
            }
            break;
        case kLabelSst: {
            Cell c;
            c.row = le16(d);
            c.col = le16(d + 2);
            c.text = true;
            c.shared = le32(d + 6);
            c.utf8 = &m_strings[size_t(c.shared)]; // in range: checked by open()
            if (!onCell(c))
                return false;
            break;
        }
        case kLabel:
            if (r.size >= 9) {
                m_inline = biffChars(d + 9, d + r.size, le16(d + 6), d[8] & 1).toStdString();
                Cell c;
                c.row = le16(d);
                c.col = le16(d + 2);
                c.text = true;
                c.utf8 = &m_inline;
                if (!onCell(c))
                    return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

QString Biff8Workbook::code(int id) const
{
    const auto it = m_codes.find(id);
    return it == m_codes.end() ? QString() : it->second;
}

Biff8Workbook::DateKind Biff8Workbook::dateKind(int id) const
{
    const auto it = m_dateKinds.find(id);
    return it != m_dateKinds.end() ? it->second : dateKindOf(id, QString());
}

const std::vector<FormattedCell> *CellFormats::sheet(const QString &name) const
{
    const auto it = m_sheets.find(name);
    return it == m_sheets.end() ? nullptr : &it->second;
}

QString CellFormats::code(int id) const
{
    const auto it = m_codes.find(id);
    return it == m_codes.end() ? QString() : it->second;
}

} // namespace tesmor::xls

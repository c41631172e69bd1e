#include "core/convert/xls_cell_formats.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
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
        if (size >= 0)
            out.reserve(size);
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
                  kBoundSheet = 0x0085, kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kFormula = 0x0006;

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

CellFormats CellFormats::readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0)
        return {};
    // Mapped, not read: only the stream's sectors are copied out.
    uchar *mapped = f.map(0, f.size());
    const QByteArray file = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), f.size())
                                   : f.readAll();
    const auto stream = compoundStream(file, QStringLiteral("Workbook"));
    return stream ? fromStream(*stream) : CellFormats();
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

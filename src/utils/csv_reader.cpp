#include "utils/csv_reader.h"
#include "utils/cores.h"
#include "utils/text_utils.h"

#include <QByteArrayView>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

namespace tesmor::csv {

namespace {

// Used when the system's converters lack the code page (Qt without ICU):
// the upper half of Windows-1250; 0 marks the five unassigned bytes.
constexpr char16_t kCp1250High[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

[[maybe_unused]] QString decodeCp1250(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            *o++ = b;
        } else {
            const char16_t u = kCp1250High[b - 0x80];
            *o++ = u ? u : char16_t(0xFFFD);
        }
    }
    return out;
}

// The upper half of Windows-1250 as decode() reads it: from the system's
// converter when it has the code page, else from the table above.
const std::array<char16_t, 128> &cp1250Upper()
{
    static const std::array<char16_t, 128> table = [] {
        std::array<char16_t, 128> t{};
        QStringDecoder cp1250("windows-1250");
        for (int b = 0; b < 128; ++b) {
            const char byte = char(0x80 + b);
            QString one;
            if (cp1250.isValid())
                one = cp1250.decode(QByteArrayView(&byte, 1));
            t[size_t(b)] = one.size() == 1 ? one.at(0).unicode()
                                           : (kCp1250High[b] ? kCp1250High[b] : char16_t(0xFFFD));
        }
        return t;
    }();
    return table;
}

} // namespace

bool isValidUtf8(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *const end = p + size;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (p < end) {
        // Exports are mostly ASCII: skip it eight bytes at a time, and up to
        // the first non-ASCII byte of a word that holds one.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (const std::uint64_t high = word & kHighBits; high != 0) {
                if constexpr (std::endian::native == std::endian::little)
                    p += std::countr_zero(high) / 8; // the first byte is the lowest
            } else {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        const int len = utf8SequenceLength(p, end);
        if (len <= 0)
            return false; // not UTF-8, or cut off
        p += len;
    }
    return true;
}

bool startsWithUtf16Bom(QByteArrayView bytes)
{
    return bytes.size() >= 2
        && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

namespace {

QStringDecoder utf16Decoder(QByteArrayView bom)
{
    return QStringDecoder(bom[0] == '\xFE' ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
}

} // namespace

QByteArray utf8FromUtf16(const QByteArray &bytes)
{
    if (!startsWithUtf16Bom(bytes))
        return {};
    QStringDecoder decoder = utf16Decoder(bytes);
    return QString(decoder.decode(QByteArrayView(bytes).sliced(2))).toUtf8();
}

QString decode(const QByteArray &bytes, TextEncoding *used)
{
    if (startsWithUtf16Bom(bytes)) {
        if (used)
            *used = TextEncoding::Utf16;
        QStringDecoder decoder = utf16Decoder(bytes);
        return decoder.decode(QByteArrayView(bytes).sliced(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8); // drops a leading BOM
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        if (used)
            *used = TextEncoding::Utf8;
        return text;
    }
    if (used)
        *used = TextEncoding::Windows1250;
    QStringDecoder cp1250("windows-1250");
    return cp1250.isValid() ? cp1250(bytes) : decodeCp1250(bytes);
}

QString unifyLineEnds(QString text)
{
    if (!text.contains(u'\r'))
        return text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QStringView firstLine(QStringView text)
{
    const qsizetype nl = text.indexOf(u'\n');
    return nl < 0 ? text : text.left(nl);
}

QChar detectDelimiter(QStringView line)
{
    qsizetype commas = 0, semis = 0, tabs = 0;
    for (const QChar c : line) {
        if (c == u',')
            ++commas;
        else if (c == u';')
            ++semis;
        else if (c == u'\t')
            ++tabs;
    }
    if (tabs >= semis && tabs >= commas)
        return u'\t';
    if (commas > semis)
        return u',';
    return u';';
}

void splitSimple(QStringView line, QChar delimiter, std::vector<QStringView> &out)
{
    out.clear();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(delimiter, from);
        if (at < 0) {
            out.push_back(line.mid(from));
            return;
        }
        out.push_back(line.mid(from, at - from));
        from = at + 1;
    }
}

void forEachRecord(QStringView text, QChar delimiter,
                   const std::function<bool(const QStringList &)> &onRecord)
{
    QStringList record;
    QString field;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // one record
        record.clear();
        for (;;) {
            // one field
            field.clear();
            if (i < n && text[i] == u'"') {
                ++i;
                for (;;) {
                    const qsizetype q = text.indexOf(u'"', i);
                    if (q < 0) { // unclosed: runs to the end
                        field += text.mid(i);
                        i = n;
                        break;
                    }
                    field += text.mid(i, q - i);
                    i = q + 1;
                    if (i < n && text[i] == u'"') {
                        field += u'"';
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            // plain part (or what follows a closing quote)
            qsizetype j = i;
            while (j < n && text[j] != delimiter && text[j] != u'\n')
                ++j;
            field += text.mid(i, j - i);
            i = j;
            record.append(field);
            if (i < n && text[i] == delimiter) {
                ++i;
                continue;
            }
            break;
        }
        if (i < n) // at "\n"
            ++i;
        if (!onRecord(record))
            return;
    }
}

std::vector<QStringList> readRecords(QStringView text, QChar delimiter)
{
    std::vector<QStringList> out;
    forEachRecord(text, delimiter, [&](const QStringList &r) {
        out.push_back(r);
        return true;
    });
    return out;
}

namespace {

// isValidUtf8() of a large export on several cores: the bytes are cut where
// a character begins (never before a continuation byte), so the parts are
// valid exactly when the whole is.
bool isValidUtf8InParts(const char *data, qsizetype size)
{
    constexpr qsizetype kPart = qsizetype(4) << 20;
    const int parts = int(std::min<qsizetype>(usableCores(), size / kPart));
    if (parts < 2)
        return isValidUtf8(data, size);
    std::vector<const char *> cuts{data};
    for (int i = 1; i < parts; ++i) {
        const char *p = data + size * i / parts;
        for (int back = 0; back < 3 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++back)
            ++p;
        cuts.push_back(p);
    }
    cuts.push_back(data + size);
    std::vector<char> valid(size_t(parts), 0);
    {
        std::vector<std::jthread> threads;
        for (int i = 1; i < parts; ++i)
            threads.emplace_back([&, i] { valid[size_t(i)] = isValidUtf8(cuts[size_t(i)], cuts[size_t(i) + 1] - cuts[size_t(i)]); });
        valid[0] = isValidUtf8(cuts[0], cuts[1] - cuts[0]);
    }
    return std::all_of(valid.begin(), valid.end(), [](char v) { return v != 0; });
}

} // namespace

TextEncoding detectEncoding(const QByteArray &bytes, qsizetype *bomSize, qsizetype *textSize)
{
    qsizetype size = bytes.size();
    bool utf8 = isValidUtf8InParts(bytes.constData(), size);
    if (!utf8) {
        // The decoder waits for the rest of a sequence the bytes end inside
        // of, and drops it: such a file is still UTF-8.
        for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
            const auto lead = static_cast<unsigned char>(bytes[size - back]);
            if (lead < 0x80)
                break;
            if (lead < 0xC0)
                continue; // a continuation byte
            // Whether the tail is the start of a sequence is the decoder's
            // own call: it gives no text and no error for one.
            const QByteArrayView tail(bytes.constData() + size - back, back);
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString rest = decoder.decode(tail);
            if (rest.isEmpty() && !decoder.hasError()
                && isValidUtf8(bytes.constData(), size - back)) {
                utf8 = true;
                size -= back;
            }
            break;
        }
    }
    if (bomSize)
        *bomSize = utf8 && bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (textSize)
        *textSize = utf8 ? size : bytes.size();
    return utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1250;
}

bool ExportBytes::contains(char c) const
{
    return begin < end && std::memchr(begin, c, size_t(end - begin)) != nullptr;
}

qsizetype ExportBytes::lineCount() const
{
    auto count = [this](char c) {
        qsizetype n = 0;
        for (const char *p = begin; p < end; ++n) {
            p = static_cast<const char *>(std::memchr(p, c, size_t(end - p)));
            if (!p)
                break;
            ++p;
        }
        return n;
    };
    const qsizetype lf = count('\n');
    return (lf ? lf : count('\r')) + 1;
}

namespace {

// Nothing but the trim() set: such lines before the header are skipped.
bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isTrimSpace(c); });
}

} // namespace

ExportBytes exportBytes(const QByteArray &source)
{
    ExportBytes in;
    // A UTF-16 export is read as its UTF-8: its delimiters and line ends
    // are two bytes each, which no reader of single bytes can split at.
    if (startsWithUtf16Bom(source))
        in.converted = utf8FromUtf16(source);
    const QByteArray &bytes = startsWithUtf16Bom(source) ? in.converted : source;
    qsizetype bom = 0, size = 0;
    in.encoding = detectEncoding(bytes, &bom, &size);
    in.begin = bytes.constData() + bom;
    in.end = bytes.constData() + size;
    // A header below empty lines is still the header: the delimiter must not
    // be taken from an empty line.
    RecordScanner lines(in.begin, in.end, '\n', false);
    RecordDecoder decoder(in.encoding);
    RawField line;
    const char *at = in.begin;
    while (lines.nextLine(line)) {
        const QStringView text = decoder.decodeOne(line);
        if (!isBlank(text))
            break;
        at = lines.position();
    }
    in.begin = at;
    return in;
}

QString headerLine(const ExportBytes &in)
{
    RecordScanner lines(in.begin, in.end, '\n', false);
    RawField line;
    if (!lines.nextLine(line))
        return {};
    RecordDecoder decoder(in.encoding);
    return decoder.decodeOne(line).toString();
}

RecordScanner::RecordScanner(const char *begin, const char *end, char delimiter, bool quoting)
    : m_p(begin), m_end(end), m_delimiter(delimiter), m_quoting(quoting)
{
}

bool RecordScanner::nextLine(RawField &line)
{
    if (m_p >= m_end)
        return false;
    const char *p = m_p;
    while (p < m_end && *p != '\n' && *p != '\r')
        ++p;
    line = RawField{m_p, p - m_p, false};
    if (p < m_end && *p == '\r' && p + 1 < m_end && p[1] == '\n')
        ++p;
    m_p = p < m_end ? p + 1 : p;
    return true;
}

bool RecordScanner::next(std::vector<RawField> &fields)
{
    fields.clear();
    if (m_p >= m_end)
        return false;
    const char *p = m_p;
    const char *const end = m_end;
    const char delim = m_delimiter;
    for (;;) {
        const char *start = p;
        bool quoted = false;
        if (m_quoting && p < end && *p == '"') {
            quoted = true;
            ++p;
            for (;;) {
                const auto *q = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
                if (!q) { // unclosed: runs to the end
                    p = end;
                    break;
                }
                p = q + 1;
                if (p < end && *p == '"') {
                    ++p;
                    continue;
                }
                break;
            }
        }
        // the plain field, or what follows a closing quote
        while (p < end && *p != delim && *p != '\n' && *p != '\r')
            ++p;
        fields.push_back(RawField{start, p - start, quoted});
        if (p < end && *p == delim) {
            ++p;
            continue;
        }
        break;
    }
    if (p < end) { // at a line end
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        ++p;
    }
    m_p = p;
    return true;
}

void RecordDecoder::reserve(size_t units)
{
    if (m_text && units <= m_capacity)
        return;
    // Views handed out point into the buffer: it grows only between records.
    // Never empty, so that an empty cell is an empty view, not a null one.
    m_capacity = std::max({units, m_capacity * 2, size_t(256)});
    m_text = std::make_unique_for_overwrite<char16_t[]>(m_capacity);
}

void RecordDecoder::append(const char *data, qsizetype size, bool unescape)
{
    // No field decodes to more UTF-16 units than it has bytes (room for that
    // was made by the caller): write through a pointer, then count what was
    // written.
    char16_t *out = m_text.get() + m_size;
    const auto *b = reinterpret_cast<const unsigned char *>(data);
    const auto *e = b + size;
    bool inQuotes = false;
    if (unescape) { // skip the opening quote
        ++b;
        inQuotes = true;
    }
    const bool utf8 = m_encoding == TextEncoding::Utf8;
    const auto &upper = cp1250Upper();
    while (b < e) {
        const unsigned char c = *b;
        if (inQuotes && c == '"') {
            if (b + 1 < e && b[1] == '"') {
                *out++ = u'"';
                b += 2;
                continue;
            }
            inQuotes = false; // the closing quote; the rest is kept as written
            ++b;
            continue;
        }
        if (c == '\r') { // line ends inside quotes read as "\n"
            *out++ = u'\n';
            b += (b + 1 < e && b[1] == '\n') ? 2 : 1;
            continue;
        }
        if (c < 0x80) {
            *out++ = char16_t(c);
            ++b;
        } else if (!utf8) {
            *out++ = upper[c - 0x80];
            ++b;
        } else {
            // validated as a whole beforehand: the lead byte gives the length
            char32_t u;
            int extra;
            if (c >= 0xF0) {
                u = c & 0x07;
                extra = 3;
            } else if (c >= 0xE0) {
                u = c & 0x0F;
                extra = 2;
            } else {
                u = c & 0x1F;
                extra = 1;
            }
            ++b;
            for (int i = 0; i < extra && b < e; ++i, ++b)
                u = (u << 6) | (*b & 0x3F);
            if (u >= 0x10000) {
                u -= 0x10000;
                *out++ = char16_t(0xD800 + (u >> 10));
                *out++ = char16_t(0xDC00 + (u & 0x3FF));
            } else {
                *out++ = char16_t(u);
            }
        }
    }
    m_size = size_t(out - m_text.get());
}

bool RecordDecoder::wanted(size_t column) const
{
    return m_wanted.empty() || (column < m_wanted.size() && m_wanted[column]);
}

void RecordDecoder::setColumns(std::initializer_list<int> columns)
{
    m_wanted.clear();
    for (const int c : columns) {
        if (c < 0)
            continue;
        if (size_t(c) >= m_wanted.size())
            m_wanted.resize(size_t(c) + 1, false);
        m_wanted[size_t(c)] = true;
    }
    if (m_wanted.empty())
        m_wanted.push_back(false); // none wanted: still not "all"
}

const std::vector<QStringView> &RecordDecoder::decode(const std::vector<RawField> &fields)
{
    m_size = 0;
    size_t total = 0;
    for (size_t i = 0; i < fields.size(); ++i)
        if (wanted(i))
            total += size_t(fields[i].size);
    reserve(total); // before any view is taken, so that they stay put
    m_views.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!wanted(i)) {
            m_views.emplace_back(u"", 0);
            continue;
        }
        const size_t at = m_size;
        append(fields[i].data, fields[i].size, fields[i].quoted);
        m_views.emplace_back(m_text.get() + at, qsizetype(m_size - at));
    }
    return m_views;
}

QStringView RecordDecoder::decodeOne(const RawField &field)
{
    m_size = 0;
    reserve(size_t(field.size));
    append(field.data, field.size, field.quoted);
    return QStringView(m_text.get(), qsizetype(m_size));
}

ExportReader::ExportReader(const QByteArray &bytes, QChar (*delimiterOf)(QStringView), bool quoting)
    : m_in(exportBytes(bytes)),
      m_scanner(m_in.begin, m_in.end, char(delimiterOf(headerLine(m_in)).unicode()), quoting),
      m_decoder(m_in.encoding)
{
}

void ExportReader::decodeOnly(std::initializer_list<int> columns)
{
    m_decoder.setColumns(columns);
}

ExportReader::ExportReader(const ExportBytes &in, char delimiter, bool quoting, const char *from)
    : m_in(in), m_scanner(from, in.end, delimiter, quoting), m_decoder(in.encoding)
{
}

ExportReader ExportReader::partFrom(const char *from) const
{
    return ExportReader(m_in, m_scanner.delimiter(), m_scanner.quoting(), from);
}

std::vector<const char *> ExportReader::splitPoints(int parts) const
{
    std::vector<const char *> out;
    if (m_stream)
        return out;
    const char *const begin = position();
    const char *const end = m_in.end;
    const qsizetype size = end - begin;
    const char *last = begin;
    for (int i = 1; i < parts; ++i) {
        const char *p = begin + size * i / parts;
        if (p <= last)
            continue;
        // just after the next line end (CR LF, LF or a lone CR)
        while (p < end && *p != '\n' && *p != '\r')
            ++p;
        if (p < end && *p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        if (p >= end)
            break;
        ++p;
        if (p >= end)
            break;
        out.push_back(p);
        last = p;
    }
    return out;
}

bool RawField::isPlainAscii() const
{
    if (quoted)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *const e = p + size;
    for (; e - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; p < e; ++p)
        if (*p >= 0x80)
            return false;
    return true;
}

// ---- An export read from its file in blocks.

namespace {

// Reads up to `size` bytes, fewer only at the file's end; throws when the
// file cannot be read.
qsizetype readBlock(QFile &file, char *into, qsizetype size)
{
    qsizetype got = 0;
    while (got < size) {
        const qint64 n = file.read(into + got, size - got);
        if (n < 0)
            throw ReadError(QStringLiteral("Ne mogu pročitati datoteku: %1").arg(file.fileName()));
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    return got;
}

// Where a UTF-8 sequence that the bytes end inside of begins (`size` when
// they end on a character's end): the last lead byte among the last three,
// when it announces more bytes than follow it.
qsizetype cutBeforeOpenSequence(const char *data, qsizetype size)
{
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto b = static_cast<unsigned char>(data[size - back]);
        if (b < 0x80)
            return size;
        if (b < 0xC0)
            continue; // a continuation byte
        const qsizetype length = b >= 0xF8 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return length > back ? size - back : size;
    }
    return size;
}

qint64 countByte(const char *p, qsizetype size, char c)
{
    qint64 n = 0;
    for (const char *const end = p + size; (p = static_cast<const char *>(std::memchr(p, c, size_t(end - p)))); ++p)
        ++n;
    return n;
}

// What exportBytes() learns from the whole of the bytes, learnt from a file
// block by block.
struct FileSurvey
{
    TextEncoding encoding = TextEncoding::Utf8;
    qint64 start = 0;     // where the text begins in the file (after a byte-order mark)
    qint64 textBytes = 0; // the bytes read as text from there on (UTF-8 ones for a UTF-16 file)
    qsizetype lines = 1;
    bool quote = false;
    bool utf16 = false;
    bool bigEndian = false;
};

// A UTF-16 file handed out as UTF-8, block by block, as readBlock() hands
// out an 8-bit file's own bytes; the same UTF-8 as utf8FromUtf16() of the
// whole file. Reads from where the file stands (after its byte-order mark).
class Utf16AsUtf8
{
public:
    explicit Utf16AsUtf8(bool bigEndian)
        : m_decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE)
    {
    }
    // Up to `size` bytes, fewer only at the file's end.
    qsizetype read(QFile &file, char *into, qsizetype size)
    {
        qsizetype got = 0;
        while (got < size) {
            if (m_at == m_pending.size()) {
                if (m_done)
                    break;
                const qsizetype n = readBlock(file, m_raw.data(), m_raw.size());
                m_done = n == 0;
                m_pending = QString(m_decoder.decode(QByteArrayView(m_raw.constData(), n))).toUtf8();
                m_at = 0;
                continue;
            }
            const qsizetype take = std::min(size - got, m_pending.size() - m_at);
            std::memcpy(into + got, m_pending.constData() + m_at, size_t(take));
            got += take;
            m_at += take;
        }
        return got;
    }

private:
    QStringDecoder m_decoder;
    QByteArray m_raw = QByteArray(64 * 1024, Qt::Uninitialized);
    QByteArray m_pending;
    qsizetype m_at = 0;
    bool m_done = false;
};

// surveyFile() of a UTF-16 file (standing after its byte-order mark): its
// UTF-8 counted as exportBytes() counts the converted bytes.
FileSurvey surveyUtf16(QFile &file, char *buffer, qsizetype block, bool bigEndian)
{
    FileSurvey out;
    out.utf16 = true;
    out.bigEndian = bigEndian;
    out.start = 2;
    Utf16AsUtf8 source(bigEndian);
    qint64 lf = 0, cr = 0;
    for (qsizetype n; (n = source.read(file, buffer, block)) > 0;) {
        out.textBytes += n;
        out.quote = out.quote || std::memchr(buffer, '"', size_t(n)) != nullptr;
        lf += countByte(buffer, n, '\n');
        if (lf == 0)
            cr += countByte(buffer, n, '\r');
    }
    out.lines = qsizetype(lf ? lf : cr) + 1;
    return out;
}

FileSurvey surveyFile(QFile &file, char *buffer, qsizetype block)
{
    FileSurvey out;
    qint64 total = 0, lf = 0, cr = 0;
    bool valid = true;
    qsizetype carry = 0; // an open UTF-8 sequence, checked with the next block
    char head[3] = {};
    for (;;) {
        char *const fresh = buffer + carry;
        const qsizetype n = readBlock(file, fresh, block);
        for (qsizetype i = 0; i < n && total + i < 3; ++i)
            head[total + i] = fresh[i];
        total += n;
        out.quote = out.quote || std::memchr(fresh, '"', size_t(n)) != nullptr;
        lf += countByte(fresh, n, '\n');
        if (lf == 0) // lone CRs count only in a file without LF
            cr += countByte(fresh, n, '\r');
        if (n == 0)
            break;
        if (valid) {
            const qsizetype size = carry + n;
            const qsizetype cut = cutBeforeOpenSequence(buffer, size);
            valid = isValidUtf8(buffer, cut);
            carry = valid ? size - cut : 0;
            std::memmove(buffer, buffer + cut, size_t(carry));
        }
    }
    qint64 dropped = 0;
    if (valid && carry > 0) {
        // As decode(): the decoder waits for the rest of a sequence the bytes
        // end inside of and drops it, when it is the start of one.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString rest = decoder.decode(QByteArrayView(buffer, carry));
        if (rest.isEmpty() && !decoder.hasError())
            dropped = carry;
        else
            valid = false;
    }
    out.encoding = valid ? TextEncoding::Utf8 : TextEncoding::Windows1250;
    out.start = valid && total >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    out.textBytes = (valid ? total - dropped : total) - out.start;
    out.lines = qsizetype(lf ? lf : cr) + 1;
    return out;
}

} // namespace

struct ExportReader::Stream
{
    QFile file;
    qint64 left = 0; // bytes of text still to read
    std::unique_ptr<char[]> buffer;
    qsizetype capacity = 0;
    qsizetype size = 0;
    qsizetype lines = 1;
    bool quote = false;
    std::unique_ptr<Utf16AsUtf8> utf16; // a UTF-16 file, read as its UTF-8
    bool atEnd() const { return left == 0; }
    const char *end() const { return buffer.get() + size; }
    qsizetype read(char *into, qsizetype size) { return utf16 ? utf16->read(file, into, size) : readBlock(file, into, size); }
};

ExportReader::ExportReader(const ExportFile &source, QChar (*delimiterOf)(QStringView), bool quoting)
    : m_scanner(nullptr, nullptr, ',', quoting), m_decoder(TextEncoding::Utf8), m_stream(std::make_unique<Stream>())
{
    Stream &s = *m_stream;
    s.file.setFileName(source.path);
    if (!s.file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ReadError(QStringLiteral("Ne mogu pročitati datoteku: %1").arg(source.path));
    s.capacity = std::max<qsizetype>(source.blockSize, 1);
    // Room for an open UTF-8 sequence (at most three bytes) before a block.
    s.buffer = std::make_unique_for_overwrite<char[]>(size_t(s.capacity) + 3);
    char head[2] = {};
    const bool utf16 = s.file.read(head, 2) == 2 && startsWithUtf16Bom(QByteArrayView(head, 2));
    if (!s.file.seek(utf16 ? 2 : 0))
        throw ReadError(QStringLiteral("Ne mogu pročitati datoteku: %1").arg(source.path));
    const FileSurvey survey = utf16 ? surveyUtf16(s.file, s.buffer.get(), s.capacity, head[0] == '\xFE')
                                    : surveyFile(s.file, s.buffer.get(), s.capacity);
    s.lines = survey.lines;
    s.quote = survey.quote;
    m_in.encoding = survey.encoding;
    m_decoder = RecordDecoder(survey.encoding);
    if (!s.file.seek(survey.start))
        throw ReadError(QStringLiteral("Ne mogu pročitati datoteku: %1").arg(source.path));
    if (survey.utf16)
        s.utf16 = std::make_unique<Utf16AsUtf8>(survey.bigEndian);
    s.left = survey.textBytes;
    s.size = 0;

    // Blank lines before the header are skipped, as exportBytes() does; a
    // line is looked at only once it lies whole in the window.
    RecordDecoder decoder(survey.encoding);
    RawField line;
    const char *at = s.buffer.get();
    QString header;
    for (;;) {
        RecordScanner lines(at, s.end(), '\n', false);
        const bool any = lines.nextLine(line);
        if ((!any || lines.position() >= s.end()) && !s.atEnd()) {
            refill(at, '\n', false);
            at = s.buffer.get();
            continue;
        }
        if (!any)
            break;
        const QStringView text = decoder.decodeOne(line);
        if (!isBlank(text)) {
            header = text.toString();
            break;
        }
        at = lines.position();
    }
    m_scanner = RecordScanner(at, s.end(), char(delimiterOf(header).unicode()), quoting);
}

bool ExportReader::refill(const char *keep, char delimiter, bool quoting)
{
    Stream &s = *m_stream;
    qsizetype kept = s.end() - keep;
    std::memmove(s.buffer.get(), keep, size_t(kept));
    if (kept == s.capacity) { // one record fills the block: a larger one
        auto larger = std::make_unique_for_overwrite<char[]>(size_t(s.capacity) * 2 + 3);
        std::memcpy(larger.get(), s.buffer.get(), size_t(kept));
        s.buffer = std::move(larger);
        s.capacity *= 2;
    }
    const qsizetype want = qsizetype(std::min<qint64>(s.capacity - kept, s.left));
    const qsizetype got = s.read(s.buffer.get() + kept, want);
    // A file that shrank since it was first read ends where it ends now.
    s.left = got < want ? 0 : s.left - got;
    s.size = kept + got;
    m_scanner = RecordScanner(s.buffer.get(), s.end(), delimiter, quoting);
    return got > 0;
}

bool ExportReader::nextStreamed()
{
    for (;;) {
        const char *start = m_scanner.position();
        const bool any = m_scanner.next(m_fields);
        // A record that reaches the window's end may go on in the next block
        // (a CR whose LF comes next, too): it is read again once that is in.
        if (any && (m_scanner.position() < m_stream->end() || m_stream->atEnd()))
            return true;
        if (m_stream->atEnd())
            return false;
        refill(start, m_scanner.delimiter(), m_scanner.quoting());
    }
}

ExportReader::ExportReader(ExportReader &&) noexcept = default;
ExportReader &ExportReader::operator=(ExportReader &&) noexcept = default;
ExportReader::~ExportReader() = default;

qsizetype ExportReader::lineCount() const
{
    return m_stream ? m_stream->lines : m_in.lineCount();
}

bool ExportReader::containsQuote() const
{
    return m_stream ? m_stream->quote : m_in.contains('"');
}

bool ExportReader::nextRaw()
{
    return m_stream ? nextStreamed() : m_scanner.next(m_fields);
}

QStringView ExportReader::text(int column)
{
    if (column < 0 || size_t(column) >= m_fields.size())
        return {};
    return m_decoder.decodeOne(m_fields[size_t(column)]);
}

bool ExportReader::next()
{
    if (!nextRaw())
        return false;
    m_decoder.decode(m_fields);
    return true;
}

} // namespace tesmor::csv

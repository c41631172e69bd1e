/*
 * Collects number and text cells sheet by sheet in memory, then writes them as the XML parts of an
 * xlsx package, deflates those parts itself and lets libzip store the finished bytes. Cells go to
 * the sheet added last; each carries either a style from `numberStyle` or, for text, an index into
 * the shared texts. `save` sorts each sheet, cuts a large one into pieces for several threads, and
 * opens the archive only when all parts are deflated. Writing a sheet frees its cells, so a writer
 * serves one `save`.
 */
#include "core/convert/xlsx_cells_writer.h"
#include "core/imports/import_cell_readers.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <string_view>
#include <zip.h>
#include <zlib.h>

namespace {

// Lower format ids belong to the built-in formats, so custom codes are numbered from here on.
constexpr int kFirstCustomFormat = 164;
// Deflate level of the parts: the fastest; the file is read back at once.
constexpr zip_uint32_t kDeflateLevel = 1;
// Both limits are zero-based: the last column is XFD and the last row is written as 1048576.
constexpr quint16 kMaxColumn = 16383;
constexpr quint32 kMaxRow = 1048575;

constexpr const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

void appendUInt(std::string &out, quint64 v)
{
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its
    // error code is not looked at.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The column's letters (A, B, …, Z, AA, …).
void appendColumn(std::string &out, quint32 col)
{
    // Letters come out last first and are then reversed; there is no zero digit, hence the `col -
    // 1`. Column 27 becomes 28: 27 % 26 gives B, 27 / 26 leaves 1, which gives A, so the result is
    // AB. The last allowed column needs three letters.
    char buf[4];
    int n = 0;
    ++col;
    while (col > 0) {
        buf[n++] = char('A' + (col - 1) % 26);
        col = (col - 1) / 26;
    }
    while (n > 0)
        out.push_back(buf[--n]);
}

// Takes zero-based positions and writes the one-based form: row 2, column 1 becomes B3.
void appendRef(std::string &out, quint32 row, quint32 col)
{
    appendColumn(out, col);
    appendUInt(out, quint64(row) + 1);
}

// A number as the general workbook writer prints it ("%.16G"): the same text,
// so a workbook reads the same whichever path wrote it.
void appendNumber(std::string &out, double v)
{
    char buf[40];
    // Sixteen digits hide the last binary rounding: 0.1 + 0.2 is written as 0.3. `to_chars`
    // ignores the locale, so the decimal sign stays a point, but it writes a small `e`; 1e20
    // leaves the loop below as 1E+20.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 16);
    for (char *p = buf; p != r.ptr; ++p)
        if (*p == 'e')
            *p = 'E';
    out.append(buf, r.ptr);
}

// An attribute's value: the five characters XML reserves there.
void appendAttr(std::string &out, std::string_view s)
{
    for (const char ch : s) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(ch);
        }
    }
}

// Element text; control characters that XML 1.0 forbids (and the carriage
// return, which XML would turn into a line feed) are written as _xHHHH_.
void appendText(std::string &out, std::string_view s)
{
    for (const char ch : s) {
        const auto u = static_cast<unsigned char>(ch);
        // The bytes of a multi-byte UTF-8 character are all 0x80 or above, so they pass this test
        // untouched. A carriage return (0x0D) becomes _x000D_: the high half gives 0 and the low
        // half gives D.
        if (u < 0x20 && u != '\t' && u != '\n') {
            static const char hex[] = "0123456789ABCDEF";
            out += "_x00";
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
            out.push_back('_');
            continue;
        }
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(ch);
        }
    }
}

// A text as the workbook holds it: up to its first NUL character.
std::string_view textOf(const std::string &s)
{
    // The view points into `s` and copies nothing, so it holds only while that string is neither
    // changed nor moved.
    return std::string_view(s.c_str());
}

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

qsizetype utf8Length(std::string_view s)
{
    // Counts the bytes that start a character, skipping continuation bytes (binary 10xxxxxx). A
    // letter stored as 0xC4 0x8D counts once.
    return std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// Text deflated as it is written (raw deflate, as a zip entry holds it):
// only the deflated bytes are kept, with the text's checksum and length.
class Deflater
{
public:
    // Large enough that `deflate` is called seldom, small enough that the raw text of a big part
    // is never held whole.
    static constexpr size_t kChunk = size_t(256) << 10;

    // Negative window bits select raw deflate, without the zlib header and trailer that a zip
    // entry must not contain. A failed start leaves `m_ok` false, and every later `flush` then
    // only discards its text.
    Deflater() { m_ok = deflateInit2(&m_z, int(kDeflateLevel), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() { deflateEnd(&m_z); }
    // The zlib state is owned through `m_z` and freed by the destructor; a copy would free it
    // twice.
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;

    // Text waiting to be deflated; taken by `flushIfFull`, `end` and `finish`.
    std::string pending;
    void flushIfFull()
    {
        if (pending.size() >= kChunk)
            flush(Z_NO_FLUSH);
    }
    // Ends the deflated bytes on a byte boundary without ending the stream,
    // so that a stream deflated elsewhere can follow them.
    void end() { flush(Z_SYNC_FLUSH); }
    // Ends the stream.
    bool finish()
    {
        // The raw text buffer is released here, not merely cleared, because all parts stay in
        // memory until the archive is closed.
        flush(Z_FINISH);
        std::string().swap(pending);
        return m_ok;
    }
    // After `end`: the deflated bytes of `other` (ended too) follow, and this
    // stream goes on after them without looking back at what it wrote before.
    void append(Deflater &other)
    {
        // Both sides must have called `end` first: text still in `pending` here would land after
        // the other's bytes. The reset empties the match window; otherwise later text could refer
        // back by distances that no longer fit once the other's bytes lie in between.
        m_ok = m_ok && other.m_ok && deflateReset(&m_z) == Z_OK;
        m_deflated += other.m_deflated;
        // Combines the two checksums without reading the text again; for that it needs the length
        // of the second text, undeflated.
        m_crc = crc32_combine(m_crc, other.m_crc, z_off_t(other.m_size));
        m_size += other.m_size;
    }
    // Room for `bytes` of deflated output, so that a large part is not moved as it grows.
    void expect(size_t bytes)
    {
        // Reserving comes first, since the advice applies to the address and size of the memory
        // just obtained.
        m_deflated.reserve(bytes);
        tesmor::imports::adviseHugePages(m_deflated.data(), m_deflated.capacity());
    }

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    const std::string &deflated() const { return m_deflated; }
    uLong crc() const { return m_crc; }
    quint64 size() const { return m_size; }

private:
    void flush(int mode)
    {
        if (m_ok) {
            // Checksum and size describe the undeflated text, as a zip entry records them, so both
            // are taken before `pending` is cleared.
            m_crc = crc32_z(m_crc, reinterpret_cast<const Bytef *>(pending.data()), pending.size());
            m_size += pending.size();
            m_z.next_in = reinterpret_cast<Bytef *>(pending.data());
            // zlib counts input in 32 bits, so `pending` must stay below 4 GiB; writers of long
            // parts call `flushIfFull` as they go.
            m_z.avail_in = uInt(pending.size());
            for (;;) {
                m_z.next_out = m_out;
                m_z.avail_out = sizeof m_out;
                const int rc = deflate(&m_z, mode);
                m_deflated.append(reinterpret_cast<const char *>(m_out), sizeof m_out - m_z.avail_out);
                if (rc == Z_STREAM_END)
                    break;
                if (rc != Z_OK) { // no progress although there is room: a fault of the stream
                    m_ok = false;
                    break;
                }
                // Room left in the output buffer shows that `deflate` had nothing more to give.
                // With a full buffer more may be waiting, so the loop goes round again. `Z_FINISH`
                // leaves only through `Z_STREAM_END` or an error.
                if (mode != Z_FINISH && m_z.avail_in == 0 && m_z.avail_out != 0)
                    break; // all taken in (and, for a sync flush, all given out)
            }
        }
        // Cleared after a failure too, so a broken stream does not pile up text while its writer
        // carries on.
        pending.clear();
    }

    z_stream m_z{};
    bool m_ok = false;
    uLong m_crc = crc32_z(0, nullptr, 0);
    quint64 m_size = 0;
    std::string m_deflated;
    // Makes each object over 64 KiB, so these are created on the heap rather than on a thread's
    // stack.
    Bytef m_out[64 * 1024];
};

} // namespace

// One part of the package; the archive takes its bytes deflated as they are.
class XlsxCellsWriter::Part : public Deflater
{
public:
    explicit Part(std::string name) : m_name(std::move(name)) { zip_error_init(&m_error); }
    ~Part() { zip_error_fini(&m_error); }

    const std::string &name() const { return m_name; }
    // Adds the part to `zip`; false (the source freed) when it refuses.
    bool addTo(zip_t *zip)
    {
        // The source keeps only a pointer to this part and is read during `zip_close`, so the part
        // must stay alive and unchanged until then.
        zip_source_t *src = zip_source_function(zip, &Part::callback, this);
        if (!src)
            return false;
        // On success the archive takes over the source; freeing it is the caller's duty only when
        // this call fails.
        const zip_int64_t index = zip_file_add(zip, m_name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return false;
        }
        // Asks for the method that the source reports in its `ZIP_SOURCE_STAT` answer, so libzip
        // copies the bytes instead of deflating them a second time.
        return zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel) == 0;
    }

private:
    static zip_int64_t callback(void *self, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto *p = static_cast<Part *>(self);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // Each opening starts again at the first byte, so the source can be read more than
            // once.
            p->m_read = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const std::string &bytes = p->deflated();
            // Hands out at most what is left: with 100 bytes remaining and 8192 asked for, it
            // gives 100, and the next call returns 0, which marks the end.
            const size_t n = std::min<size_t>(len, bytes.size() - p->m_read);
            std::memcpy(data, bytes.data() + p->m_read, n);
            p->m_read += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE:
        // Nothing to release: the bytes belong to the part, not to the source.
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            // Deflated already, with its checksum: the archive stores the bytes as they are.
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            st->size = p->size();
            st->comp_size = p->deflated().size();
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = zip_uint32_t(p->crc());
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&p->m_error, data, len);
        case ZIP_SOURCE_SUPPORTS:
            // Seeking is not offered, so libzip reads from front to back. The -1 ends the argument
            // list and must stay last.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&p->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    std::string m_name;
    size_t m_read = 0;
    zip_error_t m_error;
};

// `m_checked` is sized from the member, as the parameter has been moved from by then; this relies
// on `m_strings` being declared first. The given texts are not entered in `m_added`, so
// `addString` finds only texts it added itself.
XlsxCellsWriter::XlsxCellsWriter(std::vector<std::string> strings)
    : m_strings(std::move(strings)), m_checked(m_strings.size(), 0)
{
}

int XlsxCellsWriter::numberStyle(const QString &code, int builtinId)
{
    std::string utf8 = code.toStdString();
    if (utf8.empty() && builtinId == 0)
        return 0;
    // A given code decides alone, so `builtinId` is dropped from the key: the same code with two
    // different ids shares one style.
    const std::pair<std::string, int> key{utf8, utf8.empty() ? builtinId : 0};
    if (const auto it = m_styleOf.find(key); it != m_styleOf.end())
        return it->second;
    int id = builtinId;
    if (!utf8.empty()) {
        // A code can be listed without having a style, when the limit below turned it away; it
        // then keeps its id instead of being listed twice.
        const auto known = std::find_if(m_customFormats.begin(), m_customFormats.end(),
                                        [&](const auto &f) { return f.second == utf8; });
        if (known != m_customFormats.end()) {
            id = known->first;
        } else {
            // Entries are never removed, so ids run on without gaps: the first code gets 164, the
            // third 166.
            id = kFirstCustomFormat + int(m_customFormats.size());
            m_customFormats.emplace_back(id, utf8);
        }
    }
    // Keeps style numbers at 65534 or below, because 0xFFFF in a cell marks it as text.
    if (m_styles.size() >= kTextStyle)
        return 0; // more formats than a workbook's styles can tell apart: General
    m_styles.push_back(id);
    const int style = int(m_styles.size()) - 1;
    m_styleOf.emplace(key, style);
    return style;
}

quint32 XlsxCellsWriter::addString(std::string utf8)
{
    if (const auto it = m_added.find(utf8); it != m_added.end())
        return it->second;
    const auto index = quint32(m_strings.size());
    // The map takes its copy before the string is moved into the list. `m_strings` and `m_checked`
    // must grow together, as `text` uses one index for both.
    m_added.emplace(utf8, index);
    m_strings.push_back(std::move(utf8));
    m_checked.push_back(0);
    return index;
}

void XlsxCellsWriter::addSheet(const QString &name, qsizetype expectedCells)
{
    m_sheets.push_back(Sheet{name, {}});
    // A large sheet's cells and text are written once into fresh memory:
    // huge pages spare a page fault every 4 KiB.
    auto &cells = m_sheets.back().cells;
    // A negative expectation counts as none. The figure is only a hint; the vector still grows
    // past it.
    cells.reserve(size_t(std::max<qsizetype>(expectedCells, 0)));
    tesmor::imports::adviseHugePages(cells.data(), cells.capacity() * sizeof(Cell));
}

// Needs a sheet added before, like `text`. `style` should come from `numberStyle`: 65535 would
// turn the value into an index of a shared text. A value that is not finite is dropped but still
// reported as `None`.
XlsxCellsWriter::Refusal XlsxCellsWriter::number(quint32 row, quint16 col, double value, int style)
{
    if (row > kMaxRow || col > kMaxColumn)
        return Refusal::OutOfRange;
    if (std::isfinite(value))
        m_sheets.back().cells.push_back(Cell{value, row, col, quint16(style)});
    return Refusal::None;
}

XlsxCellsWriter::Refusal XlsxCellsWriter::text(quint32 row, quint16 col, quint32 string)
{
    if (row > kMaxRow || col > kMaxColumn)
        return Refusal::OutOfRange;
    // An index outside the list throws `std::out_of_range` here, before `m_checked` is touched
    // without a check.
    const std::string_view s = textOf(m_strings.at(string));
    if (s.empty())
        return Refusal::None;
    char &checked = m_checked[string];
    // The verdict is kept per text, so a text used by many cells is measured once. Characters
    // never outnumber bytes, so only texts above 32767 bytes are counted: 40000 bytes of two-byte
    // letters are 20000 characters and fit.
    if (checked == 0)
        checked = qsizetype(s.size()) > kMaxTextLength && utf8Length(s) > kMaxTextLength ? 2 : 1;
    if (checked == 2)
        return Refusal::TooLong;
    // A double holds every 32-bit index exactly, so the index survives the trip through `value`.
    m_sheets.back().cells.push_back(Cell{double(string), row, col, kTextStyle});
    ++m_textCells;
    return Refusal::None;
}

void XlsxCellsWriter::writeSheet(Sheet &sheet, bool first, Part &part) const
{
    auto &cells = sheet.cells;
    // Row above, column in the low 16 bits, so comparing keys orders by row and then by column:
    // row 2, column 3 gives 131075.
    const auto key = [](const Cell &c) { return (quint64(c.row) << 16) | c.col; };
    const auto before = [&](const Cell &a, const Cell &b) { return key(a) < key(b); };
    // Cells given in order skip the sort. It must be stable, because the step below takes the
    // later of two equal cells to be the one given last.
    if (!std::is_sorted(cells.begin(), cells.end(), before))
        std::stable_sort(cells.begin(), cells.end(), before);
    // A cell given twice keeps its last value.
    const auto last = std::unique(cells.rbegin(), cells.rend(), [&](const Cell &a, const Cell &b) {
        return key(a) == key(b);
    });
    cells.erase(cells.begin(), last.base());

    // Deflated, a cell takes some 7 bytes.
    part.expect(cells.size() * 12 + 4096);
    std::string &out = part.pending;
    out.reserve(Part::kChunk + 1024);
    out += kXmlHead;
    out += "<worksheet xmlns=\"";
    out += kMainNs;
    out += "\" xmlns:r=\"";
    out += kRelNs;
    out += "\"><dimension ref=\"";
    if (cells.empty()) {
        out += "A1";
    } else {
        // After sorting, the first and last cell give the row bounds, but columns are ordered only
        // within a row and need a full pass. Cells B2, A3 and D5 give A2:D5.
        const quint32 minRow = cells.front().row, maxRow = cells.back().row;
        quint16 minCol = cells.front().col, maxCol = minCol;
        for (const Cell &c : cells) {
            minCol = std::min(minCol, c.col);
            maxCol = std::max(maxCol, c.col);
        }
        appendRef(out, minRow, minCol);
        if (minRow != maxRow || minCol != maxCol) {
            out.push_back(':');
            appendRef(out, maxRow, maxCol);
        }
    }
    out += "\"/><sheetViews><sheetView ";
    if (first)
        out += "tabSelected=\"1\" ";
    out += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (cells.empty()) {
        out += "<sheetData/>";
    } else {
        out += "<sheetData>";
        // The rows of [begin, end), each whole.
        const auto writeRows = [](const Cell *begin, const Cell *end, Deflater &to) {
            std::string &text = to.pending;
            text.reserve(Deflater::kChunk + 1024);
            quint32 row = begin->row;
            text += "<row r=\"";
            appendUInt(text, quint64(row) + 1);
            text += "\">";
            for (const Cell *c = begin; c != end; ++c) {
                if (c->row != row) {
                    row = c->row;
                    text += "</row><row r=\"";
                    appendUInt(text, quint64(row) + 1);
                    text += "\">";
                    // Checked at row starts only, so the buffer may exceed a chunk by the length
                    // of one row.
                    to.flushIfFull();
                }
                text += "<c r=\"";
                appendRef(text, c->row, c->col);
                if (c->style == kTextStyle) {
                    text += "\" t=\"s\"><v>";
                    appendUInt(text, quint64(c->value));
                } else {
                    // Style 0 is what a cell without the attribute gets, so it is left out to save
                    // text.
                    if (c->style != 0) {
                        text += "\" s=\"";
                        appendUInt(text, c->style);
                    }
                    text += "\"><v>";
                    appendNumber(text, c->value);
                }
                text += "</v></c>";
            }
            text += "</row>";
            to.end();
        };
        // A large sheet is cut at row starts into pieces written side by side,
        // each deflated on its own and joined in order.
        constexpr size_t kCellsPerPiece = 100'000;
        const size_t threads = std::clamp<size_t>(size_t(QThread::idealThreadCount()), 1, 8);
        // One piece per full 100,000 cells, up to the thread count: 250,000 cells give two pieces,
        // and below 200,000 there is one piece and no extra thread.
        const size_t pieces = std::clamp<size_t>(cells.size() / kCellsPerPiece, 1, threads);
        std::vector<const Cell *> cuts{cells.data()};
        for (size_t i = 1; i < pieces; ++i) {
            // Starts at an even share and moves forward to the next row start, so no row is split
            // between two pieces. A cut that meets the previous one or the end is dropped, which
            // keeps every piece non-empty.
            const Cell *at = cells.data() + cells.size() * i / pieces;
            while (at != cells.data() + cells.size() && at != cuts.back() && at->row == (at - 1)->row)
                ++at;
            if (at != cuts.back() && at != cells.data() + cells.size())
                cuts.push_back(at);
        }
        cuts.push_back(cells.data() + cells.size());
        // Sends out the sheet's opening text and empties `pending`; without this the opening would
        // follow the rows joined below.
        part.end();
        std::vector<std::unique_ptr<Deflater>> done(cuts.size() - 1);
        std::vector<std::thread> workers;
        // The deflaters are created and given room before the first worker starts, so a failed
        // allocation here meets no running thread.
        for (size_t i = 0; i < done.size(); ++i) {
            done[i] = std::make_unique<Deflater>();
            done[i]->expect(size_t(cuts[i + 1] - cuts[i]) * 12 + 4096);
        }
        const auto write = [&](size_t i) {
            try {
                writeRows(cuts[i], cuts[i + 1], *done[i]);
            } catch (const std::bad_alloc &) { // no exception may leave a thread
                done[i]->fail();
            }
        };
        for (size_t i = 1; i < done.size(); ++i)
            workers.emplace_back(write, i);
        // The calling thread writes the first piece itself, so `done.size() - 1` threads are
        // enough.
        write(0);
        for (std::thread &w : workers)
            w.join();
        // Joined by position, not by which thread ended first, and only after all have stopped; a
        // piece that failed makes the whole part fail.
        for (const auto &piece : done)
            part.append(*piece);
        out += "</sheetData>";
    }
    out += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
           "</worksheet>";
    // Swapping gives the memory back, which `clear` would not, before the next sheet is written.
    std::vector<Cell>().swap(cells);
}

void XlsxCellsWriter::writeStrings(Part &part) const
{
    std::string &out = part.pending;
    out.reserve(Part::kChunk + 1024);
    out += kXmlHead;
    out += "<sst xmlns=\"";
    out += kMainNs;
    out += "\" count=\"";
    appendUInt(out, m_textCells);
    out += "\" uniqueCount=\"";
    appendUInt(out, m_strings.size());
    out += "\">";
    // Every text is written in list order, even an empty or unused one: cells refer to texts by
    // position, and a skipped entry would shift all later ones.
    for (const std::string &whole : m_strings) {
        const std::string_view s = textOf(whole);
        // Blanks at either end survive only when asked for.
        if (!s.empty() && (isBlank(s.front()) || isBlank(s.back())))
            out += "<si><t xml:space=\"preserve\">";
        else
            out += "<si><t>";
        appendText(out, s);
        out += "</t></si>";
        part.flushIfFull();
    }
    out += "</sst>";
}

std::string XlsxCellsWriter::stylesXml() const
{
    std::string out = kXmlHead;
    out += "<styleSheet xmlns=\"";
    out += kMainNs;
    out += "\">";
    // The list is left out altogether when there are no custom codes.
    if (!m_customFormats.empty()) {
        out += "<numFmts count=\"";
        appendUInt(out, m_customFormats.size());
        out += "\">";
        for (const auto &[id, code] : m_customFormats) {
            out += "<numFmt numFmtId=\"";
            appendUInt(out, quint64(id));
            out += "\" formatCode=\"";
            appendAttr(out, code);
            out += "\"/>";
        }
        out += "</numFmts>";
    }
    out += "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"";
    appendUInt(out, m_styles.size());
    out += "\">";
    // The position in this list is the number that cells carry as their style, so the order of
    // `m_styles` must be kept. The first entry is General and needs no `applyNumberFormat`.
    for (size_t i = 0; i < m_styles.size(); ++i) {
        out += "<xf numFmtId=\"";
        appendUInt(out, quint64(m_styles[i]));
        out += i == 0 ? "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                      : "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    }
    out += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"0\"/></styleSheet>";
    return out;
}

std::string XlsxCellsWriter::workbookXml() const
{
    std::string out = kXmlHead;
    out += "<workbook xmlns=\"";
    out += kMainNs;
    out += "\" xmlns:r=\"";
    out += kRelNs;
    out += "\"><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" "
           "windowHeight=\"9660\"/></bookViews><sheets>";
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        out += "<sheet name=\"";
        appendAttr(out, m_sheets[i].name.toStdString());
        out += "\" sheetId=\"";
        // Sheet i gets number i + 1 both here and in its relationship id, which must match the ids
        // that `save` writes to the workbook's relationships.
        appendUInt(out, i + 1);
        out += "\" r:id=\"rId";
        appendUInt(out, i + 1);
        out += "\"/>";
    }
    out += "</sheets></workbook>";
    return out;
}

QString XlsxCellsWriter::save(const QString &path)
{
    if (m_sheets.empty())
        addSheet(QStringLiteral("Sheet1")); // a workbook needs one sheet
    const size_t sheets = m_sheets.size();
    // Decides three things together: the content type, the relationship and the part itself. One
    // without the others would leave the package inconsistent.
    const bool withStrings = m_textCells > 0;

    std::vector<std::unique_ptr<Part>> parts;
    // The parts are held by pointer, so a returned reference stays good while the vector grows.
    const auto add = [&](std::string name) -> Part & { return *parts.emplace_back(std::make_unique<Part>(std::move(name))); };
    {
        std::string &types = add("[Content_Types].xml").pending;
        types += kXmlHead;
        types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Override PartName=\"/xl/workbook.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
        for (size_t i = 0; i < sheets; ++i) {
            types += "<Override PartName=\"/xl/worksheets/sheet";
            appendUInt(types, i + 1);
            types += ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        }
        types += "<Override PartName=\"/xl/styles.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
        if (withStrings)
            types += "<Override PartName=\"/xl/sharedStrings.xml\" "
                     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
        types += "</Types>";
    }
    add("_rels/.rels").pending = std::string(kXmlHead)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
          "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    {
        std::string &rels = add("xl/_rels/workbook.xml.rels").pending;
        rels += kXmlHead;
        rels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        const auto rel = [&](size_t id, const char *type, const std::string &target) {
            rels += "<Relationship Id=\"rId";
            appendUInt(rels, id);
            rels += "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
            rels += type;
            rels += "\" Target=\"";
            rels += target;
            rels += "\"/>";
        };
        for (size_t i = 0; i < sheets; ++i)
            rel(i + 1, "worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml");
        // Ids go on after the sheets: with three sheets, styles get rId4 and the shared texts
        // rId5.
        rel(sheets + 1, "styles", "styles.xml");
        if (withStrings)
            rel(sheets + 2, "sharedStrings", "sharedStrings.xml");
        rels += "</Relationships>";
    }
    add("xl/workbook.xml").pending = workbookXml();
    for (size_t i = 0; i < sheets; ++i)
        writeSheet(m_sheets[i], i == 0, add("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml"));
    if (withStrings)
        writeStrings(add("xl/sharedStrings.xml"));
    add("xl/styles.xml").pending = stylesXml();
    // All parts are finished before the archive is opened, so a deflate failure returns with the
    // file at `path` untouched.
    for (const auto &part : parts)
        if (!part->finish())
            return QStringLiteral("Ne mogu zapisati XLSX: ") + QString::fromStdString(part->name());

    const QByteArray name = QFile::encodeName(path);
    int code = 0;
    zip_t *zip = zip_open(name.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return QStringLiteral("Ne mogu stvoriti XLSX: ") + path;
    // The error text belongs to the archive, so it is copied before `zip_discard` frees it.
    const auto failed = [&](zip_t *z) {
        const QString why = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        QFile::remove(path);
        return QStringLiteral("Ne mogu zapisati XLSX: ") + why;
    };
    for (const auto &part : parts)
        if (!part->addTo(zip))
            return failed(zip);
    // Only here does libzip read the parts and write the file. A failed close leaves the archive
    // allocated, so `failed` can still ask it for the reason and discard it.
    if (zip_close(zip) < 0)
        return failed(zip);
    return {};
}

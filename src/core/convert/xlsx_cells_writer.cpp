#include "core/convert/xlsx_cells_writer.h"
#include "core/imports/import_cell_readers.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <zip.h>

namespace {

constexpr int kFirstCustomFormat = 164;
// Deflate level of the parts: the fastest; the file is read back at once.
constexpr zip_uint32_t kDeflateLevel = 1;
constexpr quint16 kMaxColumn = 16383;

constexpr const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

void appendUInt(std::string &out, quint64 v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The column's letters (A, B, …, Z, AA, …).
void appendColumn(std::string &out, quint32 col)
{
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
    return std::string_view(s.c_str());
}

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

qsizetype utf8Length(std::string_view s)
{
    return std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

} // namespace

XlsxCellsWriter::XlsxCellsWriter(std::vector<std::string> strings)
    : m_strings(std::move(strings)), m_checked(m_strings.size(), 0)
{
}

int XlsxCellsWriter::numberStyle(const QString &code, int builtinId)
{
    std::string utf8 = code.toStdString();
    if (utf8.empty() && builtinId == 0)
        return 0;
    const std::pair<std::string, int> key{utf8, utf8.empty() ? builtinId : 0};
    if (const auto it = m_styleOf.find(key); it != m_styleOf.end())
        return it->second;
    int id = builtinId;
    if (!utf8.empty()) {
        const auto known = std::find_if(m_customFormats.begin(), m_customFormats.end(),
                                        [&](const auto &f) { return f.second == utf8; });
        if (known != m_customFormats.end()) {
            id = known->first;
        } else {
            id = kFirstCustomFormat + int(m_customFormats.size());
            m_customFormats.emplace_back(id, utf8);
        }
    }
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
    cells.reserve(size_t(std::max<qsizetype>(expectedCells, 0)));
    tesmor::imports::adviseHugePages(cells.data(), cells.capacity() * sizeof(Cell));
}

XlsxCellsWriter::Refusal XlsxCellsWriter::number(quint32 row, quint16 col, double value, int style)
{
    if (col > kMaxColumn)
        return Refusal::OutOfRange;
    if (std::isfinite(value))
        m_sheets.back().cells.push_back(Cell{value, row, 0, col, quint16(style), false});
    return Refusal::None;
}

XlsxCellsWriter::Refusal XlsxCellsWriter::text(quint32 row, quint16 col, quint32 string)
{
    if (col > kMaxColumn)
        return Refusal::OutOfRange;
    const std::string_view s = textOf(m_strings.at(string));
    if (s.empty())
        return Refusal::None;
    char &checked = m_checked[string];
    if (checked == 0)
        checked = qsizetype(s.size()) > kMaxTextLength && utf8Length(s) > kMaxTextLength ? 2 : 1;
    if (checked == 2)
        return Refusal::TooLong;
    m_sheets.back().cells.push_back(Cell{0, row, string, col, 0, true});
    ++m_textCells;
    return Refusal::None;
}

std::string XlsxCellsWriter::sheetXml(Sheet &sheet, bool first) const
{
    auto &cells = sheet.cells;
    const auto key = [](const Cell &c) { return (quint64(c.row) << 16) | c.col; };
    const auto before = [&](const Cell &a, const Cell &b) { return key(a) < key(b); };
    if (!std::is_sorted(cells.begin(), cells.end(), before))
        std::stable_sort(cells.begin(), cells.end(), before);
    // A cell given twice keeps its last value.
    const auto last = std::unique(cells.rbegin(), cells.rend(), [&](const Cell &a, const Cell &b) {
        return key(a) == key(b);
    });
    cells.erase(cells.begin(), last.base());

    // Room for the longest text of every cell, so that the text is never
    // moved: what is not written is never touched.
    constexpr size_t kMostPerCell = 90; // a row of its own, a three-letter column, a 23-character number
    std::string out;
    out.reserve(cells.size() * kMostPerCell + 1024);
    tesmor::imports::adviseHugePages(out.data(), out.capacity());
    out += kXmlHead;
    out += "<worksheet xmlns=\"";
    out += kMainNs;
    out += "\" xmlns:r=\"";
    out += kRelNs;
    out += "\"><dimension ref=\"";
    if (cells.empty()) {
        out += "A1";
    } else {
        quint32 minRow = cells.front().row, maxRow = cells.back().row;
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
        quint32 row = cells.front().row;
        out += "<row r=\"";
        appendUInt(out, quint64(row) + 1);
        out += "\">";
        for (const Cell &c : cells) {
            if (c.row != row) {
                row = c.row;
                out += "</row><row r=\"";
                appendUInt(out, quint64(row) + 1);
                out += "\">";
            }
            out += "<c r=\"";
            appendRef(out, c.row, c.col);
            if (c.text) {
                out += "\" t=\"s\"><v>";
                appendUInt(out, c.string);
            } else {
                if (c.style != 0) {
                    out += "\" s=\"";
                    appendUInt(out, c.style);
                }
                out += "\"><v>";
                appendNumber(out, c.number);
            }
            out += "</v></c>";
        }
        out += "</row></sheetData>";
    }
    out += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
           "</worksheet>";
    return out;
}

std::string XlsxCellsWriter::stringsXml() const
{
    qsizetype bytes = 0;
    for (const std::string &s : m_strings)
        bytes += qsizetype(s.size()) + 16;
    std::string out;
    out.reserve(size_t(bytes) + 256);
    out += kXmlHead;
    out += "<sst xmlns=\"";
    out += kMainNs;
    out += "\" count=\"";
    appendUInt(out, m_textCells);
    out += "\" uniqueCount=\"";
    appendUInt(out, m_strings.size());
    out += "\">";
    for (const std::string &whole : m_strings) {
        const std::string_view s = textOf(whole);
        // Blanks at either end survive only when asked for.
        if (!s.empty() && (isBlank(s.front()) || isBlank(s.back())))
            out += "<si><t xml:space=\"preserve\">";
        else
            out += "<si><t>";
        appendText(out, s);
        out += "</t></si>";
    }
    out += "</sst>";
    return out;
}

std::string XlsxCellsWriter::stylesXml() const
{
    std::string out = kXmlHead;
    out += "<styleSheet xmlns=\"";
    out += kMainNs;
    out += "\">";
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
    const bool withStrings = m_textCells > 0;

    // The parts, kept until the archive is closed (it reads them then).
    std::vector<std::pair<std::string, std::string>> parts;
    {
        std::string types = kXmlHead;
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
        parts.emplace_back("[Content_Types].xml", std::move(types));
    }
    parts.emplace_back("_rels/.rels",
                       std::string(kXmlHead)
                           + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                             "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    {
        std::string rels = kXmlHead;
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
        rel(sheets + 1, "styles", "styles.xml");
        if (withStrings)
            rel(sheets + 2, "sharedStrings", "sharedStrings.xml");
        rels += "</Relationships>";
        parts.emplace_back("xl/_rels/workbook.xml.rels", std::move(rels));
    }
    parts.emplace_back("xl/workbook.xml", workbookXml());
    for (size_t i = 0; i < sheets; ++i) {
        parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheetXml(m_sheets[i], i == 0));
        std::vector<Cell>().swap(m_sheets[i].cells);
    }
    if (withStrings)
        parts.emplace_back("xl/sharedStrings.xml", stringsXml());
    parts.emplace_back("xl/styles.xml", stylesXml());

    const QByteArray name = QFile::encodeName(path);
    int code = 0;
    zip_t *zip = zip_open(name.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return QStringLiteral("Ne mogu stvoriti XLSX: ") + path;
    const auto failed = [&](zip_t *z) {
        const QString why = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        QFile::remove(path);
        return QStringLiteral("Ne mogu zapisati XLSX: ") + why;
    };
    for (const auto &[partName, data] : parts) {
        zip_source_t *src = zip_source_buffer(zip, data.data(), data.size(), 0);
        if (!src)
            return failed(zip);
        const zip_int64_t index = zip_file_add(zip, partName.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return failed(zip);
        }
        if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, kDeflateLevel) < 0)
            return failed(zip);
    }
    if (zip_close(zip) < 0)
        return failed(zip);
    return {};
}

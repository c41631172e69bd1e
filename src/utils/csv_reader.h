#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <initializer_list>
#include "utils/reader_error.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tesmor::csv {

// Utf16 is what decode() reports of a UTF-16 export; the readers of bytes
// (ExportBytes, RecordDecoder) read such an export as its UTF-8.
enum class TextEncoding { Utf8, Windows1250, Utf16 };

// The text of an exported file: UTF-16 when the bytes begin with its
// byte-order mark (a spreadsheet's "Unicode text"), else UTF-8 when they are
// valid UTF-8 (a leading byte-order mark dropped), else Windows-1250, the
// code page of the shop's Croatian exports (Latin-1 would turn č, ć, đ, š, ž
// into other letters).
QString decode(const QByteArray &bytes, TextEncoding *used = nullptr);

// Whether the bytes begin with a UTF-16 byte-order mark (little or big
// endian), and the UTF-8 of such a text without its mark: every reader of
// an export reads a UTF-16 one through these bytes, since its delimiters
// and line ends are not single bytes. A trailing odd byte is left out.
bool startsWithUtf16Bom(QByteArrayView bytes);
QByteArray utf8FromUtf16(const QByteArray &bytes);

// Every "\r\n" and then every lone "\r" becomes "\n".
QString unifyLineEnds(QString text);

// The text up to the first "\n" (all of it when there is none).
QStringView firstLine(QStringView text);

// The sales exports' delimiter rule: tab when the line holds at least as many
// tabs as semicolons and as commas (also when it holds none of the three),
// else comma when it holds more commas than semicolons, else semicolon.
QChar detectDelimiter(QStringView firstLine);

// Splits at every delimiter, no quoting; empty cells count (a trailing one
// too); a line without the delimiter is one cell. Views point into `line`.
void splitSimple(QStringView line, QChar delimiter, std::vector<QStringView> &out);

// Quoted reading of a whole "\n"-separated text: a field that begins with a
// double quote runs to the closing quote ("" inside stands for one quote, and
// delimiters and line ends inside belong to the field); characters after the
// closing quote up to the delimiter are kept as written, a quote inside an
// unquoted field is an ordinary character, and an unclosed quote runs to the
// end of the text. An empty line is a record with one empty field; a final
// "\n" adds no record. `onRecord` returning false stops.
void forEachRecord(QStringView text, QChar delimiter,
                   const std::function<bool(const QStringList &)> &onRecord);
std::vector<QStringList> readRecords(QStringView text, QChar delimiter);

// ---- Reading an export's bytes in place: the same rules as decode(),
// unifyLineEnds() and forEachRecord() above, without copying the file.

// The encoding decode() would choose, the length of a UTF-8 byte-order mark
// to skip (0 when there is none or the text is Windows-1250) and how many
// bytes decode() reads as text: a UTF-8 sequence cut off at the very end is
// left out, as decode() leaves it.
// Whether the bytes are well-formed UTF-8 (as QByteArray::isValidUtf8 says),
// checked eight ASCII bytes at a time.
bool isValidUtf8(const char *data, qsizetype size);
TextEncoding detectEncoding(const QByteArray &bytes, qsizetype *bomSize = nullptr, qsizetype *textSize = nullptr);

// An export's bytes ready for RecordScanner: the encoding decided, a UTF-8
// byte-order mark and the blank lines before the header (nothing but the
// trim() set) skipped. Points into the QByteArray it was made from, or, for
// a UTF-16 export, into its UTF-8 that `converted` holds (copies share it).
struct ExportBytes
{
    TextEncoding encoding = TextEncoding::Utf8;
    const char *begin = nullptr;
    const char *end = nullptr;
    QByteArray converted;
    bool contains(char c) const;
    // Line ends in the bytes: a bound on the number of records, for reserving.
    qsizetype lineCount() const;
};
ExportBytes exportBytes(const QByteArray &bytes);
// The text of the first line (the header), for detecting the delimiter.
QString headerLine(const ExportBytes &in);

// One field as it lies in the bytes. A quoted field spans from its opening
// quote to its end: decoding removes the quotes and reads "" as one quote.
struct RawField
{
    const char *data = nullptr;
    qsizetype size = 0;
    bool quoted = false;
    std::string_view bytes() const { return {data, size_t(size)}; }
    // Unquoted and nothing but ASCII: its text is its bytes, whatever the
    // file's encoding.
    bool isPlainAscii() const;
};

// Splits bytes into records at CR LF, LF or a lone CR. With quoting, a field
// that begins with a double quote runs to its closing quote as in
// forEachRecord(); without, quotes are ordinary characters. An empty line is
// a record with one empty field; a final line end adds no record.
class RecordScanner
{
public:
    RecordScanner(const char *begin, const char *end, char delimiter, bool quoting);
    // The next record's fields; false when the bytes are used up.
    bool next(std::vector<RawField> &fields);
    // The raw bytes of the next line (up to its line end, no quoting) and
    // moves past it; false at the end. For skipping lines before a header.
    bool nextLine(RawField &line);
    const char *position() const { return m_p; }
    char delimiter() const { return m_delimiter; }
    bool quoting() const { return m_quoting; }

private:
    const char *m_p;
    const char *m_end;
    char m_delimiter;
    bool m_quoting;
};

// An export's file, read by ExportReader in blocks of `blockSize` bytes (a
// record longer than a block makes the block grow): an import then never
// holds a large export whole beside the records it makes of it.
struct ExportFile
{
    QString path;
    qsizetype blockSize = qsizetype(4) << 20;
};

// An export's file could not be read to its end; the text says which file.
class ReadError : public ReaderError
{
public:
    using ReaderError::ReaderError;
};

// Decodes the fields of one record into UTF-16 held by this object; the
// views stay valid until the next call.
class RecordDecoder
{
public:
    explicit RecordDecoder(TextEncoding encoding) : m_encoding(encoding) {}
    const std::vector<QStringView> &decode(const std::vector<RawField> &fields);
    QStringView decodeOne(const RawField &field);
    // Only these columns are decoded from now on (negative ones ignored);
    // the others come as empty views. All are decoded until this is called.
    void setColumns(std::initializer_list<int> columns);
    // The views decode() gave last.
    const std::vector<QStringView> &views() const { return m_views; }

private:
    bool wanted(size_t column) const;
    void reserve(size_t units);
    void append(const char *data, qsizetype size, bool unescape);
    TextEncoding m_encoding;
    std::unique_ptr<char16_t[]> m_text;
    size_t m_size = 0;
    size_t m_capacity = 0;
    std::vector<bool> m_wanted; // empty: every column
    std::vector<QStringView> m_views;
};

// An export read record by record: exportBytes() of the bytes, the
// delimiter taken from the header line by `delimiterOf`, quoting on or off.
// Read from an ExportFile, the records are the same as from the file's
// bytes: the file is read once whole (the encoding is known only then, and
// what lineCount() and containsQuote() tell) and then in blocks.
class ExportReader
{
public:
    ExportReader(const QByteArray &bytes, QChar (*delimiterOf)(QStringView), bool quoting);
    // Throws ReadError when the file cannot be opened or read.
    ExportReader(const ExportFile &file, QChar (*delimiterOf)(QStringView), bool quoting);
    ExportReader(ExportReader &&) noexcept;
    ExportReader &operator=(ExportReader &&) noexcept;
    ~ExportReader();
    // The bytes read from, for a reader of bytes in memory.
    const ExportBytes &bytes() const { return m_in; }
    // Line ends in the export: a bound on the number of records, for reserving.
    qsizetype lineCount() const;
    // Whether the export holds a double quote anywhere.
    bool containsQuote() const;
    // Moves to the next record (the header first); false at the end.
    bool next();
    // Decodes only these columns of the records after the header (the
    // columns a parser reads); the others come as empty cells.
    void decodeOnly(std::initializer_list<int> columns);
    // The record's cells, decoded; valid until the next call.
    const std::vector<QStringView> &cells() const { return m_decoder.views(); }
    bool isEmptyLine() const { return m_fields.size() == 1 && m_fields[0].size == 0; }

    // Moves to the next record without decoding it: a parser that reads
    // most fields straight from the bytes (numbers, texts it has seen
    // before) decodes the others one by one with text().
    bool nextRaw();
    const std::vector<RawField> &fields() const { return m_fields; }
    // A field as it lies in the bytes; null data for a column the record
    // does not have.
    RawField field(int column) const
    {
        return column >= 0 && size_t(column) < m_fields.size() ? m_fields[size_t(column)] : RawField{};
    }
    // The decoded text of one field of the current record (a null view for
    // a column it does not have), valid until the next call.
    QStringView text(int column);

    // ---- Reading up to a place, and one file on several threads.
    // Where the next record begins (after the current one).
    const char *position() const { return m_scanner.position(); }
    // Where reading all records stops: the end of the bytes, or null for a
    // file read in blocks (its places are not the file's).
    const char *stopAtEnd() const { return m_stream ? nullptr : m_in.end; }
    // nextRaw() while the next record begins before `stop` (null: to the end).
    bool nextRawBefore(const char *stop) { return (!stop || position() < stop) && nextRaw(); }
    // Up to `parts` - 1 places after position(), each just after a line end,
    // that split the rest of the bytes into parts of about equal size. A
    // place may lie inside a quoted field: it is a record's start only when
    // the part before it, read from a record's start, ends exactly there.
    // None for a file read in blocks: it is read on one thread.
    std::vector<const char *> splitPoints(int parts) const;
    // A reader of the same bytes (encoding, delimiter and quoting) whose
    // first record starts at `from`, a place inside [position(), end].
    ExportReader partFrom(const char *from) const;

private:
    struct Stream;
    ExportReader(const ExportBytes &in, char delimiter, bool quoting, const char *from);
    bool nextStreamed();
    // Keeps the window's bytes from `keep` on, reads the next block after
    // them and scans from `keep`'s bytes again; false when nothing was left.
    bool refill(const char *keep, char delimiter, bool quoting);
    ExportBytes m_in;
    RecordScanner m_scanner;
    RecordDecoder m_decoder;
    std::vector<RawField> m_fields;
    std::unique_ptr<Stream> m_stream; // a file read in blocks
};

} // namespace tesmor::csv

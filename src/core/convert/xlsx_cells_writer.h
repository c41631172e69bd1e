#pragma once
#include <QString>
#include <QtGlobal>
#include <map>
#include <string>
#include <vector>

// Writes a workbook of plain cells (numbers with a number format, shared
// texts) as SpreadsheetML, zipped with a fast deflate level: the converted
// legacy workbook is read back at once, so a smaller file is not worth the
// time the writer's default level costs (most of a large conversion). The
// parts say what the general workbook writer says for the same cells: its
// number text (16 significant digits), its escapes of control characters,
// its styles; cells come out in row order, a later value of a cell replacing
// an earlier one.
class XlsxCellsWriter
{
public:
    // `strings` are the shared texts (UTF-8) that text cells refer to by index.
    explicit XlsxCellsWriter(std::vector<std::string> strings);

    // The style of a number format: `code` when given, else the built-in
    // format `builtinId`; 0 (General) for neither.
    int numberStyle(const QString &code, int builtinId);
    // A shared text of the cell's own (an inline text of the source); its index.
    quint32 addString(std::string utf8);

    // Adds a sheet and makes it the one cells go to. `name` must be a valid
    // sheet name, unique in the workbook; `expectedCells` is room to keep.
    void addSheet(const QString &name, qsizetype expectedCells = 0);

    // Why a cell was not taken.
    enum class Refusal { None, OutOfRange, TooLong };
    // A number cell; a number that is not finite leaves the cell empty.
    Refusal number(quint32 row, quint16 col, double value, int style);
    // A text cell; an empty text leaves the cell empty. TooLong for a text
    // longer than a cell holds.
    Refusal text(quint32 row, quint16 col, quint32 string);

    // Writes the workbook to `path`; empty on success, else why not (the
    // file is then left out).
    QString save(const QString &path);

    // The texts a cell can hold at most (in characters).
    static constexpr qsizetype kMaxTextLength = 32767;

private:
    struct Cell
    {
        double value;  // a number, or (text cells) the shared text's index
        quint32 row;
        quint16 col;
        quint16 style; // kTextStyle for a text cell
    };
    static constexpr quint16 kTextStyle = 0xFFFF;
    struct Sheet
    {
        QString name;
        std::vector<Cell> cells;
    };
    class Part;
    void writeSheet(Sheet &sheet, bool first, Part &part) const;
    void writeStrings(Part &part) const;
    std::string stylesXml() const;
    std::string workbookXml() const;

    std::vector<std::string> m_strings;
    std::map<std::string, quint32> m_added; // inline texts already added
    std::vector<Sheet> m_sheets;
    std::vector<int> m_styles{0}; // each style's number format id; 0: General
    std::map<std::pair<std::string, int>, int> m_styleOf;
    std::vector<std::pair<int, std::string>> m_customFormats; // id from 164 on, code
    quint64 m_textCells = 0;
    std::vector<char> m_checked; // per shared text: 0 not yet, 1 fits, 2 too long
};

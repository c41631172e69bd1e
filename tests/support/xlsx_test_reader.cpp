/*
 * Turns an XLSX file back into plain cells, so a test can check what was written.
 * readXlsxForTest() reads the zip parts in order of dependence: shared strings and styles become
 * lookup lists, relationships and the workbook give each sheet's name and part, and the sheets
 * come last because their cells point into those lists by index. Failure is reported as text in
 * XlsxTestBook::error, beside any sheets already read.
 */
#include "xlsx_test_reader.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <zip.h>

namespace {

// Reads one whole zip entry into memory. An absent entry and one that can't be read in full both
// give nullopt, so the caller decides whether the part is optional, like the styles, or required,
// like the workbook.
std::optional<QByteArray> entry(zip_t *z, const QString &name)
{
    const QByteArray n = name.toUtf8();
    zip_stat_t st;
    if (zip_stat(z, n.constData(), 0, &st) != 0)
        return std::nullopt;
    zip_file_t *f = zip_fopen(z, n.constData(), 0);
    if (!f)
        return std::nullopt;
    QByteArray out(qsizetype(st.size), '\0');
    const zip_int64_t got = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    if (got != zip_int64_t(st.size))
        return std::nullopt;
    return out;
}

// "BC12" -> (11, 54)
bool parseRef(const QString &ref, int &row, int &col)
{
    int c = 0, i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        // The letters are digits of a base 26 number without a zero: for BC, 0 * 26 + 2 = 2, then
        // 2 * 26 + 3 = 55, stored as the zero-based column 54.
        c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    // row and col are written only on success; "12" has no column and "BC" no number, so both are
    // refused.
    if (!ok || c == 0)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

// Built-in formats are known by id alone, without a numFmt entry in the styles part. An id outside
// this list gives an empty string, for which isDateFormat() is false.
QString builtinFormat(int id)
{
    switch (id) {
    case 14: return QStringLiteral("mm-dd-yy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("m/d/yy h:mm");
    case 2: return QStringLiteral("0.00");
    case 4: return QStringLiteral("#,##0.00");
    default: return QString();
    }
}

} // namespace

bool XlsxTestCell::isDateFormat() const
{
    QString f = numFormat;
    // Quoted literals and bracketed parts go first, since their letters are not date fields: the d
    // in [Red]0.00 would make a number look like a date. [h]:mm still counts, through the mm that
    // is left.
    f.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]")));
    return f.contains(QRegularExpression(QStringLiteral("[dmyhs]"), QRegularExpression::CaseInsensitiveOption));
}

XlsxTestBook readXlsxForTest(const QString &path)
{
    XlsxTestBook book;
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z) {
        book.error = QStringLiteral("not a zip file");
        return book;
    }
    // Drops the zip handle on every return below, without writing anything back.
    struct Closer { zip_t *z; ~Closer() { zip_discard(z); } } closer{z};

    // Shared strings.
    QStringList shared;
    if (auto sst = entry(z, QStringLiteral("xl/sharedStrings.xml"))) {
        QXmlStreamReader x(*sst);
        QString cur;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                inSi = true;
                cur.clear();
            } else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) {
                // Appended because rich text splits one string into runs: "ab" and "cd" inside one
                // si give "abcd".
                cur += x.readElementText();
            } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                // Empty strings are added too, as cells refer to strings by position.
                shared << cur;
                inSi = false;
            }
        }
    }

    // Styles: number format of each cellXfs entry.
    std::vector<QString> xfFormats;
    if (auto styles = entry(z, QStringLiteral("xl/styles.xml"))) {
        std::map<int, QString> custom;
        QXmlStreamReader x(*styles);
        bool inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("numFmt")) {
                custom[x.attributes().value(QLatin1String("numFmtId")).toInt()] =
                    x.attributes().value(QLatin1String("formatCode")).toString();
            } else if (x.isStartElement() && x.name() == QLatin1String("cellXfs")) {
                // cellStyleXfs holds xf elements as well; counting those would shift the index
                // that a cell's s attribute uses.
                inCellXfs = true;
            } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            } else if (inCellXfs && x.isStartElement() && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                // numFmts precedes cellXfs in a styles part, so the custom formats are already
                // known here; they win over the built-in ids.
                xfFormats.push_back(custom.count(id) ? custom[id] : builtinFormat(id));
            }
        }
    }

    // Workbook order and the part of each sheet.
    std::map<QString, QString> relTargets;
    if (auto rels = entry(z, QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        QXmlStreamReader x(*rels);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship"))
                relTargets[x.attributes().value(QLatin1String("Id")).toString()] =
                    x.attributes().value(QLatin1String("Target")).toString();
        }
    }
    auto wbXml = entry(z, QStringLiteral("xl/workbook.xml"));
    if (!wbXml) {
        book.error = QStringLiteral("no workbook part");
        return book;
    }
    std::vector<std::pair<QString, QString>> sheetParts;
    {
        QXmlStreamReader x(*wbXml);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                QString rid;
                // name() leaves out the namespace prefix, so r:id is found as id, while sheetId
                // stays distinct.
                for (const auto &a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        rid = a.value().toString();
                // A target with a leading slash is a path from the zip root; others are relative
                // to xl/, so worksheets/sheet1.xml becomes xl/worksheets/sheet1.xml.
                QString target = relTargets[rid];
                if (target.startsWith(QLatin1Char('/')))
                    target = target.mid(1);
                else
                    target = QStringLiteral("xl/") + target;
                sheetParts.emplace_back(x.attributes().value(QLatin1String("name")).toString(), target);
            }
        }
    }

    for (const auto &[name, part] : sheetParts) {
        XlsxTestSheet sheet;
        sheet.name = name;
        auto xml = entry(z, part);
        if (!xml) {
            book.error = QStringLiteral("missing part ") + part;
            return book;
        }
        QXmlStreamReader x(*xml);
        int row = 0, col = 0, style = 0;
        QString type, value, inlineText;
        bool inCell = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("c")) {
                // A cell whose reference can't be parsed leaves inCell false, and its content is
                // then passed over. A missing s reads as 0, the first format.
                inCell = parseRef(x.attributes().value(QLatin1String("r")).toString(), row, col);
                type = x.attributes().value(QLatin1String("t")).toString();
                style = x.attributes().value(QLatin1String("s")).toInt();
                value.clear();
                inlineText.clear();
            } else if (inCell && x.isStartElement() && x.name() == QLatin1String("v")) {
                value = x.readElementText();
            } else if (inCell && x.isStartElement() && x.name() == QLatin1String("t")) {
                inlineText += x.readElementText();
            } else if (inCell && x.isEndElement() && x.name() == QLatin1String("c")) {
                XlsxTestCell c;
                if (style >= 0 && size_t(style) < xfFormats.size())
                    c.numFormat = xfFormats[size_t(style)];
                if (type == QLatin1String("s")) {
                    c.kind = XlsxTestCell::Text;
                    c.text = shared.value(value.toInt());
                } else if (type == QLatin1String("inlineStr")) {
                    c.kind = XlsxTestCell::Text;
                    c.text = inlineText;
                } else if (type == QLatin1String("str")) {
                    c.kind = XlsxTestCell::Text;
                    c.text = value;
                } else if (type == QLatin1String("b")) {
                    c.kind = XlsxTestCell::Boolean;
                    c.number = value.toDouble();
                } else if (!value.isEmpty()) {
                    c.kind = XlsxTestCell::Number;
                    c.number = value.toDouble();
                } else {
                    // A cell that carries only a style is left out of the map, so at() returns
                    // null for it.
                    inCell = false;
                    continue;
                }
                sheet.cells[{row, col}] = c;
                inCell = false;
            }
        }
        // atEnd() is also true after a parse error, so only this check tells broken XML from a
        // real end. The half-read sheet is not added.
        if (x.hasError()) {
            book.error = x.errorString();
            return book;
        }
        book.sheets.push_back(std::move(sheet));
    }
    return book;
}

#include "utils/xlsx_reader.h"

#include <QHash>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>
#include <expat.h>
#include <zip.h>

namespace tesmor {

// ---------------------------------------------------------------------------
// Cells

namespace {
constexpr qint64 kMsPerDay = 86'400'000;
constexpr double kMaxSerialDays = 100'000'000.0;

QString realText(double v)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".eEn") == std::string::npos) // "n": inf / nan
        s += ".0";
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}
} // namespace

namespace xlsx {

QDateTime serialToDateTime(double serial)
{
    if (!std::isfinite(serial) || std::fabs(serial) > kMaxSerialDays)
        return {};
    // 1900 date system: serials below 61 count from 31 Dec 1899 because the
    // format keeps a 29 Feb 1900 that never was; later ones from 30 Dec 1899.
    const double fromEpoch = serial < 61 ? serial + 1 - 25569 : serial - 25569;
    const qint64 ms = std::llround(fromEpoch * double(kMsPerDay));
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

int classifyFormatCode(const QString &code)
{
    // Only the first section (positive numbers) decides. Quoted literals,
    // escaped characters, AM/PM markers and bracketed parts ([Red], [$-41A])
    // are skipped; the elapsed-time brackets [h], [mm], [ss] count as time.
    bool y = false, d = false, h = false, s = false, m = false;
    const QString lower = code.toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        if (c == u'"') {
            const qsizetype close = lower.indexOf(u'"', i + 1);
            if (close < 0)
                break;
            i = close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u';') {
            break;
        } else if (c == u'[') {
            const qsizetype close = lower.indexOf(u']', i);
            if (close < 0)
                break;
            const QStringView inner = QStringView(lower).mid(i + 1, close - i - 1);
            if (!inner.isEmpty() && inner.count(inner.at(0)) == inner.size()) {
                h = h || inner.at(0) == u'h';
                s = s || inner.at(0) == u's';
                if (inner.at(0) == u'm')
                    h = true; // [mm] is elapsed minutes
            }
            i = close;
        } else if (QStringView(lower).mid(i).startsWith(u"am/pm")) {
            i += 4;
        } else if (QStringView(lower).mid(i).startsWith(u"a/p")) {
            i += 2;
        } else {
            switch (c.unicode()) {
            case u'y': y = true; break;
            case u'd': d = true; break;
            case u'h': h = true; break;
            case u's': s = true; break;
            case u'm': m = true; break;
            default: break;
            }
        }
    }
    // An 'm' next to hours or seconds means minutes; alone it is the month.
    const bool date = y || d || (m && !h && !s);
    const bool time = h || s;
    if (date && time)
        return 2;
    if (date)
        return 1;
    return time ? 3 : 0;
}

} // namespace xlsx

QDate XlsxCell::date() const
{
    // Same rounding as dateTime(), without building a date-time: this runs
    // for the date cell of every imported row.
    if (!std::isfinite(number) || std::fabs(number) > kMaxSerialDays)
        return {};
    const double fromEpoch = number < 61 ? number + 1 - 25569 : number - 25569;
    const qint64 ms = std::llround(fromEpoch * double(kMsPerDay));
    qint64 days = ms / kMsPerDay;
    if (ms % kMsPerDay < 0)
        --days;
    return QDate(1970, 1, 1).addDays(days);
}
QDateTime XlsxCell::dateTime() const { return xlsx::serialToDateTime(number); }
QTime XlsxCell::time() const { return dateTime().time(); }

QString XlsxCell::toString() const
{
    switch (kind) {
    case XlsxCellKind::Empty:
        return {};
    case XlsxCellKind::Text:
    case XlsxCellKind::Error:
        return text;
    case XlsxCellKind::Integer:
        return QString::number(integer);
    case XlsxCellKind::Real:
        return realText(number);
    case XlsxCellKind::Boolean:
        return boolean ? QStringLiteral("true") : QStringLiteral("false");
    case XlsxCellKind::Date:
    case XlsxCellKind::DateTime: {
        const QDateTime dt = dateTime();
        return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z' : realText(number);
    }
    case XlsxCellKind::Time: {
        const QDateTime dt = dateTime();
        return dt.isValid() ? dt.time().toString(QStringLiteral("HH:mm:ss")) : realText(number);
    }
    }
    return {};
}

XlsxCell XlsxCell::ofText(const QString &t)
{
    XlsxCell c;
    c.kind = XlsxCellKind::Text;
    c.text = t;
    return c;
}

XlsxCell XlsxCell::ofInteger(qint64 v)
{
    XlsxCell c;
    c.kind = XlsxCellKind::Integer;
    c.integer = v;
    return c;
}

XlsxCell XlsxCell::ofReal(double v)
{
    XlsxCell c;
    c.kind = XlsxCellKind::Real;
    c.number = v;
    return c;
}

// ---------------------------------------------------------------------------
// Zip and XML plumbing

namespace {

constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

const char *localName(const char *name)
{
    const char *local = name;
    for (const char *p = name; *p; ++p)
        if (*p == ':')
            local = p + 1;
    return local;
}

bool is(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

const char *attr(const char **atts, const char *name)
{
    for (int i = 0; atts[i]; i += 2)
        if (is(localName(atts[i]), name))
            return atts[i + 1];
    return nullptr;
}

QString mb(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// Excel writes control characters as _xHHHH_.
QString decodeEscapes(const std::string &s)
{
    QString out = QString::fromUtf8(s.data(), qsizetype(s.size()));
    if (!out.contains(QLatin1String("_x")))
        return out;
    QString res;
    res.reserve(out.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i) == u'_' && i + 6 < out.size() + 0 && out.at(i + 1) == u'x' && out.at(i + 6) == u'_') {
            bool ok = false;
            const uint code = QStringView(out).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                res += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        res += out.at(i);
    }
    return res;
}

struct XmlHandler
{
    virtual ~XmlHandler() = default;
    virtual void start(const char *name, const char **atts) = 0;
    virtual void end(const char *name) = 0;
    virtual void chars(const char *, int) {}
    XML_Parser parser = nullptr;
};

void XMLCALL onStart(void *ud, const XML_Char *name, const XML_Char **atts)
{
    static_cast<XmlHandler *>(ud)->start(localName(name), atts);
}
void XMLCALL onEnd(void *ud, const XML_Char *name)
{
    static_cast<XmlHandler *>(ud)->end(localName(name));
}
void XMLCALL onChars(void *ud, const XML_Char *s, int len)
{
    static_cast<XmlHandler *>(ud)->chars(s, len);
}
void XMLCALL onDoctype(void *ud, const XML_Char *, const XML_Char *, const XML_Char *, int)
{
    // The format never declares a DTD; refusing one keeps entity tricks out.
    XML_StopParser(static_cast<XmlHandler *>(ud)->parser, XML_FALSE);
}

QString normalizePath(const QString &base, QString target)
{
    QStringList parts;
    if (target.startsWith(u'/'))
        target.remove(0, 1);
    else if (!base.isEmpty())
        parts = base.split(u'/', Qt::SkipEmptyParts);
    for (const QString &p : target.split(u'/', Qt::SkipEmptyParts)) {
        if (p == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (p != u".") {
            parts << p;
        }
    }
    return parts.join(u'/');
}

QString dirOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

struct Relationship
{
    QString type;
    QString target; // resolved part name
};

struct RelsHandler : XmlHandler
{
    QString base;
    QHash<QString, Relationship> byId;
    void start(const char *name, const char **atts) override
    {
        if (!is(name, "Relationship"))
            return;
        const char *id = attr(atts, "Id");
        const char *type = attr(atts, "Type");
        const char *target = attr(atts, "Target");
        const char *mode = attr(atts, "TargetMode");
        if (!id || !target || (mode && is(mode, "External")))
            return;
        byId.insert(QString::fromUtf8(id),
                    {QString::fromUtf8(type ? type : ""), normalizePath(base, QString::fromUtf8(target))});
    }
    void end(const char *) override {}
    QString targetOfType(const char *suffix) const
    {
        for (const auto &r : byId)
            if (r.type.endsWith(QLatin1String(suffix)))
                return r.target;
        return {};
    }
};

struct SheetEntry
{
    QString name;
    QString relId;
};

struct WorkbookHandler : XmlHandler
{
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    void start(const char *name, const char **atts) override
    {
        if (is(name, "sheet")) {
            const char *n = attr(atts, "name");
            const char *id = attr(atts, "id");
            sheets.push_back({QString::fromUtf8(n ? n : ""), QString::fromUtf8(id ? id : "")});
        } else if (is(name, "workbookPr")) {
            const char *v = attr(atts, "date1904");
            date1904 = v && (is(v, "1") || is(v, "true"));
        }
    }
    void end(const char *) override {}
};

struct StylesHandler : XmlHandler
{
    QHash<int, QString> customFormats;
    std::vector<int> xfFormat; // numFmtId per cellXfs entry
    bool inCellXfs = false;
    void start(const char *name, const char **atts) override
    {
        if (is(name, "numFmt")) {
            const char *id = attr(atts, "numFmtId");
            const char *code = attr(atts, "formatCode");
            if (id && code)
                customFormats.insert(std::atoi(id), QString::fromUtf8(code));
        } else if (is(name, "cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && is(name, "xf")) {
            const char *id = attr(atts, "numFmtId");
            xfFormat.push_back(id ? std::atoi(id) : 0);
        }
    }
    void end(const char *name) override
    {
        if (is(name, "cellXfs"))
            inCellXfs = false;
    }
    // Per style index: 0 plain, 1 date, 2 date-time, 3 time.
    std::vector<quint8> kinds() const
    {
        std::vector<quint8> out;
        out.reserve(xfFormat.size());
        for (int id : xfFormat) {
            int k = 0;
            if (id >= 14 && id <= 17)
                k = 1;
            else if (id >= 18 && id <= 21)
                k = 3;
            else if (id == 22)
                k = 2;
            else if (id >= 45 && id <= 47)
                k = 3;
            else if (auto it = customFormats.constFind(id); it != customFormats.constEnd())
                k = xlsx::classifyFormatCode(*it);
            out.push_back(quint8(k));
        }
        return out;
    }
};

struct SharedStringsHandler : XmlHandler
{
    std::vector<QString> strings;
    std::string buf;
    int depthSi = 0;
    bool inT = false;
    bool inPhonetic = false;
    void start(const char *name, const char **atts) override
    {
        if (is(name, "si")) {
            depthSi = 1;
            buf.clear();
        } else if (is(name, "t")) {
            inT = depthSi > 0 && !inPhonetic;
        } else if (is(name, "rPh")) {
            inPhonetic = true;
        } else if (is(name, "sst") && strings.empty()) {
            if (const char *n = attr(atts, "uniqueCount"))
                strings.reserve(size_t(std::clamp(std::atol(n), 0L, 1'000'000L)));
        }
    }
    void end(const char *name) override
    {
        if (is(name, "t")) {
            inT = false;
        } else if (is(name, "rPh")) {
            inPhonetic = false;
        } else if (is(name, "si")) {
            depthSi = 0;
            strings.push_back(decodeEscapes(buf));
        }
    }
    void chars(const char *s, int len) override
    {
        if (inT)
            buf.append(s, size_t(len));
    }
};

} // namespace

// ---------------------------------------------------------------------------

struct XlsxReader::Impl
{
    QByteArray bytes;
    XlsxLimits limits;
    zip_t *zip = nullptr;
    qint64 inflatedTotal = 0;
    QStringList sheetNames;
    QStringList sheetParts;
    std::vector<QString> shared;
    std::vector<quint8> styleKinds;
    bool date1904 = false;

    ~Impl()
    {
        if (zip)
            zip_discard(zip);
    }

    zip_int64_t locate(const QString &part) const
    {
        const QByteArray n = part.toUtf8();
        zip_int64_t idx = zip_name_locate(zip, n.constData(), 0);
        if (idx < 0)
            idx = zip_name_locate(zip, n.constData(), ZIP_FL_NOCASE);
        return idx;
    }

    // Streams one part through expat. Returns false when the part is absent.
    bool parsePart(const QString &part, XmlHandler &h, qint64 partLimit, bool required)
    {
        const zip_int64_t idx = locate(part);
        if (idx < 0) {
            if (required)
                throw XlsxError(QStringLiteral("Datoteka nije ispravna XLSX radna knjiga: nedostaje dio %1.").arg(part));
            return false;
        }
        zip_file_t *f = zip_fopen_index(zip, zip_uint64_t(idx), 0);
        if (!f)
            throw XlsxError(QStringLiteral("Datoteka nije ispravna XLSX radna knjiga: dio %1 se ne može otvoriti (%2).")
                                .arg(part, QString::fromUtf8(zip_strerror(zip))));
        XML_Parser p = XML_ParserCreate(nullptr);
        h.parser = p;
        XML_SetUserData(p, &h);
        XML_SetElementHandler(p, onStart, onEnd);
        XML_SetCharacterDataHandler(p, onChars);
        XML_SetStartDoctypeDeclHandler(p, onDoctype);
        struct Cleanup
        {
            zip_file_t *f;
            XML_Parser p;
            ~Cleanup()
            {
                zip_fclose(f);
                XML_ParserFree(p);
            }
        } cleanup{f, p};

        static constexpr zip_int64_t kChunk = 256 * 1024;
        qint64 partBytes = 0;
        for (;;) {
            void *buf = XML_GetBuffer(p, int(kChunk));
            if (!buf)
                throw XlsxError(QStringLiteral("Nema dovoljno memorije za čitanje XLSX datoteke."));
            const zip_int64_t n = zip_fread(f, buf, zip_uint64_t(kChunk));
            if (n < 0)
                throw XlsxError(QStringLiteral("XLSX datoteka je oštećena: dio %1 se ne može raspakirati (%2).")
                                    .arg(part, QString::fromUtf8(zip_file_strerror(f))));
            partBytes += n;
            inflatedTotal += n;
            if (partBytes > partLimit || inflatedTotal > limits.maxTotalBytes)
                throw XlsxError(QStringLiteral("XLSX datoteka je prevelika nakon raspakiranja (dio %1 premašuje %2 MB).")
                                    .arg(part, mb(std::min(partLimit, limits.maxTotalBytes))));
            const XML_Status st = XML_ParseBuffer(p, int(n), n == 0);
            if (st == XML_STATUS_ERROR) {
                if (XML_GetErrorCode(p) == XML_ERROR_ABORTED && stopRequested) {
                    stopRequested = false;
                    if (stopException)
                        std::rethrow_exception(std::exchange(stopException, nullptr));
                    if (!stopError.isEmpty()) {
                        const QString e = stopError;
                        stopError.clear();
                        throw XlsxError(e);
                    }
                    return true; // the row handler asked to stop
                }
                throw XlsxError(QStringLiteral("XLSX datoteka je oštećena: neispravan XML u dijelu %1 (%2, redak %3).")
                                    .arg(part, QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(p))))
                                    .arg(XML_GetCurrentLineNumber(p)));
            }
            if (n == 0)
                break;
        }
        return true;
    }

    bool stopRequested = false;
    QString stopError;
    std::exception_ptr stopException;

    void open()
    {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t *src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &err);
        if (src)
            zip = zip_open_from_source(src, ZIP_RDONLY, &err);
        if (!zip) {
            if (src)
                zip_source_free(src);
            const QString why = QString::fromUtf8(zip_error_strerror(&err));
            zip_error_fini(&err);
            throw XlsxError(QStringLiteral("Datoteka nije ispravna XLSX radna knjiga (%1).").arg(why));
        }
        zip_error_fini(&err);

        RelsHandler root;
        QString workbookPart = QStringLiteral("xl/workbook.xml");
        if (parsePart(QStringLiteral("_rels/.rels"), root, limits.maxPartBytes, false)) {
            const QString t = root.targetOfType("/officeDocument");
            if (!t.isEmpty())
                workbookPart = t;
        }
        WorkbookHandler wb;
        parsePart(workbookPart, wb, limits.maxPartBytes, true);
        date1904 = wb.date1904;

        RelsHandler rels;
        rels.base = dirOf(workbookPart);
        const QString relsPart = (rels.base.isEmpty() ? QString() : rels.base + u'/') + QStringLiteral("_rels/")
                               + workbookPart.mid(workbookPart.lastIndexOf(u'/') + 1) + QStringLiteral(".rels");
        parsePart(relsPart, rels, limits.maxPartBytes, false);

        int n = 0;
        for (const SheetEntry &s : wb.sheets) {
            ++n;
            QString part;
            if (auto it = rels.byId.constFind(s.relId); it != rels.byId.constEnd())
                part = it->target;
            if (part.isEmpty())
                part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(n);
            sheetNames << s.name;
            sheetParts << part;
        }

        QString sstPart = rels.targetOfType("/sharedStrings");
        if (sstPart.isEmpty())
            sstPart = QStringLiteral("xl/sharedStrings.xml");
        SharedStringsHandler sst;
        parsePart(sstPart, sst, limits.maxSharedStringsBytes, false);
        shared = std::move(sst.strings);

        QString stylesPart = rels.targetOfType("/styles");
        if (stylesPart.isEmpty())
            stylesPart = QStringLiteral("xl/styles.xml");
        StylesHandler styles;
        parsePart(stylesPart, styles, limits.maxPartBytes, false);
        styleKinds = styles.kinds();
    }
};

namespace {

// Reads one worksheet's sheetData and hands out rows.
struct SheetHandler : XmlHandler
{
    XlsxReader::Impl *impl = nullptr;
    const XlsxReader::RowHandler *onRow = nullptr;
    qint64 maxCells = 0;
    qint64 cellCount = 0;

    XlsxRow row;
    int nextRowIndex = 0;
    bool inRow = false;
    bool stopped = false;

    // the cell being read
    int col = 0;
    int nextCol = 0;
    int style = 0;
    char type = 'n'; // s shared, i inline, S formula text, b, e, d, n number
    bool hasValue = false;
    bool hasFormula = false;
    bool inV = false;
    bool inIs = false;
    bool inT = false;
    bool inPhonetic = false;
    std::string buf;

    void fail(const QString &msg)
    {
        impl->stopRequested = true;
        impl->stopError = msg;
        stopped = true;
        XML_StopParser(parser, XML_FALSE);
    }

    bool deliver(const XlsxRow &r)
    {
        bool more = false;
        try {
            more = (*onRow)(r);
        } catch (...) {
            // Never unwind through the C parser: stop it and rethrow once
            // it has returned.
            impl->stopException = std::current_exception();
        }
        if (!more) {
            impl->stopRequested = true;
            stopped = true;
            XML_StopParser(parser, XML_FALSE);
            return false;
        }
        return true;
    }

    // Element names are dispatched on their first letter: this runs for
    // every cell of the sheet.
    static bool one(const char *n, char c) { return n[0] == c && n[1] == 0; }

    void start(const char *name, const char **atts) override
    {
        if (stopped)
            return;
        if (one(name, 'c')) {
            // one pass over the attributes: r, s and t
            const char *r = nullptr, *st = nullptr, *t = nullptr;
            for (int i = 0; atts[i]; i += 2) {
                const char *a = atts[i];
                if (a[1] == 0) {
                    if (a[0] == 'r')
                        r = atts[i + 1];
                    else if (a[0] == 's')
                        st = atts[i + 1];
                    else if (a[0] == 't')
                        t = atts[i + 1];
                }
            }
            col = nextCol;
            if (r) {
                int c = 0;
                const char *p = r;
                for (; *p >= 'A' && *p <= 'Z' && c <= kMaxColumns; ++p)
                    c = c * 26 + (*p - 'A' + 1);
                if (p != r && c <= kMaxColumns)
                    col = c - 1;
                else if (p != r)
                    return fail(QStringLiteral("XLSX datoteka je oštećena: neispravna adresa ćelije %1.").arg(QString::fromUtf8(r)));
            }
            if (col >= kMaxColumns)
                return fail(QStringLiteral("XLSX datoteka je oštećena: previše stupaca u retku %1.").arg(row.index + 1));
            nextCol = col + 1;
            style = st ? std::atoi(st) : 0;
            type = !t                    ? 'n'
                 : is(t, "s")            ? 's'
                 : is(t, "inlineStr")    ? 'i'
                 : is(t, "str")          ? 'S'
                 : t[0] && !t[1]         ? t[0]
                                         : 'n';
            hasValue = hasFormula = false;
            buf.clear();
        } else if (one(name, 'v')) {
            inV = true;
            buf.clear();
        } else if (name[0] == 'i' && is(name, "is")) {
            inIs = true;
            buf.clear();
        } else if (one(name, 't')) {
            inT = inIs && !inPhonetic;
        } else if (one(name, 'f')) {
            hasFormula = true;
        } else if (name[0] == 'r' && is(name, "rPh")) {
            inPhonetic = true;
        } else if (name[0] == 'd' && is(name, "dimension")) {
            // "A1:L200001": the last row number
            if (const char *ref = attr(atts, "ref")) {
                const char *p = ref + std::strlen(ref);
                while (p > ref && p[-1] >= '0' && p[-1] <= '9')
                    --p;
                row.declaredRows = std::clamp(std::atoi(p), 0, kMaxRows);
            }
        } else if (name[0] == 'r' && is(name, "row")) {
            int r = nextRowIndex;
            if (const char *ra = attr(atts, "r")) {
                const long v = std::atol(ra);
                if (v < 1 || v > kMaxRows)
                    return fail(QStringLiteral("XLSX datoteka je oštećena: neispravan broj retka %1.").arg(QString::fromUtf8(ra)));
                r = std::max(int(v - 1), nextRowIndex); // rows never go backwards
            }
            // Rows the file leaves out are handed out as empty rows.
            row.cells.clear();
            while (nextRowIndex < r) {
                row.index = nextRowIndex++;
                if (!deliver(row))
                    return;
            }
            row.index = r;
            nextRowIndex = r + 1;
            nextCol = 0;
            inRow = true;
        }
    }

    void chars(const char *s, int len) override
    {
        if (inV || inT)
            buf.append(s, size_t(len));
    }

    void end(const char *name) override
    {
        if (stopped)
            return;
        if (one(name, 'v')) {
            inV = false;
            hasValue = true;
        } else if (one(name, 'c')) {
            finishCell();
        } else if (one(name, 't')) {
            inT = false;
        } else if (name[0] == 'r' && is(name, "row")) {
            inRow = false;
            deliver(row);
        } else if (name[0] == 'r' && is(name, "rPh")) {
            inPhonetic = false;
        } else if (name[0] == 'i' && is(name, "is")) {
            inIs = false;
            hasValue = true;
        }
    }

    void finishCell()
    {
        XlsxCell cell;
        cell.formula = hasFormula;
        if (hasValue) {
            if (type == 's') {
                const char *b = buf.data();
                unsigned long idx = 0;
                auto [p, ec] = std::from_chars(b, b + buf.size(), idx);
                if (ec == std::errc() && idx < impl->shared.size()) {
                    cell.kind = XlsxCellKind::Text;
                    cell.text = impl->shared[idx];
                }
            } else if (type == 'i' || type == 'S') {
                cell.kind = XlsxCellKind::Text;
                cell.text = decodeEscapes(buf);
            } else if (type == 'b') {
                cell.kind = XlsxCellKind::Boolean;
                cell.boolean = buf == "1" || buf == "true";
            } else if (type == 'e') {
                cell.kind = XlsxCellKind::Error;
                cell.text = QString::fromUtf8(buf.data(), qsizetype(buf.size()));
            } else if (type == 'd') {
                readIsoDate(cell);
            } else {
                readNumber(cell);
            }
        }
        const size_t width = size_t(col) + 1;
        if (cell.kind == XlsxCellKind::Empty && width > row.cells.size())
            return; // a styled blank past the row's end adds nothing
        if (width > row.cells.size()) {
            cellCount += qint64(width - row.cells.size());
            if (cellCount > maxCells)
                return fail(QStringLiteral("XLSX datoteka ima previše ćelija (više od %1).").arg(maxCells));
            row.cells.resize(width);
        }
        row.cells[size_t(col)] = std::move(cell);
    }

    void readNumber(XlsxCell &cell)
    {
        const char *b = buf.data();
        const char *e = b + buf.size();
        while (b < e && (*b == ' ' || *b == '\t' || *b == '\n' || *b == '\r'))
            ++b;
        while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\n' || e[-1] == '\r'))
            --e;
        if (b == e)
            return;
        const quint8 dateKind = style >= 0 && size_t(style) < impl->styleKinds.size() ? impl->styleKinds[size_t(style)] : 0;
        const char *digits = (*b == '-' || *b == '+') ? b + 1 : b;
        bool integral = digits < e;
        for (const char *p = digits; p < e && integral; ++p)
            integral = *p >= '0' && *p <= '9';
        if (integral && dateKind == 0) {
            qint64 v = 0;
            auto [p, ec] = std::from_chars(*b == '+' ? b + 1 : b, e, v);
            if (ec == std::errc() && p == e) {
                cell.kind = XlsxCellKind::Integer;
                cell.integer = v;
                return;
            }
        }
        double d = 0;
        auto [p, ec] = std::from_chars(*b == '+' ? b + 1 : b, e, d);
        if (ec != std::errc() || p != e || !std::isfinite(d)) {
            // Not a number the format allows: keep what was written.
            cell.kind = XlsxCellKind::Text;
            cell.text = QString::fromUtf8(b, qsizetype(e - b));
            return;
        }
        cell.number = d;
        switch (dateKind) {
        case 1: cell.kind = XlsxCellKind::Date; break;
        case 2: cell.kind = XlsxCellKind::DateTime; break;
        case 3: cell.kind = XlsxCellKind::Time; break;
        default: cell.kind = XlsxCellKind::Real; return;
        }
        if (impl->date1904)
            cell.number += 1462;
    }

    void readIsoDate(XlsxCell &cell)
    {
        const QString t = QString::fromUtf8(buf.data(), qsizetype(buf.size())).trimmed();
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(t, Qt::ISODate);
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0), Qt::UTC);
        }
        if (!dt.isValid()) {
            cell.kind = XlsxCellKind::Text;
            cell.text = t;
            return;
        }
        dt.setTimeSpec(Qt::UTC);
        const double days = double(dt.toMSecsSinceEpoch()) / double(kMsPerDay);
        cell.number = days + 25569;
        if (cell.number < 61)
            cell.number -= 1;
        cell.kind = t.contains(u'T') ? XlsxCellKind::DateTime : XlsxCellKind::Date;
    }
};

} // namespace

XlsxReader::XlsxReader(const QByteArray &bytes, const XlsxLimits &limits) : d(std::make_unique<Impl>())
{
    d->bytes = bytes;
    d->limits = limits;
    d->open();
}

XlsxReader::~XlsxReader() = default;

const QStringList &XlsxReader::sheetNames() const { return d->sheetNames; }

void XlsxReader::readSheet(int index, const RowHandler &onRow)
{
    if (index < 0 || index >= d->sheetParts.size())
        throw XlsxError(QStringLiteral("Radna knjiga nema list broj %1.").arg(index + 1));
    SheetHandler h;
    h.impl = d.get();
    h.onRow = &onRow;
    h.maxCells = d->limits.maxCells;
    d->stopRequested = false;
    d->stopError.clear();
    d->stopException = nullptr;
    d->parsePart(d->sheetParts.at(index), h, d->limits.maxPartBytes, true);
}

void XlsxReader::readSheet(const QString &name, const RowHandler &onRow)
{
    const int i = indexOf(name);
    if (i < 0)
        throw XlsxError(QStringLiteral("Radna knjiga nema list \"%1\".").arg(name));
    readSheet(i, onRow);
}

std::vector<XlsxRow> XlsxReader::rows(int index)
{
    std::vector<XlsxRow> out;
    readSheet(index, [&](const XlsxRow &r) {
        out.push_back(r);
        return true;
    });
    return out;
}

} // namespace tesmor

#include "utils/xlsx_reader.h"
#include "utils/text_utils.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <expat.h>
#include <zip.h>

namespace tesmor {

// ---------------------------------------------------------------------------
// Cells

namespace {

// The archive library's reason in Croatian: its own texts are English.
QString zipReason(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP: return QStringLiteral("datoteka nije ZIP arhiva; možda je CSV ili stari XLS spremljen kao .xlsx");
    case ZIP_ER_INCONS: return QStringLiteral("arhiva je nedosljedna ili oštećena");
    case ZIP_ER_CRC: return QStringLiteral("provjera sadržaja nije prošla");
    case ZIP_ER_EOF: return QStringLiteral("datoteka je prekinuta");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("način sažimanja nije podržan");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("datoteka je zaštićena lozinkom");
    case ZIP_ER_MEMORY: return QStringLiteral("nema dovoljno memorije");
    case ZIP_ER_ZLIB: return QStringLiteral("sažeti podaci su oštećeni");
    default: break;
    }
    return QStringLiteral("arhiva se ne može pročitati");
}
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
    if (s.find("_x") == std::string::npos)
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

// One part inflated on a thread of its own, a few chunks ahead of its
// reader: the sheet scanner works while zlib inflates the next chunks, so a
// large sheet takes about the longer of the two instead of their sum.
// libzip's archive is not thread-safe: from construction until next() has
// handed out the last chunk (or a failed read), nothing else may use the
// archive; the destructor stops the thread and waits for it.
class InflateAhead
{
public:
    // Room before each chunk's bytes: the reader copies there what it has
    // left of the previous chunk, so that markup cut by the chunk's start
    // lies in one piece without copying the chunk.
    static constexpr size_t kHeadroom = 64 * 1024;
    struct Chunk
    {
        char *data = nullptr;  // kHeadroom writable bytes lie before it
        zip_int64_t size = 0;  // 0 at the end, negative when the read failed
        int slot = -1;
    };

    InflateAhead(zip_file_t *file, size_t chunkSize, int buffers)
        : m_file(file), m_chunkSize(chunkSize), m_ring(size_t(buffers))
    {
        for (int i = 0; i < buffers; ++i) {
            m_buffers.emplace_back(new char[kHeadroom + chunkSize]); // left uninitialised: inflated into
            m_free.push_back(i);
        }
        try {
            m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
        } catch (const std::system_error &) {
            m_inline = true; // no thread to spare: inflate on the reader's thread
        }
    }
    InflateAhead(const InflateAhead &) = delete;
    InflateAhead &operator=(const InflateAhead &) = delete;

    // The next chunk in order. Once it is the last one, the thread is gone
    // and the archive is the caller's again.
    Chunk next()
    {
        if (m_ended)
            return {nullptr, m_endSize, -1};
        Chunk c;
        if (m_inline) {
            const int slot = m_free.back();
            m_free.pop_back();
            c = {buffer(slot), zip_fread(m_file, buffer(slot), zip_uint64_t(m_chunkSize)), slot};
        } else {
            std::unique_lock lock(m_lock);
            m_cv.wait(lock, [&] { return m_count > 0; });
            c = m_ring[m_head];
            m_head = (m_head + 1) % m_ring.size();
            --m_count;
        }
        if (c.size <= 0) {
            m_ended = true;
            m_endSize = c.size;
            if (m_thread.joinable())
                m_thread.join(); // it stops after the last chunk
        }
        return c;
    }

    // Gives a chunk's buffer back for inflating into.
    void release(const Chunk &c)
    {
        if (c.slot < 0)
            return;
        {
            const std::lock_guard lock(m_lock);
            m_free.push_back(c.slot);
        }
        m_cv.notify_all();
    }

private:
    char *buffer(int slot) { return m_buffers[size_t(slot)].get() + kHeadroom; }

    void run(std::stop_token stop)
    {
        for (;;) {
            int slot;
            {
                std::unique_lock lock(m_lock);
                if (!m_cv.wait(lock, stop, [&] { return !m_free.empty(); }))
                    return;
                slot = m_free.back();
                m_free.pop_back();
            }
            const zip_int64_t n = zip_fread(m_file, buffer(slot), zip_uint64_t(m_chunkSize));
            {
                const std::lock_guard lock(m_lock);
                m_ring[(m_head + m_count) % m_ring.size()] = {buffer(slot), n, slot};
                ++m_count;
            }
            m_cv.notify_all();
            if (n <= 0)
                return;
        }
    }

    zip_file_t *m_file;
    size_t m_chunkSize;
    std::vector<std::unique_ptr<char[]>> m_buffers;
    std::mutex m_lock;
    std::condition_variable_any m_cv;
    std::vector<int> m_free;   // buffers to inflate into (never more than at the start: no allocation)
    std::vector<Chunk> m_ring; // inflated chunks in order
    size_t m_head = 0;
    size_t m_count = 0;
    bool m_inline = false;
    bool m_ended = false;
    zip_int64_t m_endSize = 0;
    // Last: stopped and joined before the buffers go.
    std::jthread m_thread;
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

    // One part's inflated bytes, read in chunks with the limits counted.
    struct PartStream
    {
        Impl &impl;
        QString part;
        qint64 partLimit;
        zip_file_t *f = nullptr;
        qint64 partBytes = 0;
        ~PartStream()
        {
            if (f)
                zip_fclose(f);
        }
        // Opens the part; false when it is absent and not required.
        bool open(bool required)
        {
            const zip_int64_t idx = impl.locate(part);
            if (idx < 0) {
                if (required)
                    throw XlsxError(QStringLiteral("Datoteka nije ispravna XLSX radna knjiga: nedostaje dio %1.").arg(part));
                return false;
            }
            f = zip_fopen_index(impl.zip, zip_uint64_t(idx), 0);
            if (!f)
                throw XlsxError(QStringLiteral("Datoteka nije ispravna XLSX radna knjiga: dio %1 se ne može otvoriti (%2).")
                                    .arg(part, zipReason(zip_error_code_zip(zip_get_error(impl.zip)))));
            return true;
        }
        // Up to `cap` bytes into `buf`; 0 at the end.
        zip_int64_t read(void *buf, zip_int64_t cap) { return counted(zip_fread(f, buf, zip_uint64_t(cap))); }
        // Counts `n` bytes just inflated against the limits; a negative `n`
        // is a failed read. Throws on the reading thread, never on the
        // inflating one: only the reader may build the error.
        zip_int64_t counted(zip_int64_t n)
        {
            if (n < 0)
                throw XlsxError(QStringLiteral("XLSX datoteka je oštećena: dio %1 se ne može raspakirati (%2).")
                                    .arg(part, zipReason(zip_error_code_zip(zip_file_get_error(f)))));
            partBytes += n;
            impl.inflatedTotal += n;
            if (partBytes > partLimit || impl.inflatedTotal > impl.limits.maxTotalBytes)
                throw XlsxError(QStringLiteral("XLSX datoteka je prevelika nakon raspakiranja (dio %1 premašuje %2 MB).")
                                    .arg(part, mb(std::min(partLimit, impl.limits.maxTotalBytes))));
            return n;
        }
    };
    static constexpr zip_int64_t kChunk = 256 * 1024;

    static XML_Parser newParser(XmlHandler &h)
    {
        XML_Parser p = XML_ParserCreate(nullptr);
        if (!p)
            throw XlsxError(QStringLiteral("Nema dovoljno memorije za čitanje XLSX datoteke."));
        h.parser = p;
        XML_SetUserData(p, &h);
        XML_SetElementHandler(p, onStart, onEnd);
        XML_SetCharacterDataHandler(p, onChars);
        XML_SetStartDoctypeDeclHandler(p, onDoctype);
        return p;
    }

    // After expat failed: the handler's stop (its error, its exception or
    // its wish to stop: true) or the XML error (thrown).
    bool afterParseError(const QString &part, XML_Parser p)
    {
        if (XML_GetErrorCode(p) == XML_ERROR_ABORTED && stopRequested)
            return afterStop();
        throw XlsxError(QStringLiteral("XLSX datoteka je oštećena: neispravan XML u dijelu %1 (%2, redak %3).")
                            .arg(part, QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(p))))
                            .arg(XML_GetCurrentLineNumber(p)));
    }
    bool afterStop()
    {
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

    // Streams one part through expat. Returns false when the part is absent.
    bool parsePart(const QString &part, XmlHandler &h, qint64 partLimit, bool required)
    {
        PartStream in{*this, part, partLimit};
        if (!in.open(required))
            return false;
        XML_Parser p = newParser(h);
        struct Cleanup
        {
            XML_Parser p;
            ~Cleanup() { XML_ParserFree(p); }
        } cleanup{p};
        for (;;) {
            void *buf = XML_GetBuffer(p, int(kChunk));
            if (!buf)
                throw XlsxError(QStringLiteral("Nema dovoljno memorije za čitanje XLSX datoteke."));
            const zip_int64_t n = in.read(buf, kChunk);
            const XML_Status st = XML_ParseBuffer(p, int(n), n == 0);
            if (st == XML_STATUS_ERROR)
                return afterParseError(part, p);
            if (n == 0)
                break;
        }
        return true;
    }

    // Reads a worksheet with the sheet scanner where it can (below); the
    // rest through expat. Defined after the sheet handler.
    void readSheetPart(const QString &part, const RowHandler &onRow);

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
            const QString why = zipReason(zip_error_code_zip(&err));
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
    // Rows below this index were handed out already (by the sheet scanner
    // before it gave the part back to expat): they are read, not handed out.
    int skipBelow = 0;
    int delivered = 0; // rows handed out so far (the next row's index)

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
        if (parser)
            XML_StopParser(parser, XML_FALSE);
    }

    bool deliver(const XlsxRow &r)
    {
        if (r.index < skipBelow)
            return true;
        delivered = r.index + 1;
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
            if (parser)
                XML_StopParser(parser, XML_FALSE);
            return false;
        }
        return true;
    }

    // A cell's style index: a few plain digits read here, anything else
    // as atoi reads it.
    static int styleIndex(const char *st)
    {
        int v = 0;
        const char *p = st;
        for (; *p >= '0' && *p <= '9' && p - st < 9; ++p)
            v = v * 10 + (*p - '0');
        return !*p && p != st ? v : std::atoi(st);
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
            startCell(r, st, t);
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
            startRow(attr(atts, "r"));
        }
    }

    // A <c> with its r, s and t attributes (null when absent).
    void startCell(const char *r, const char *st, const char *t)
    {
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
        style = st ? styleIndex(st) : 0;
        type = !t || !t[0]                                                  ? 'n'
             : !t[1]                                                        ? t[0] // s, n, b, e, d
             : t[0] == 'i' && std::strcmp(t + 1, "nlineStr") == 0          ? 'i'
             : t[0] == 's' && t[1] == 't' && t[2] == 'r' && t[3] == 0      ? 'S'
                                                                            : 'n';
        hasValue = hasFormula = false;
        buf.clear();
    }

    // A <row> with its r attribute (null when absent).
    void startRow(const char *ra)
    {
        int r = nextRowIndex;
        if (ra) {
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
        if (size_t(col) == row.cells.size()) {
            // The next cell of the row, as sheets almost always go: read in
            // place rather than into a copy that is then moved there.
            XlsxCell &cell = row.cells.emplace_back();
            readValue(cell);
            // A styled blank past the row's end adds nothing; a formula
            // without its worked-out value stays, so a reader can say so.
            if (cell.kind == XlsxCellKind::Empty && !cell.formula) {
                row.cells.pop_back();
                return;
            }
            if (++cellCount > maxCells) {
                row.cells.pop_back();
                return fail(QStringLiteral("XLSX datoteka ima previše ćelija (više od %1).").arg(maxCells));
            }
            return;
        }
        XlsxCell cell;
        readValue(cell);
        const size_t width = size_t(col) + 1;
        if (cell.kind == XlsxCellKind::Empty && !cell.formula && width > row.cells.size())
            return; // a styled blank past the row's end adds nothing
        if (width > row.cells.size()) {
            cellCount += qint64(width - row.cells.size());
            if (cellCount > maxCells)
                return fail(QStringLiteral("XLSX datoteka ima previše ćelija (više od %1).").arg(maxCells));
            row.cells.resize(width);
        }
        row.cells[size_t(col)] = std::move(cell);
    }

    // The cell's value by its type, into a cell that is still empty.
    void readValue(XlsxCell &cell)
    {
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
        if (plainDecimal(*b == '+' ? b + 1 : b, e, d)) {
            storeNumber(cell, d, dateKind);
            return;
        }
        auto [p, ec] = std::from_chars(*b == '+' ? b + 1 : b, e, d);
        if (ec != std::errc() || p != e || !std::isfinite(d)) {
            // Not a number the format allows: keep what was written.
            cell.kind = XlsxCellKind::Text;
            cell.text = QString::fromUtf8(b, qsizetype(e - b));
            return;
        }
        storeNumber(cell, d, dateKind);
    }

    void storeNumber(XlsxCell &cell, double d, quint8 dateKind) const
    {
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

    // A plain decimal ("0.594", "-12.5", "45292") whose digits make an
    // integer below 2^53 over a power of ten up to 10^22: both are exact
    // doubles, so one division gives the correctly rounded value, the one
    // from_chars gives, at a fraction of its cost. False for anything else
    // (an exponent, more digits), which from_chars then reads.
    static bool plainDecimal(const char *b, const char *e, double &out)
    {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const bool negative = b < e && *b == '-';
        std::uint64_t m = 0;
        int digits = 0;
        int fraction = -1; // digits after the point; -1 before it
        for (const char *p = negative ? b + 1 : b; p < e; ++p) {
            if (*p >= '0' && *p <= '9') {
                if (++digits > 19)
                    return false;
                m = m * 10 + std::uint64_t(*p - '0');
                if (fraction >= 0)
                    ++fraction;
            } else if (*p == '.' && fraction < 0) {
                fraction = 0;
            } else {
                return false;
            }
        }
        if (digits == 0 || m > (std::uint64_t(1) << 53) || fraction > 22)
            return false;
        const double v = double(m) / kPow10[std::max(fraction, 0)];
        out = negative ? -v : v;
        return true;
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

// A worksheet's <sheetData> read without the general XML parser: rows of
// cells holding values, formulas and plain inline strings, which is what
// spreadsheet programs write. It makes the handler's calls that expat would
// make, character and entity references and line ends read as XML reads
// them. Anything else (another element, a namespace prefix, a comment, an
// entity other than the five predefined ones, a reference to a character XML
// refuses, a byte that is not well-formed UTF-8, broken markup) makes it give
// up: the caller then reads the part through expat, which also reports every
// error with its line.
class SheetScanner
{
public:
    enum class Result { NeedMore, Done, GiveUp, Stopped };
    explicit SheetScanner(SheetHandler &h) : m_h(h) {}

    // Scans from `b` on; `consumed` is how far whole markup went. Done
    // when it stands at </sheetData>.
    Result scan(const char *b, const char *e, size_t &consumed)
    {
        const char *p = b;
        for (;;) {
            consumed = size_t(p - b);
            if (m_depth > 0 && holdsText(m_stack[m_depth - 1])) {
                const Result r = text(p, e);
                if (r != Result::Done)
                    return r;
                consumed = size_t(p - b); // handed out: never again
            } else {
                while (p < e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
                    ++p;
                consumed = size_t(p - b);
                if (p == e)
                    return Result::NeedMore;
                if (*p != '<')
                    return Result::GiveUp;
            }
            // at '<'
            if (e - p < 2)
                return Result::NeedMore;
            const Result r = p[1] == '/' ? endTag(p, e) : startTag(p, e);
            if (r != Result::Done)
                return r;
            if (m_atEnd)
                return consumed = size_t(p - b), Result::Done;
        }
    }

private:
    enum Element : quint8 { Row, Cell, Value, Formula, Inline, InlineText };
    static bool holdsText(Element el) { return el == Value || el == Formula || el == InlineText; }
    static const char *nameOf(Element el)
    {
        static const char *const names[] = {"row", "c", "v", "f", "is", "t"};
        return names[el];
    }
    static size_t nameLength(Element el)
    {
        static constexpr unsigned char lengths[] = {3, 1, 1, 1, 2, 1};
        return lengths[el];
    }
    // Element names are a few letters: a library call per tag costs more
    // than the comparison.
    static bool sameChars(const char *a, const char *b, size_t len)
    {
        for (size_t i = 0; i < len; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // Byte classes, one lookup per byte of markup.
    enum : quint8 { kNameChar = 1, kPlainValue = 2, kPlainText = 4 };
    static constexpr std::array<quint8, 256> kClasses = [] {
        std::array<quint8, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                           || c == ':' || c == '.' || c == '-';
            // what an attribute value may hold without expat: not normalised,
            // escaped or outside ASCII (the quotes end it)
            const bool plain = c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != '"' && c != '\'';
            // what character data may hold without a second look
            const bool text = (c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != ']') || c == '\t' || c == '\n';
            t[size_t(c)] = quint8((name ? kNameChar : 0) | (plain ? kPlainValue : 0) | (text ? kPlainText : 0));
        }
        return t;
    }();
    static bool isNameChar(char c) { return kClasses[static_cast<unsigned char>(c)] & kNameChar; }
    static constexpr ptrdiff_t kMaxText = 1 << 20;
    static constexpr ptrdiff_t kMaxTag = 4096;

    // Character data up to the next '<': checked whole first, then handed
    // out, so that a piece cut by the end of the buffer is read again.
    Result text(const char *&p, const char *e)
    {
        const char *q = p;
        bool special = false; // a reference or a CR: handed out piece by piece
        for (;;) {
            while (q < e && (kClasses[static_cast<unsigned char>(*q)] & kPlainText))
                ++q;
            if (q - p > kMaxText)
                return Result::GiveUp;
            if (q >= e)
                return Result::NeedMore;
            const auto c = static_cast<unsigned char>(*q);
            if (c == '<')
                break;
            if (c == '\r') {
                special = true;
                ++q;
            } else if (c < 0x20) {
                return Result::GiveUp; // a control character
            } else if (c == '&') {
                Reference ref;
                const int len = reference(q, e, ref);
                if (len < 0)
                    return Result::NeedMore;
                if (len == 0)
                    return Result::GiveUp;
                special = true;
                q += len;
            } else if (c == ']') {
                if (e - q < 3)
                    return Result::NeedMore;
                if (q[1] == ']' && q[2] == '>')
                    return Result::GiveUp;
                ++q;
            } else {
                const int len = utf8Length(q, e);
                if (len < 0)
                    return Result::NeedMore;
                if (len == 0)
                    return Result::GiveUp;
                q += len;
            }
        }
        if (!special) {
            if (q > p)
                m_h.chars(p, int(q - p));
            p = q;
            return Result::Done;
        }
        // Hand it out between the references and line ends: a reference
        // stands for its character, a CR LF or a lone CR for one LF (as XML
        // reads line ends; a CR written as a reference stays a CR).
        const char *run = p;
        for (const char *i = p; i < q;) {
            if (*i != '&' && *i != '\r') {
                ++i;
                continue;
            }
            if (i > run)
                m_h.chars(run, int(i - run));
            if (*i == '\r') {
                m_h.chars("\n", 1);
                i += i + 1 < q && i[1] == '\n' ? 2 : 1;
            } else {
                Reference ref;
                i += reference(i, q, ref);
                m_h.chars(ref.utf8, ref.size);
            }
            run = i;
        }
        if (q > run)
            m_h.chars(run, int(q - run));
        p = q;
        return Result::Done;
    }

    // The character a reference stands for, in UTF-8.
    struct Reference
    {
        char utf8[4];
        int size = 0;
    };
    // The reference at `q` (one of the five predefined entities, or a
    // character reference "&#269;" / "&#x10D;" to a character XML allows):
    // its length, 0 when it is none of them (expat then says what is wrong),
    // -1 when the buffer ends before it does.
    static int reference(const char *q, const char *e, Reference &out)
    {
        static const struct
        {
            const char *text;
            int len;
            char ch;
        } kEntities[] = {{"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
        constexpr ptrdiff_t kLongest = 12; // "&#x0010FFFF;": longer ones (leading zeros) are left to expat
        const char *semi = static_cast<const char *>(std::memchr(q, ';', size_t(std::min(e - q, kLongest))));
        if (!semi)
            return e - q < kLongest ? -1 : 0;
        const int len = int(semi - q) + 1;
        if (q[1] != '#') {
            for (const auto &en : kEntities)
                if (len == en.len && std::memcmp(q, en.text, size_t(en.len)) == 0) {
                    out.utf8[0] = en.ch;
                    out.size = 1;
                    return len;
                }
            return 0;
        }
        const bool hex = q[2] == 'x';
        const char *d = q + (hex ? 3 : 2);
        if (d == semi)
            return 0;
        char32_t cp = 0;
        for (; d < semi; ++d) {
            const char ch = *d;
            int v;
            if (ch >= '0' && ch <= '9')
                v = ch - '0';
            else if (hex && ch >= 'a' && ch <= 'f')
                v = ch - 'a' + 10;
            else if (hex && ch >= 'A' && ch <= 'F')
                v = ch - 'A' + 10;
            else
                return 0;
            cp = cp * (hex ? 16 : 10) + char32_t(v); // at most 9 digits: no overflow
        }
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF)
                          || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        if (!allowed)
            return 0;
        auto *u = reinterpret_cast<unsigned char *>(out.utf8);
        if (cp < 0x80) {
            u[0] = static_cast<unsigned char>(cp);
            out.size = 1;
        } else if (cp < 0x800) {
            u[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            u[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            out.size = 2;
        } else if (cp < 0x10000) {
            u[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            u[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            u[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            out.size = 3;
        } else {
            u[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            u[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            u[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            u[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            out.size = 4;
        }
        return len;
    }

    // The length of the well-formed UTF-8 sequence at `q`, 0 when it is not
    // one (or is U+FFFE/U+FFFF, which XML refuses), -1 when it is cut off.
    static int utf8Length(const char *q, const char *e)
    {
        const auto *u = reinterpret_cast<const unsigned char *>(q);
        const int len = utf8SequenceLength(u, reinterpret_cast<const unsigned char *>(e));
        if (len == 3 && u[0] == 0xEF && u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF))
            return 0;
        return len;
    }

    Result endTag(const char *&p, const char *e)
    {
        const char *q = p + 2;
        const char *name = q;
        while (q < e && isNameChar(*q))
            ++q;
        const size_t len = size_t(q - name);
        while (q < e && isSpace(*q))
            ++q;
        if (q >= e)
            return q - p > kMaxTag ? Result::GiveUp : Result::NeedMore;
        if (*q != '>')
            return Result::GiveUp;
        if (m_depth == 0) {
            if (len == 9 && std::memcmp(name, "sheetData", 9) == 0) {
                m_atEnd = true;
                return Result::Done; // p stays at </sheetData>
            }
            return Result::GiveUp;
        }
        const Element top = m_stack[m_depth - 1];
        const char *expected = nameOf(top);
        if (len != nameLength(top) || !sameChars(name, expected, len))
            return Result::GiveUp;
        --m_depth;
        m_h.end(expected);
        p = q + 1;
        return m_h.stopped ? Result::Stopped : Result::Done;
    }

    Result startTag(const char *&p, const char *e)
    {
        if (p[1] == '!' || p[1] == '?')
            return Result::GiveUp;
        const char *q = p + 1;
        const char *name = q;
        while (q < e && isNameChar(*q))
            ++q;
        if (q >= e)
            return q - p > kMaxTag ? Result::GiveUp : Result::NeedMore;
        const size_t len = size_t(q - name);
        auto named = [&](const char *n) { return len == std::strlen(n) && sameChars(name, n, len); };
        Element el;
        const Element parent = m_depth > 0 ? m_stack[m_depth - 1] : Element(255);
        if (m_depth == 0 && named("row"))
            el = Row;
        else if (parent == Row && named("c"))
            el = Cell;
        else if (parent == Cell && named("v"))
            el = Value;
        else if (parent == Cell && named("f"))
            el = Formula;
        else if (parent == Cell && named("is"))
            el = Inline;
        else if (parent == Inline && named("t"))
            el = InlineText;
        else
            return Result::GiveUp;

        // attributes: name="value", each after white space; read in place
        struct Attribute
        {
            const char *name;
            size_t nameLength;
            const char *value;
            size_t valueLength;
        };
        Attribute attrs[kMaxAttributes];
        int count = 0;
        bool selfClosing = false;
        for (;;) {
            const char *ws = q;
            while (q < e && isSpace(*q))
                ++q;
            if (q >= e)
                return q - p > kMaxTag ? Result::GiveUp : Result::NeedMore;
            if (*q == '>') {
                ++q;
                break;
            }
            if (*q == '/') {
                if (q + 1 >= e)
                    return Result::NeedMore;
                if (q[1] != '>')
                    return Result::GiveUp;
                q += 2;
                selfClosing = true;
                break;
            }
            if (q == ws || count == kMaxAttributes)
                return Result::GiveUp;
            const char *an = q;
            if (!((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || *q == '_'))
                return Result::GiveUp;
            while (q < e && isNameChar(*q))
                ++q;
            const size_t anLen = size_t(q - an);
            while (q < e && isSpace(*q))
                ++q;
            if (q >= e)
                return Result::NeedMore;
            if (*q != '=')
                return Result::GiveUp;
            ++q;
            while (q < e && isSpace(*q))
                ++q;
            if (q >= e)
                return Result::NeedMore;
            const char quote = *q;
            if (quote != '"' && quote != '\'')
                return Result::GiveUp;
            const char *value = ++q;
            while (q < e && (kClasses[static_cast<unsigned char>(*q)] & kPlainValue))
                ++q;
            if (q >= e)
                return q - p > kMaxTag ? Result::GiveUp : Result::NeedMore;
            if (*q != quote) {
                const auto c = static_cast<unsigned char>(*q);
                if (c < 0x20 || c >= 0x80 || c == '<' || c == '&')
                    return Result::GiveUp; // left to expat: normalised, escaped or not ASCII
                // the other quote, inside the value
                while (q < e && *q != quote) {
                    const auto d = static_cast<unsigned char>(*q);
                    if (d < 0x20 || d >= 0x80 || d == '<' || d == '&')
                        return Result::GiveUp;
                    ++q;
                }
                if (q >= e)
                    return q - p > kMaxTag ? Result::GiveUp : Result::NeedMore;
            }
            for (int i = 0; i < count; ++i)
                if (attrs[i].nameLength == anLen && sameChars(attrs[i].name, an, anLen))
                    return Result::GiveUp; // a repeated attribute is an XML error
            attrs[count++] = {an, anLen, value, size_t(q - value)};
            ++q; // the closing quote
        }
        // The handler takes C strings: the values it reads, or every
        // attribute for the rare element that has others, copied with their
        // terminators into a buffer of the scanner's.
        char texts[kMaxTag + 2 * kMaxAttributes];
        size_t used = 0;
        auto copy = [&](const char *from, size_t len) -> const char * {
            if (used + len + 1 > sizeof texts)
                return nullptr;
            char *to = texts + used;
            std::memcpy(to, from, len);
            to[len] = '\0';
            used += len + 1;
            return to;
        };
        const char *elName = nameOf(el);
        if (el == Cell) {
            // r, s and t, as the handler's start() takes them
            const char *r = nullptr, *st = nullptr, *t = nullptr;
            for (int i = 0; i < count; ++i) {
                const Attribute &a = attrs[i];
                if (a.nameLength != 1)
                    continue;
                const char **slot = a.name[0] == 'r' ? &r : a.name[0] == 's' ? &st : a.name[0] == 't' ? &t : nullptr;
                if (slot && !(*slot = copy(a.value, a.valueLength)))
                    return Result::GiveUp;
            }
            m_h.startCell(r, st, t);
        } else {
            const char *atts[2 * kMaxAttributes + 1];
            for (int i = 0; i < count; ++i) {
                atts[2 * i] = copy(attrs[i].name, attrs[i].nameLength);
                atts[2 * i + 1] = copy(attrs[i].value, attrs[i].valueLength);
                if (!atts[2 * i] || !atts[2 * i + 1])
                    return Result::GiveUp;
            }
            atts[2 * count] = nullptr;
            m_h.start(elName, atts);
        }
        if (m_h.stopped)
            return Result::Stopped;
        if (selfClosing) {
            m_h.end(elName);
            if (m_h.stopped)
                return Result::Stopped;
        } else {
            m_stack[m_depth++] = el;
        }
        p = q;
        return Result::Done;
    }

    static constexpr int kMaxAttributes = 16;
    SheetHandler &m_h;
    Element m_stack[4] = {};
    int m_depth = 0;
    bool m_atEnd = false;
};

} // namespace

void XlsxReader::Impl::readSheetPart(const QString &part, const RowHandler &onRow)
{
    const qint64 inflatedBefore = inflatedTotal;
    int handedOut = 0;
    {
        SheetHandler h;
        h.impl = this;
        h.onRow = &onRow;
        h.maxCells = limits.maxCells;
        PartStream in{*this, part, limits.maxPartBytes};
        in.open(true);
        // Declared after `in`: stopped before the part is closed, on every
        // way out of this block.
        InflateAhead ahead(in.f, size_t(kChunk), 4);
        // The text still to read, [at, end): in the chunk `held`, in the room
        // before it, or in `carry` when it is longer than that room.
        std::string carry;
        InflateAhead::Chunk held;
        const char *at = nullptr, *end = nullptr;
        auto more = [&] {
            const InflateAhead::Chunk c = ahead.next();
            in.counted(c.size);
            if (c.size == 0)
                return false;
            const size_t left = size_t(end - at);
            if (left <= InflateAhead::kHeadroom) {
                if (left > 0)
                    std::memcpy(c.data - left, at, left);
                at = c.data - left;
                end = c.data + c.size;
                ahead.release(held);
                held = c;
            } else {
                std::string joined;
                joined.reserve(left + size_t(c.size));
                joined.append(at, left).append(c.data, size_t(c.size));
                carry.swap(joined);
                at = carry.data();
                end = at + carry.size();
                ahead.release(c);
                ahead.release(std::exchange(held, InflateAhead::Chunk{}));
            }
            return true;
        };
        // What comes before the rows goes through expat (the dimension, and
        // every check of the document's head); the rows through the scanner.
        static constexpr std::string_view kOpen = "<sheetData>";
        size_t rowsAt = std::string::npos;
        bool ended = false;
        while (rowsAt == std::string::npos && !ended && carry.size() < size_t(4 << 20)) {
            const InflateAhead::Chunk c = ahead.next();
            in.counted(c.size);
            ended = c.size == 0;
            carry.append(c.data, size_t(std::max<zip_int64_t>(c.size, 0)));
            ahead.release(c);
            rowsAt = carry.find(kOpen);
        }
        XML_Parser p = rowsAt == std::string::npos ? nullptr : newParser(h);
        struct Cleanup
        {
            XML_Parser p;
            ~Cleanup()
            {
                if (p)
                    XML_ParserFree(p);
            }
        } cleanup{p};
        bool scanned = false;
        if (p && XML_Parse(p, carry.data(), int(rowsAt + kOpen.size()), XML_FALSE) == XML_STATUS_OK) {
            h.parser = nullptr;
            SheetScanner scanner(h);
            at = carry.data() + rowsAt + kOpen.size();
            end = carry.data() + carry.size();
            for (;;) {
                size_t consumed = 0;
                const auto r = scanner.scan(at, end, consumed);
                at += consumed;
                if (r == SheetScanner::Result::Stopped) {
                    afterStop();
                    return;
                }
                if (r == SheetScanner::Result::GiveUp)
                    break;
                if (r == SheetScanner::Result::Done) {
                    scanned = true;
                    break;
                }
                if (!more())
                    break; // the part ends inside the rows: expat says how
            }
            if (scanned) {
                // the rest, from </sheetData> on, through expat again
                h.parser = p;
                bool ok = XML_Parse(p, at, int(end - at), XML_FALSE) == XML_STATUS_OK;
                while (ok) {
                    at = end;
                    const bool any = more();
                    ok = XML_Parse(p, at, int(end - at), any ? XML_FALSE : XML_TRUE) == XML_STATUS_OK;
                    if (!any)
                        break;
                }
                if (ok)
                    return;
            }
        }
        handedOut = h.delivered;
    }
    // Read through expat from the start; the rows handed out already are
    // not handed out again.
    inflatedTotal = inflatedBefore;
    SheetHandler h;
    h.impl = this;
    h.onRow = &onRow;
    h.maxCells = limits.maxCells;
    h.skipBelow = handedOut;
    parsePart(part, h, limits.maxPartBytes, true);
}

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
    d->stopRequested = false;
    d->stopError.clear();
    d->stopException = nullptr;
    d->readSheetPart(d->sheetParts.at(index), onRow);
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

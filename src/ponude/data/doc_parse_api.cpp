/*
 * Turns a supplier's PDF into a parsed answer by way of the server, and lists and saves vendor
 * profiles. A parse first uploads the file itself. When that is refused, the JSON body of the
 * refusal picks the next step: read the text here and post it as JSON, attach that text to a
 * "NO_PROFILE" result, or pass the refusal on as a result or an exception. Answers are converted
 * by one reader, and blank text leads to one common failure wherever it is found. The PDF text
 * comes from Poppler on a worker, after the file has been loaded into memory.
 */
#include "ponude/data/doc_parse_api.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/imports/import_worker.h"
#include "core/text/doc_item_lines.h"
#include "core/text/page_text_layout.h"
#include "utils/log_categories.h"
#include "utils/reader_error.h"
#include "utils/text_utils.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QFile>
#include <QFileInfo>

namespace tj = tesmor::json;

namespace {
const QString kParsePath = QStringLiteral("/doc_parse/parse.php");

void debug(const QString &tag, const QString &text)
{
    // noquote() prints the text as it is, without added quotation marks or escapes, so logged JSON
    // stays legible.
    qCDebug(lcDocParse).noquote() << DocParseApi::_debugLine(tag, text);
}

QString pairsText(const TextPairs &pairs)
{
    Json j = Json::object();
    // Assigning by key means a key that occurs twice is logged with its later value.
    for (const auto &[k, v] : pairs)
        j[tj::s(k)] = tj::s(v);
    return tj::dumpText(j);
}

// The body of a refusal as a JSON object; nothing when it is empty, not
// JSON or no object.
std::optional<Json> bodyObject(const ApiException &e)
{
    const QString body = e.body().value_or(QString());
    if (tesmor::isBlank(body))
        return std::nullopt;
    auto parsed = tj::parse(body);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

ParsedDocResponse responseOf(const Json &answer)
{
    // Changes the exception type and keeps the message, so callers see a bad answer as a format
    // error, not as the JSON reader's own error.
    try {
        return ParsedDocResponse::fromJson(answer);
    } catch (const tesmor::ReaderError &e) {
        throw BadFormatException(e.message());
    }
}

// A document whose pages are pictures: said as what it is, before any
// profile is looked for, with no code of the reader's.
ParsedDocResponse noTextAnswer()
{
    return ParsedDocResponse::failure(QString::fromUtf8(tesmor::docparse::lines::kNoTextText));
}

ParsedDocResponse localAnswer(const std::optional<Json> &failingBody, const QString &rawText)
{
    // The server's own wording wins; the general sentence below is used when there is no body or
    // its error text is empty.
    QString error = failingBody ? tj::text(tj::at(*failingBody, "error")) : QString();
    if (error.isEmpty())
        error = QString::fromUtf8("Nema odgovarajućeg vendor profila za ovaj dokument.");
    // Built as JSON and sent through the same reader as a server answer, so both kinds of result
    // are filled by the same rules. There is no "doc" member, hence the result has no document.
    return responseOf(Json{{"ok", false}, {"error", tj::s(error)}, {"code", "NO_PROFILE"}, {"raw_text", tj::s(rawText)}});
}
} // namespace

QString DocParseApi::_debugLine(const QString &tag, const QString &text)
{
    // The three dots come on top of the limit: 800 characters stay whole, while 801 become 800
    // plus "...", 803 in all.
    const QString shown = text.size() > 800 ? text.left(800) + QStringLiteral("...") : text;
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the logged
    // text is not replaced.
    return QStringLiteral("[doc_parse] %1: %2").arg(tag, shown);
}

QCoro::Task<ParsedDocResponse> DocParseApi::parsePdf(QString filePath, qint64 userId, std::optional<QString> vendorKey)
{
    // An empty vendor key counts as none, and both requests then leave the field out. The
    // parameters are taken by value because the coroutine still needs them after it has been
    // suspended.
    const bool withKey = vendorKey && !vendorKey->isEmpty();
    // The same user id travels under two names: "user_id" in the query and "created_by_user_id" in
    // the form.
    TextPairs query{{QStringLiteral("user_id"), userId}, {QStringLiteral("include_raw"), QStringLiteral("1")}};
    TextPairs fields{{QStringLiteral("created_by_user_id"), userId}};
    if (withKey) {
        query.emplace_back(QStringLiteral("vendor_key"), *vendorKey);
        fields.emplace_back(QStringLiteral("vendor_key"), *vendorKey);
    }
    debug(QStringLiteral("request"), QStringLiteral("POST /doc_parse/parse.php (multipart)"));
    debug(QStringLiteral("query"), pairsText(query));
    debug(QStringLiteral("fields"), pairsText(fields));
    try {
        // isFile() is false for a directory as well as for a missing path, so both stop here
        // before anything is sent.
        const QFileInfo info(filePath);
        if (!info.isFile())
            throw TesmorException(QStringLiteral("Datoteka ne postoji: %1").arg(filePath));
        debug(QStringLiteral("file"), QStringLiteral("%1 (%2 bytes)").arg(filePath).arg(info.size()));
        // C++ does not allow co_await inside a catch block. The refusal is therefore copied out
        // here, and the steps that wait for local extraction or a second request run after the
        // handler has ended.
        std::optional<ApiException> refused;
        try {
            const TextPairs files{{QStringLiteral("file"), filePath}};
            const Json answer = co_await m_api.postMultipart(kParsePath, fields, files, query);
            debug(QStringLiteral("response"), tj::dumpText(answer));
            // The raw text has to be present and blank, with no items read, before the answer is
            // replaced. An answer that leaves the raw text out is returned as it is.
            ParsedDocResponse read = responseOf(answer);
            // A server that reads PDFs itself found no text in this one.
            if (read.rawText && tesmor::isBlank(*read.rawText) && (!read.doc || read.doc->items.isEmpty()))
                co_return noTextAnswer();
            co_return read;
        } catch (const ApiException &e) {
            refused = e;
        }
        debug(QStringLiteral("error"), refused->toString());
        debug(QStringLiteral("error_body"), refused->body().value_or(QString()));
        const std::optional<Json> body = bodyObject(*refused);
        // Without a JSON object body the code stays empty, so none of the branches below match and
        // the refusal is thrown at the end.
        const QString code = body ? tj::text(tj::at(*body, "code")) : QString();
        // Either sign is enough: the exact code, or an error text containing "pdftotext" in lower
        // case, whatever code came with it.
        const bool noPdfToText = code == QLatin1String("NO_PDFTOTEXT")
                                 || (body && tj::text(tj::at(*body, "error")).contains(QLatin1String("pdftotext")));
        if (noPdfToText) {
            debug(QStringLiteral("fallback"), QStringLiteral("local pdf to text -> POST /doc_parse/parse.php (json)"));
            const QString raw = co_await extractPdfTextLocally(filePath);
            if (tesmor::isBlank(raw))
                co_return noTextAnswer();
            // The second request carries everything in its JSON body, including "include_raw",
            // which the upload put in the query. The vendor key goes along again when there is
            // one.
            Json request = Json::object();
            request["created_by_user_id"] = userId;
            request["raw_text"] = tj::s(raw);
            if (withKey)
                request["vendor_key"] = tj::s(*vendorKey);
            request["include_raw"] = "1";
            // Declared outside the try so that the refusal's error text is still at hand for the
            // local answer.
            std::optional<Json> secondBody;
            try {
                const Json answer = co_await m_api.postJson(kParsePath, request);
                debug(QStringLiteral("response_fallback"), tj::dumpText(answer));
                co_return responseOf(answer);
            } catch (const ApiException &e) {
                // "NO_PROFILE" alone falls through to the result built with the local text;
                // another refusal of this second request is thrown on.
                secondBody = bodyObject(e);
                if (!secondBody || tj::text(tj::at(*secondBody, "code")) != QLatin1String("NO_PROFILE"))
                    throw;
            }
            co_return localAnswer(secondBody, raw);
        }
        // This and the next case must come before the general body case, which would return the
        // server's refusal unchanged, with its code and without the text read here.
        if (code == QLatin1String("NO_TEXT"))
            co_return noTextAnswer();
        if (code == QLatin1String("NO_PROFILE")) {
            const QString raw = co_await extractPdfTextLocally(filePath);
            if (tesmor::isBlank(raw))
                co_return noTextAnswer();
            co_return localAnswer(body, raw);
        }
        // Other refusals with a JSON object become results: {"ok": false, "error": "x"} gives a
        // result that is not ok, with "x" as its error.
        if (body)
            co_return responseOf(*body);
        throw *refused;
    } catch (const ApiException &) {
        // Stands ahead of the general handler so that an ApiException leaves without the extra log
        // entry made there.
        throw;
    } catch (const std::exception &e) {
        debug(QStringLiteral("error"), exceptionText(e));
        throw;
    }
}

QCoro::Task<QList<VendorProfile>> DocParseApi::listVendorProfiles(qint64 userId)
{
    const TextPairs query{{QStringLiteral("user_id"), userId}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/doc_parse/list.php"), query);
    Json rows;
    // Rows may stand in {"data": {"rows": [...]}} or directly in {"rows": [...]}. Once "data"
    // exists, rows at the top level are not looked at.
    if (const Json *data = tj::find(answer, "data")) {
        if (!data->is_object())
            throw BadFormatException(QStringLiteral("Neispravan odgovor poslužitelja: \"data\" nije objekt."));
        rows = tj::at(*data, "rows");
    } else {
        rows = tj::at(answer, "rows");
    }
    co_return tj::objectsOf<QList<VendorProfile>>(rows, &VendorProfile::fromJson);
}

QCoro::Task<void> DocParseApi::upsertVendorProfile(Json profile, qint64 userId)
{
    // A profile that is not an object is replaced by an empty one, since setting a named member on
    // an array or a text would throw.
    Json body = profile.is_object() ? profile : Json::object();
    // Overwrites an id already in the profile: one holding 7, saved by user 12, is sent with 12.
    body["created_by_user_id"] = userId;
    debug(QStringLiteral("upsert_request"), tj::dumpText(body));
    Json answer;
    try {
        answer = co_await m_api.postJson(QStringLiteral("/doc_parse/upsert.php"), body);
    } catch (const ApiException &e) {
        debug(QStringLiteral("upsert_error"), e.toString());
        debug(QStringLiteral("upsert_error_body"), e.body().value_or(QString()));
        throw;
    }
    debug(QStringLiteral("upsert_response"), tj::dumpText(answer));
    // A refusal can also arrive as an ordinary answer, without an exception from the call, so the
    // body is checked too.
    if (tj::okRefused(answer))
        throw ApiException(tj::refusalText(answer, QStringLiteral("Poslužitelj nije spremio profil.")));
}

QString DocParseApi::extractPdfText(const QByteArray &bytes)
{
    // The header may stand behind other bytes (a mail gateway's or a
    // scanner's prefix); PDF readers look for it within the first
    // kilobyte, and so does this check.
    if (!bytes.left(1024).contains("%PDF-"))
        throw TesmorException(QStringLiteral("Datoteka nije PDF dokument."));
    const std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
    // Checked before the page count so that a password-protected file gets its own message and not
    // the one for damage.
    if (doc && doc->isLocked())
        throw TesmorException(QString::fromUtf8("PDF je zaključan lozinkom; otključaj ga i pokušaj ponovno."));
    // The null test comes first because numPages() needs a document; no document and no pages
    // share one message.
    if (!doc || doc->numPages() < 1)
        throw TesmorException(QString::fromUtf8("PDF je oštećen i ne može se pročitati."));
    // The text is built from where the words stand, not from the order the
    // PDF draws them in: a table's row is one line whatever its cells' order
    // in the file, and a wrapped name is joined into its row.
    QList<QList<tesmor::docparse::PageWord>> pages;
    for (int i = 0; i < doc->numPages(); ++i) {
        // A page that cannot be loaded still adds its empty list, so the lists keep matching the
        // page numbers.
        QList<tesmor::docparse::PageWord> words;
        if (const std::unique_ptr<Poppler::Page> page = doc->page(i))
            for (const std::unique_ptr<Poppler::TextBox> &box : page->textList())
                words.append({box->text(), box->boundingBox()});
        pages << words;
    }
    return tesmor::docparse::documentTextOfPages(pages);
}

QCoro::Task<QString> DocParseApi::extractPdfTextLocally(QString filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw TesmorException(QStringLiteral("Ne mogu otvoriti datoteku %1: %2").arg(filePath, file.errorString()));
    // The whole file is read before the work is handed over. The lambda holds its own QByteArray,
    // so the worker depends neither on the file nor on this function's locals.
    const QByteArray bytes = file.readAll();
    file.close();
    // Named first: a temporary inside a co_await expression is destroyed twice by GCC 12.
    std::function<QString()> work = [bytes] { return extractPdfText(bytes); };
    QCoro::Task<QString> running = tesmor::imports::runInWorker<QString>(std::move(work));
    QString text = co_await std::move(running);
    co_return text;
}

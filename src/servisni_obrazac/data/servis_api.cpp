/*
 * Sends the service form requests to the server and turns its JSON answers into ServisForm values
 * or an id. Reads look up their payload under "data" and check its kind before
 * ServisForm::fromJson sees it; a wrong shape ends in badAnswer, so callers get a complete result
 * or an exception. The methods are coroutines that share nothing but the ApiClient reference,
 * which must therefore outlive a call that is still waiting.
 */
#include "servisni_obrazac/data/servis_api.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "utils/hr_format.h"
#include "utils/json_utils.h"
#include "utils/text_utils.h"

namespace tj = tesmor::json;

namespace {

// Never returns, so code after a failed check can rely on the shape without an else branch. `what`
// names the member at fault: "rows" gives "Exception: Neispravan odgovor API-a (rows)".
[[noreturn]] void badAnswer(const char *what)
{
    throw TesmorException(QStringLiteral("Exception: Neispravan odgovor API-a (%1)").arg(QLatin1String(what)));
}

} // namespace

TextPairs ServisApi::_listQuery(std::optional<QDate> from, const QString &q, std::optional<QDate> to, qint64 userId)
{
    TextPairs query;
    query.emplace_back(QStringLiteral("user_id"), userId);
    // The two bounds are independent: with only `to` set, the query holds user_id, to and limit,
    // and no empty "from".
    if (from)
        query.emplace_back(QStringLiteral("from"), tesmor::yyyyMmDd(*from));
    if (to)
        query.emplace_back(QStringLiteral("to"), tesmor::yyyyMmDd(*to));
    const QString text = tesmor::trim(q);
    if (!text.isEmpty())
        query.emplace_back(QStringLiteral("q"), text);
    query.emplace_back(QStringLiteral("limit"), QStringLiteral("250"));
    return query;
}

// `q` is taken by value because the coroutine can be suspended after the caller's own string is
// gone.
QCoro::Task<QList<ServisForm>> ServisApi::listServisForms(std::optional<QDate> from, QString q,
                                                          std::optional<QDate> to, qint64 userId)
{
    const TextPairs query = _listQuery(from, q, to, userId);
    const Json answer = co_await m_api.getJson(QStringLiteral("/servis_forms/list.php"), query);
    QList<ServisForm> out;
    const Json &rows = tj::at(tj::at(answer, "data"), "rows");
    // A null list means no forms and is no error; any other value that is not an array is refused
    // below.
    if (rows.is_null())
        co_return out;
    if (!rows.is_array())
        badAnswer("rows");
    // One row of the wrong kind fails the whole call, and the forms read before it are dropped, so
    // a caller never shows a partial list.
    for (const Json &row : rows) {
        if (!row.is_object())
            badAnswer("rows");
        out.push_back(ServisForm::fromJson(row));
    }
    co_return out;
}

QCoro::Task<ServisForm> ServisApi::fetchServisForm(qint64 formId, qint64 userId)
{
    const TextPairs query{{QStringLiteral("user_id"), userId}, {QStringLiteral("id"), formId}};
    const Json answer = co_await m_api.getJson(QStringLiteral("/servis_forms/get.php"), query);
    const Json &data = tj::at(answer, "data");
    if (!data.is_object())
        badAnswer("data");
    co_return ServisForm::fromJson(data);
}

QCoro::Task<qint64> ServisApi::createServisForm(Json body)
{
    const Json answer = co_await m_api.postJson(QStringLiteral("/servis_forms/create.php"), std::move(body));
    const Json &id = tj::at(tj::at(answer, "data"), "id");
    // The kind is checked before the conversion, so an id sent as the text "17" is refused, not
    // converted.
    if (!id.is_null() && !id.is_number())
        badAnswer("id");
    // Null and a number without an integer reading both become 0, which the next check refuses; 0
    // is what ServisForm uses for a form that is not stored.
    const qint64 value = id.is_null() ? 0 : tj::intOpt(id).value_or(0);
    if (value <= 0)
        badAnswer("id");
    co_return value;
}

QCoro::Task<void> ServisApi::updateServisPdfMeta(qint64 formId, QString pdfFileName, QDateTime generatedAt,
                                                 QString pdfPath, qint64 userId)
{
    Json body = Json::object();
    body["id"] = formId;
    body["last_modified_by_user_id"] = userId;
    body["pdf_file_name"] = tj::s(pdfFileName);
    body["pdf_rel_path"] = tj::s(pdfPath);
    // Milliseconds are written but no zone offset, as in "14:07:09.250" for the time part, so the
    // text holds the clock time of `generatedAt` as it stands.
    body["pdf_generated_at"] = tj::s(generatedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    co_await m_api.postJson(QStringLiteral("/servis_forms/update_pdf_meta.php"), std::move(body));
}

QCoro::Task<void> ServisApi::deleteServisForm(qint64 formId, qint64 userId)
{
    Json body = Json::object();
    body["id"] = formId;
    body["deleted_by_user_id"] = userId;
    const Json answer = co_await m_api.postJson(QStringLiteral("/servis_forms/delete.php"), std::move(body));
    // A request can succeed while its answer still refuses the deletion, so returning from
    // postJson is not enough to report success.
    if (tj::okRefused(answer))
        throw TesmorException(QStringLiteral("Exception: ") +
                              tj::refusalText(answer, QStringLiteral("Brisanje nije dopušteno.")));
}

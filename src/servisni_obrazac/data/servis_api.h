#pragma once
#include "servisni_obrazac/models/servis_form.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

struct TextPair;

class ApiClient;

// The client of the service forms' endpoints ("/servis_forms/*.php"). Holds
// the one server client and nothing else. Failures are those of ApiClient,
// plus "Exception: Neispravan odgovor API-a (...)" for an answer of the wrong
// shape and the server's own text for a refused deletion.
class ServisApi
{
public:
    explicit ServisApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    // The user's forms, at most 250, in the server's order: from/to on the
    // hand-over date, `q` (trimmed; left out when blank) over the names, the
    // phone, the serial number and the device.
    QCoro::Task<QList<ServisForm>> listServisForms(std::optional<QDate> from, QString q, std::optional<QDate> to,
                                                   qint64 userId);
    QCoro::Task<ServisForm> fetchServisForm(qint64 formId, qint64 userId);
    // Answers the new form's id (above 0).
    QCoro::Task<qint64> createServisForm(Json body);
    // The answer is not read: the caller ignores its failure anyway.
    QCoro::Task<void> updateServisPdfMeta(qint64 formId, QString pdfFileName, QDateTime generatedAt, QString pdfPath,
                                          qint64 userId);
    // Raises the server's "error" (else "message") when it answers "ok" false,
    // so a refused deletion is never taken for a done one.
    QCoro::Task<void> deleteServisForm(qint64 formId, qint64 userId);

    // The query of listServisForms, in its order.
    static std::vector<TextPair> _listQuery(std::optional<QDate> from, const QString &q, std::optional<QDate> to,
                                            qint64 userId);

private:
    ApiClient &m_api;
};

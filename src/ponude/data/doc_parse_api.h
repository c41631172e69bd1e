#pragma once
#include "ponude/models/parsed_doc.h"
#include "ponude/models/vendor_profile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class ApiClient;

// The supplier-document reader's server calls: parsing a PDF (with the
// locally extracted text when the server cannot read the PDF itself), and
// the vendor profiles. Holds nothing between calls.
class DocParseApi
{
public:
    explicit DocParseApi(ApiClient &api) : m_api(api) {}
    ApiClient &api() const { return m_api; }

    // A document without text (a scan) comes back as a failed result that
    // says so, before any profile is looked for and with no code.
    // A "NO_PROFILE" refusal comes back as a result (not ok, the code and
    // the document's text), as does any refusal with a JSON object body;
    // other failures are raised.
    QCoro::Task<ParsedDocResponse> parsePdf(QString filePath, qint64 userId, std::optional<QString> vendorKey = {});
    QCoro::Task<QList<VendorProfile>> listVendorProfiles(qint64 userId);
    // The profile with "created_by_user_id"; a refusal ("ok" false) raises
    // the server's error.
    QCoro::Task<void> upsertVendorProfile(Json profile, qint64 userId);
    // The text of every page of a PDF, in page order, each page laid out as
    // printed so that a table row stays one line. Runs on a worker thread; a
    // locked, damaged or non-PDF file raises a Croatian error.
    static QCoro::Task<QString> extractPdfTextLocally(QString filePath);
    static QString extractPdfText(const QByteArray &bytes);

    // One debug entry: "[doc_parse] tag: text", a text above 800 characters
    // cut to 800 and "...".
    static QString _debugLine(const QString &tag, const QString &text);

private:
    ApiClient &m_api;
};

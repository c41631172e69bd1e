/*
 * Holds a vendor profile while the user teaches it: the constructor prefills it from the
 * document's text, the user's marks and the row scan fill in patterns, runTest() tries it out and
 * save() sends it. Test and scan share one runner, which dispose() cancels, and their results are
 * dropped once the object is gone or disposed.
 */
#include "ponude/vm/doc_parse_teach_vm.h"

#include "ponude/data/doc_parse_api.h"
#include "utils/log_categories.h"
#include "utils/text_utils.h"

#include <QPointer>
#include <QRegularExpression>

using namespace ponude::docparse;
using tesmor::isBlank;
using tesmor::trim;

DocParseTeachVM::DocParseTeachVM(DocParseApi &api, QString rawText, qint64 userId, QString ownCompanyName,
                                 QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_raw(std::move(rawText)), m_userId(userId)
{
    // Reads m_raw, since rawText has already been moved from; the call fills both the profile and
    // the sample line.
    prefillFromRaw(m_raw, m_profile, m_sample, ownCompanyName);
}

std::optional<QString> DocParseTeachVM::headerFromMarked(const QString &marked)
{
    // Qt text selections separate paragraphs with U+2029 instead of a newline, so that is a break
    // here too. A pair of CR and LF gives an empty piece between them, which the loop skips as
    // blank.
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n\\x{2029}\\x{2028}]"));
    for (const QString &line : marked.split(lineBreak)) {
        if (isBlank(line))
            continue;
        setField(QStringLiteral("items_header_regex"), itemsHeaderPatternOf(trim(line)));
        safeNotify();
        return std::nullopt;
    }
    return QString::fromUtf8("Označi red zaglavlja stavki u raw tekstu.");
}

void DocParseTeachVM::nextStep()
{
    // Steps run from 0 to 2; at the last one the call changes nothing and notifies nobody.
    if (m_step < 2) {
        ++m_step;
        safeNotify();
    }
}

void DocParseTeachVM::previousStep()
{
    if (m_step > 0) {
        --m_step;
        safeNotify();
    }
}

QCoro::Task<void> DocParseTeachVM::runTest()
{
    QPointer<DocParseTeachVM> self(this);
    m_test = {};
    safeNotify();
    // A blank test text falls back to the document's whole raw text.
    ProfileTestInput in = profileTestInputOf(m_profile, isBlank(m_testText) ? m_raw : m_testText);
    QCoro::Task<std::optional<ponude::docparse::ProfileTestResult>> run = m_runner.test(std::move(in));
    const auto r = co_await std::move(run);
    if (!self || !r || isDisposed())
        co_return;
    m_test = *r;
    safeNotify();
}

QCoro::Task<std::optional<QString>> DocParseTeachVM::autoScanItemRow()
{
    // The sample line comes first and the test text second; the raw text is not used here, so with
    // both blank the user is asked for a sample.
    const QString sample = isBlank(m_sample) ? m_testText : m_sample;
    if (trim(sample).isEmpty())
        co_return QStringLiteral("Zalijepi sample stavku.");
    QPointer<DocParseTeachVM> self(this);
    AutoScanInput in{.sample = sample,
                     .uomRegex = field(QStringLiteral("uom_regex")),
                     .numberRegex = field(QStringLiteral("number_regex")),
                     .postprocessJson = field(QStringLiteral("postprocess_json"))};
    QCoro::Task<std::optional<ponude::docparse::AutoScanResult>> run = m_runner.scan(std::move(in));
    const auto r = co_await std::move(run);
    if (!self || !r || isDisposed())
        co_return std::nullopt;
    m_scanMessage = r->message;
    // Any other outcome leaves both patterns as they were and shows only the message.
    if (r->outcome == AutoScanResult::Outcome::ok) {
        setField(QStringLiteral("item_row_regex"), r->itemRowRegex);
        setField(QStringLiteral("postprocess_json"), r->postprocessJson);
    }
    safeNotify();
    co_return std::nullopt;
}

QCoro::Task<DocParseTeachVM::SaveOutcome> DocParseTeachVM::save()
{
    // Taken before the request, so the key answered is the one that was sent even if the field is
    // edited meanwhile.
    const QString key = trim(field(QStringLiteral("vendor_key")));
    if (const std::optional<QString> problem = profileSaveProblem(m_profile))
        co_return SaveOutcome{std::nullopt, *problem, PonudaSnackKind::warning};
    const Json payload = teachPayload(m_profile, m_testText);
    if (std::optional<QString> refusal = payloadTooLong(payload, m_testText))
        co_return SaveOutcome{std::nullopt, *refusal, PonudaSnackKind::warning};
    qCDebug(lcDocParse).noquote() << "[doc_parse] save profile (teach) payload:" << tesmor::json::dumpText(payload);
    DocParseApi &api = m_api;
    const qint64 user = m_userId;
    auto body = [&api, payload, user]() -> QCoro::Task<void> { co_await api.upsertVendorProfile(payload, user); };
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(QString::fromUtf8("Greška pri spremanju: "), body);
    const std::optional<QString> failure = co_await std::move(op);
    // savedKey stays empty on a refusal or failure, so the wizard has no key to close with.
    if (failure)
        co_return SaveOutcome{std::nullopt, *failure, PonudaSnackKind::error};
    co_return SaveOutcome{key, QStringLiteral("Profil spremljen."), PonudaSnackKind::success};
}

void DocParseTeachVM::dispose()
{
    m_runner.cancel();
    SafeChangeNotifier::dispose();
}

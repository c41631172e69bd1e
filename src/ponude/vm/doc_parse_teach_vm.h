#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "ponude/models/vendor_profile.h"
#include "ponude/utils/doc_parse_rules.h"
#include "ponude/vm/ponuda_snack_kind.h"
#include "ponude/vm/profile_test_runner.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class DocParseApi;

// The profile teach wizard: a profile prefilled from a document's text,
// tested and scanned on a worker, then saved.
class DocParseTeachVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    // `ownCompanyName`: the shop's name, which the prefill never takes for
    // the supplier's.
    DocParseTeachVM(DocParseApi &api, QString rawText, qint64 userId, QString ownCompanyName,
                    QObject *parent = nullptr);

    void setField(const QString &key, const QString &text) { m_profile.texts[key] = text; }
    QString field(const QString &key) const { return m_profile.text(key); }
    void setSampleLine(const QString &text) { m_sample = text; }
    void setTestText(const QString &text) { m_testText = text; }
    const QString &sampleLine() const { return m_sample; }
    const QString &testText() const { return m_testText; }
    const QString &rawText() const { return m_raw; }

    // The items header taken from what the user marked in the raw text:
    // the first marked line that is not blank becomes the header pattern.
    // Answers a warning for the screen's snack when nothing is marked.
    std::optional<QString> headerFromMarked(const QString &marked);

    int step() const { return m_step; }
    void nextStep();
    void previousStep();

    // Results applied only while this VM lives and the run is the newest.
    QCoro::Task<void> runTest();
    // Answers a warning for the screen's snack when there is nothing to scan.
    QCoro::Task<std::optional<QString>> autoScanItemRow();
    const ponude::docparse::ProfileTestResult &testResult() const { return m_test; }
    const QString &scanMessage() const { return m_scanMessage; }

    struct SaveOutcome
    {
        std::optional<QString> savedKey; // the wizard closes with it
        QString message;
        PonudaSnackKind kind = PonudaSnackKind::info;
    };
    QCoro::Task<SaveOutcome> save();
    bool saving() const { return m_ops.busy(); }

    void dispose() override;

private:
    DocParseApi &m_api;
    QString m_raw;
    qint64 m_userId;
    VendorProfile m_profile;
    QString m_sample, m_testText;
    int m_step = 0;
    VmOperations m_ops{*this};
    ProfileTestRunner m_runner;
    ponude::docparse::ProfileTestResult m_test;
    QString m_scanMessage;
};

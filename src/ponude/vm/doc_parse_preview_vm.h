#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/files/folder_resolver.h"
#include "ponude/models/parsed_doc.h"
#include "utils/typed_amount.h"
#include "ponude/models/vendor_profile.h"
#include "ponude/utils/doc_parse_rules.h"
#include "ponude/vm/ponuda_snack_kind.h"
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class DocParseApi;
class PonudaApi;
class Preferences;

// What the preview's state asks of its screen; tests answer with lambdas.
struct DocParsePreviewUi
{
    // Opens the teach wizard on the text; answers the saved vendor key, or
    // nothing when the user left it. `ownCompany` is the shop's name, never
    // to be taken for the supplier's.
    std::function<QCoro::Task<std::optional<QString>>(QString rawText, qint64 userId, QString ownCompany)> teach;
    // The shop's name from its company profile (empty when it cannot be had).
    std::function<QCoro::Task<QString>()> ownCompanyName;
    std::function<void(QString message, PonudaSnackKind kind)> snack;
    // Asks for what a draft lacks (the empty texts of `known`: the offer's
    // number, the customer, the supplier); answers all three, or nothing
    // when the user gave up. Unset: the draft is refused as incomplete.
    std::function<QCoro::Task<std::optional<ponude::docparse::DraftDetails>>(ponude::docparse::DraftDetails known)>
        askDraftDetails;
    // The folder for the raw text; nothing when the user cancels.
    FolderChooser chooseFolder;
    FileOpener openFile;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// The supplier-document preview: one chosen PDF, its parse result, the
// corrections made to its items, the supplier found for it and the vendor
// profiles offered when none fits.
class DocParsePreviewVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    enum class NumberField { qty, unitPrice, discountPercent, lineTotal };

    DocParsePreviewVM(DocParseApi &api, PonudaApi &ponude, Preferences &prefs, DocParsePreviewUi ui,
                      QObject *parent = nullptr);

    // A new file: per-file state cleared, then parsed.
    QCoro::Task<void> parseNewFile(QString path);
    QCoro::Task<void> reparseWithVendor();
    QCoro::Task<void> openTeachProfile();
    // Asks for the profile list when it is empty and has not been asked for
    // since the last "NO_PROFILE" answer or teaching; at most one request.
    QCoro::Task<void> loadProfilesIfNeeded();
    QCoro::Task<void> downloadRawText();
    QCoro::Task<void> saveDraftOffer();

    void setSelectedVendorKey(const QString &key);
    void setWarningResolved(int index, bool resolved);
    void markAllResolved();
    void useSuggestedSupplier();
    void setItemName(int row, const QString &text);
    void setItemUom(int row, const QString &text);
    void setItemNumber(int row, NumberField field, const tesmor::TypedAmount &typed);

    bool busy() const { return m_ops.busy(); }
    // The draft of the shown document is stored: a second press would store
    // a second draft, so saving stays off until another document is read.
    bool draftSaved() const { return m_draftSaved; }
    qint64 userId() const { return m_userId; }
    const std::optional<QString> &filePath() const { return m_filePath; }
    const std::optional<ParsedDocResponse> &result() const { return m_result; }
    const std::optional<QString> &rawText() const { return m_rawText; }
    bool teachOffered() const { return m_teachOffered; }
    const QList<bool> &warningFlags() const { return m_flags; }
    bool warningResolved(int index) const { return m_flags.value(index, false); }
    const QList<VendorProfile> &profiles() const { return m_profiles; }
    const std::optional<QString> &selectedVendorKey() const { return m_selectedKey; }
    const std::optional<QString> &suggestedSupplier() const { return m_suggested; }
    const std::optional<QString> &chosenSupplier() const { return m_chosen; }
    bool hasDocument() const { return m_result && m_result->doc; }
    bool noProfile() const { return m_result && m_result->code == QLatin1String("NO_PROFILE"); }
    // No profile fits, or the one that did read no item: another may be
    // chosen by hand or taught.
    bool offersProfileChoice() const
    {
        return noProfile() || (m_result && m_result->code == QLatin1String("NO_ITEMS"));
    }

private:
    QCoro::Task<void> parseFile(QString path, std::optional<QString> vendorKey);
    QCoro::Task<void> trySuggestDobavljac();
    ParsedItem *item(int row);

    DocParseApi &m_api;
    PonudaApi &m_ponude;
    DocParsePreviewUi m_ui;
    VmOperations m_ops{*this};
    qint64 m_userId = 0;
    std::optional<QString> m_filePath;
    std::optional<ParsedDocResponse> m_result;
    std::optional<QString> m_rawText;
    bool m_teachOffered = false;
    bool m_draftSaved = false;
    QList<bool> m_flags;
    QList<VendorProfile> m_profiles;
    bool m_profilesAsked = false;
    std::optional<QString> m_selectedKey;
    std::optional<QString> m_suggested;
    std::optional<QString> m_chosen;
};

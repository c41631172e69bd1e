/*
 * Takes a document from the chosen file to a stored draft offer. parseNewFile clears the state of
 * the previous file and calls parseFile, which keeps the answer, may offer the teaching wizard and
 * then looks up a supplier. The wizard and reparseWithVendor lead back to parseFile with a vendor
 * key. Cell edits write straight into m_result, and saveDraftOffer builds the offer from that same
 * document. The coroutines that go on after an await hold a QPointer to this object and stop if it
 * was destroyed meanwhile.
 */
#include "ponude/vm/doc_parse_preview_vm.h"
#include "core/files/writable_path.h"

#include "core/files/atomic_write.h"
#include "core/files/file_shown.h"
#include "core/offers/ponuda_api.h"
#include "core/preferences.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/utils/doc_parse_rules.h"
#include "utils/hr_format.h"
#include "utils/text_utils.h"

#include <QDir>
#include <QPointer>

using tesmor::isBlank;
using tesmor::trim;

// The user id is read once, here, and is 0 when the preferences hold none; a later change of it in
// the preferences is not seen by this object.
DocParsePreviewVM::DocParsePreviewVM(DocParseApi &api, PonudaApi &ponude, Preferences &prefs, DocParsePreviewUi ui,
                                     QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_ponude(ponude), m_ui(std::move(ui)),
      m_userId(prefs.getInt(QStringLiteral("user_id")).value_or(0))
{
}

QCoro::Task<void> DocParsePreviewVM::parseNewFile(QString path)
{
    m_filePath = path;
    m_result.reset();
    m_rawText.reset();
    m_flags.clear();
    m_suggested.reset();
    m_chosen.reset();
    m_selectedKey.reset();
    // Cleared for a new file but not for a repeated parse, so the wizard opens by itself at most
    // once per file.
    m_teachOffered = false;
    co_await parseFile(path, std::nullopt);
}

QCoro::Task<void> DocParsePreviewVM::parseFile(QString path, std::optional<QString> vendorKey)
{
    QPointer<DocParsePreviewVM> self(this);
    auto body = [this, self, path, vendorKey]() -> QCoro::Task<void> {
        ParsedDocResponse answer = co_await m_api.parsePdf(path, m_userId, vendorKey);
        if (!self)
            co_return;
        // Runs before the members are set, so that a reading refused here does not first replace
        // them.
        ponude::docparse::refuseEmptyReading(answer);
        m_result = answer;
        m_rawText = answer.rawText;
        // A new answer can be stored as a draft even if the previous one already was.
        m_draftSaved = false;
        // One flag per warning, at the same index: three warnings give three unset flags.
        // setWarningResolved checks its index against this list.
        m_flags = QList<bool>(answer.warnings.size(), false);
        if (offersProfileChoice())
            m_profilesAsked = false; // a new answer without a reading may ask once more
        safeNotify();
        // The flag must be set before the wizard is awaited: openTeachProfile calls parseFile
        // again, and a second answer without a profile would otherwise open the wizard once more
        // from inside the first call.
        if (noProfile() && !m_teachOffered) {
            m_teachOffered = true;
            co_await openTeachProfile();
            if (!self)
                co_return;
        }
        co_await trySuggestDobavljac();
    };
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(QString(), body);
    const std::optional<QString> failure = co_await std::move(op);
    if (!self || !failure)
        co_return;
    // The failure takes the place of the earlier result, so the preview shows it as the answer.
    // The raw text is left alone: after a failed repeat of the same file it can still be
    // downloaded or used for teaching.
    m_result = ParsedDocResponse::failure(*failure);
    safeNotify();
}

QCoro::Task<void> DocParsePreviewVM::openTeachProfile()
{
    if (!m_rawText || isBlank(*m_rawText)) {
        m_ui.snack(QString::fromUtf8("Nema raw_text za učenje profila."), PonudaSnackKind::info);
        co_return;
    }
    QPointer<DocParsePreviewVM> self(this);
    // Copied, because m_rawText can be replaced while the dialogs are open.
    const QString raw = *m_rawText;
    // The shop's own name, so that the wizard never takes it for the supplier.
    QString own;
    if (m_ui.ownCompanyName) {
        own = co_await m_ui.ownCompanyName();
        if (!self)
            co_return;
    }
    const std::optional<QString> key = co_await m_ui.teach(raw, m_userId, own);
    // A wizard closed without a key changes nothing.
    if (!self || !key || isBlank(*key) || !m_filePath)
        co_return;
    m_selectedKey = *key;
    safeNotify();
    co_await parseFile(*m_filePath, *key);
    if (!self)
        co_return;
    // The list read earlier lacks the profile just taught. Emptying it and clearing the flag lets
    // the next loadProfilesIfNeeded() ask the server again; both are needed, since either one
    // alone would stop it.
    m_profiles.clear();
    m_profilesAsked = false;
    safeNotify();
}

QCoro::Task<void> DocParsePreviewVM::reparseWithVendor()
{
    if (!m_filePath || !m_selectedKey || m_selectedKey->isEmpty())
        co_return;
    co_await parseFile(*m_filePath, *m_selectedKey);
}

QCoro::Task<void> DocParsePreviewVM::trySuggestDobavljac()
{
    if (!m_result || !m_result->doc)
        co_return;
    const QString name = trim(m_result->doc->vendorName.value_or(QString()));
    const QString oib = trim(m_result->doc->vendorOib.value_or(QString()));
    if (name.isEmpty() && oib.isEmpty())
        co_return;
    QPointer<DocParsePreviewVM> self(this);
    PonudaApi &ponude = m_ponude;
    auto lookup = [this, self, &ponude, name, oib]() -> QCoro::Task<void> {
        QList<Dobavljac> candidates;
        // The OIB is tried first; the name is searched only when the OIB is missing or finds
        // nobody.
        if (!oib.isEmpty())
            candidates = co_await ponude.searchDobavljaci(oib);
        if (candidates.isEmpty() && !name.isEmpty())
            candidates = co_await ponude.searchDobavljaci(name);
        if (!self || candidates.isEmpty())
            co_return;
        // The first candidate stands unless one has the document's name, compared without regard
        // to case. With candidates A and B and the name "b", B is picked.
        const Dobavljac *pick = &candidates.first();
        for (const Dobavljac &d : candidates)
            if (d.naziv.toLower() == name.toLower()) {
                pick = &d;
                break;
            }
        m_suggested = pick->naziv;
        // A supplier already chosen is kept when the same file is parsed again; parseNewFile is
        // what clears it.
        if (!m_chosen)
            m_chosen = pick->naziv;
        safeNotify();
    };
    // A failed lookup changes nothing and shows nothing.
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(QString(), lookup, {}, VmOperations::Busy::hidden);
    co_await std::move(op);
}

QCoro::Task<void> DocParsePreviewVM::loadProfilesIfNeeded()
{
    if (!m_profiles.isEmpty() || m_profilesAsked)
        co_return;
    // Set before the request, so that a second call during it does not ask again. It also stays
    // set after a failure or an empty list, until a wizard run or a new answer without a reading
    // clears it.
    m_profilesAsked = true;
    QPointer<DocParsePreviewVM> self(this);
    auto load = [this, self]() -> QCoro::Task<void> {
        QList<VendorProfile> list = co_await m_api.listVendorProfiles(m_userId);
        if (!self)
            co_return;
        m_profiles = list;
        safeNotify();
    };
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(QString(), load, {}, VmOperations::Busy::hidden);
    co_await std::move(op);
}

QCoro::Task<void> DocParsePreviewVM::downloadRawText()
{
    if (!m_rawText || isBlank(*m_rawText)) {
        m_ui.snack(QStringLiteral("Nema raw_text za preuzimanje."), PonudaSnackKind::info);
        co_return;
    }
    QPointer<DocParsePreviewVM> self(this);
    const QString text = *m_rawText;
    const std::optional<QString> folder = co_await m_ui.chooseFolder(QStringLiteral("Odaberite mapu za spremanje raw_text"));
    if (!self || !folder || isBlank(*folder))
        co_return;
    // The name carries the time to the second, so 14:07:09 ends it in _140709. Two downloads
    // within one second give the same name, which is why the path goes through firstFreeFilePath.
    const QString path = firstFreeFilePath(QDir(*folder).filePath(QStringLiteral("doc_parse_raw_%1.txt")
                                                    .arg(m_ui.now().toString(QStringLiteral("yyyyMMdd_HHmmss")))));
    // Awaits nothing; the co_return makes it the task that attempt() takes, so that a failed write
    // comes back as text.
    auto write = [path, text]() -> QCoro::Task<void> {
        writeFileAtomically(path, text.toUtf8());
        co_return;
    };
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(QString::fromUtf8("Greška pri spremanju: "), write, {}, VmOperations::Busy::hidden);
    const std::optional<QString> failure =
        co_await std::move(op);
    if (!self)
        co_return;
    if (failure) {
        m_ui.snack(*failure, PonudaSnackKind::error);
        co_return;
    }
    QCoro::Task<WrittenFile> opening = showWrittenFile(m_ui.openFile, path);
    const WrittenFile written = co_await std::move(opening);
    if (!self)
        co_return;
    // The file is already written at this point. If it could not be shown, the message is a
    // warning and not an error.
    m_ui.snack(QStringLiteral("Raw_text spremljen. ") + written.said,
               written.shown ? PonudaSnackKind::success : PonudaSnackKind::warning);
}

QCoro::Task<void> DocParsePreviewVM::saveDraftOffer()
{
    // One draft per answer, and none while another operation is busy.
    if (!hasDocument() || m_draftSaved || m_ops.busy())
        co_return;
    // An offer of no items is no draft of the document.
    if (m_result->doc->items.isEmpty()) {
        m_ui.snack(ponude::docparse::noItemsDraftText(), PonudaSnackKind::warning);
        co_return;
    }
    // A credit note or an invoice is no offer: said before the user is asked
    // for a number and a customer it would not be stored with.
    if (const std::optional<QString> other = ponude::docparse::notAnOfferText(*m_result->doc)) {
        m_ui.snack(*other, PonudaSnackKind::error);
        co_return;
    }
    QPointer<DocParsePreviewVM> self(this);
    auto draft = ponude::docparse::draftOfferFrom(*m_result->doc, m_chosen, m_ui.now());
    if (!draft && m_ui.askDraftDetails) {
        // What the document does not say, the user types: the draft is
        // stored with it, and the preview shows it from then on.
        QCoro::Task<std::optional<ponude::docparse::DraftDetails>> asking =
            m_ui.askDraftDetails(ponude::docparse::draftDetailsOf(*m_result->doc, m_chosen));
        const std::optional<ponude::docparse::DraftDetails> typed = co_await std::move(asking);
        // Checked again because the state may have changed while the dialog was open: another file
        // parsed, or the draft stored. The lines below also rely on m_result still holding a
        // document.
        if (!self || !typed || !hasDocument() || m_draftSaved || m_ops.busy())
            co_return;
        ParsedDoc &doc = *m_result->doc;
        // Read afresh after the dialog, so typed text fills just what is still empty. With the
        // number known and the customer missing, a typed number is ignored and the typed customer
        // is stored.
        const ponude::docparse::DraftDetails known = ponude::docparse::draftDetailsOf(doc, m_chosen);
        if (known.broj.isEmpty())
            doc.docNo = trim(typed->broj);
        if (known.kupac.isEmpty())
            doc.customerName = trim(typed->kupac);
        if (known.dobavljac.isEmpty())
            m_chosen = trim(typed->dobavljac);
        safeNotify();
        draft = ponude::docparse::draftOfferFrom(doc, m_chosen, m_ui.now());
    }
    // Reached when there is no dialog to ask with, or when the typed details still leave a gap.
    // What was typed stays in the document for the next try.
    if (!draft) {
        m_ui.snack(QString::fromUtf8("Nedostaju podaci (kupac/dobavljač/broj)."), PonudaSnackKind::warning);
        co_return;
    }
    PonudaApi &ponude = m_ponude;
    // A copy, so cell edits made while the request runs do not change what is sent.
    const ponude::docparse::DraftOffer d = *draft;
    auto save = [&ponude, d]() -> QCoro::Task<void> {
        co_await ponude.createPonuda(30, d.datum, d.dobavljac, d.kupac, QString(), d.stavke, d.broj);
    };
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(QString::fromUtf8("Greška pri spremanju: "), save);
    const std::optional<QString> failure = co_await std::move(op);
    if (!self)
        co_return;
    if (failure) {
        m_ui.snack(*failure, PonudaSnackKind::error);
        co_return;
    }
    // Set after the server took the offer, so a failed save can be tried again.
    m_draftSaved = true;
    safeNotify();
    // Stored as read, and said what it lacks or where its total differs
    // from the document's: nothing is lost or changed silently.
    const QString missing = ponude::docparse::missingFromDraft(*m_result);
    const QString totals = ponude::docparse::draftTotalsNote(*m_result->doc);
    if (missing.isEmpty()) {
        m_ui.snack(totals.isEmpty() ? QStringLiteral("Draft ponuda je spremljena.")
                                    : QStringLiteral("Draft ponuda je spremljena. ") + totals,
                   totals.isEmpty() ? PonudaSnackKind::success : PonudaSnackKind::warning);
        co_return;
    }
    // Both texts go into one arg() call, which fills the places in a single pass: a "%1" inside
    // the missing text would not be replaced.
    m_ui.snack(QString::fromUtf8("Draft ponuda je spremljena (stavki: %1), ali nije potpuna: %2. Provjeri "
                                 "stavke prema dokumentu.")
                       .arg(tesmor::formatIntHr(d.stavke.size()), missing) +
                   (totals.isEmpty() ? QString() : u' ' + totals),
               PonudaSnackKind::warning);
}

void DocParsePreviewVM::setSelectedVendorKey(const QString &key)
{
    // Just stores the key; the document is read with it when reparseWithVendor() runs.
    m_selectedKey = key;
    safeNotify();
}

void DocParsePreviewVM::setWarningResolved(int index, bool resolved)
{
    if (index < 0 || index >= m_flags.size())
        return;
    m_flags[index] = resolved;
    safeNotify();
}

void DocParsePreviewVM::markAllResolved()
{
    m_flags.fill(true);
    safeNotify();
}

void DocParsePreviewVM::useSuggestedSupplier()
{
    // With no suggestion this clears the choice.
    m_chosen = m_suggested;
    safeNotify();
}

ParsedItem *DocParsePreviewVM::item(int row)
{
    if (!hasDocument() || row < 0 || row >= m_result->doc->items.size())
        return nullptr;
    // Points into the current result, so use it at once and don't keep it: the next parse replaces
    // the list.
    return &m_result->doc->items[row];
}

// Cell edits are stored at once and redraw nothing: the field keeps what is typed.
void DocParsePreviewVM::setItemName(int row, const QString &text)
{
    if (ParsedItem *it = item(row))
        it->name = text;
}

void DocParsePreviewVM::setItemUom(int row, const QString &text)
{
    if (ParsedItem *it = item(row))
        it->uom = text;
}

void DocParsePreviewVM::setItemNumber(int row, NumberField field, const tesmor::TypedAmount &typed)
{
    ParsedItem *it = item(row);
    if (!it)
        return;
    // Text that gives no number empties the field. The other numbers are not recalculated: a new
    // quantity leaves lineTotal as it was.
    const std::optional<double> v = ponude::docparse::tryParseHr(typed);
    switch (field) {
    case NumberField::qty: it->qty = v; break;
    case NumberField::unitPrice: it->unitPrice = v; break;
    case NumberField::discountPercent: it->discountPercent = v; break;
    case NumberField::lineTotal: it->lineTotal = v; break;
    }
}

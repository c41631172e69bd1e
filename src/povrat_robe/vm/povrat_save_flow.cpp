/*
 * Stores one goods return on the server, logs it, then builds its PDF and opens it. The storing
 * half runs only when no earlier result for an equal draft is handed in. Both ways meet in one
 * StoredPovrat, from which the document half takes its number. The supplier comes first because
 * the insert needs its id.
 */
#include "povrat_robe/vm/povrat_save_flow.h"

#include "core/api/api_exception.h"
#include "core/company/company_profile_store.h"
#include "core/offers/ponuda_api.h"
#include "db/user_activity_logger.h"
#include "utils/hr_format.h"

namespace {

QCoro::Task<qint64> supplierId(PonudaApi &api, const PovratDraft &draft)
{
    // Typed text without a chosen hit is settled by its name alone.
    if (!draft.odabrani) {
        const qint64 id = co_await api.ensureDobavljacExists(draft.dobavljac);
        co_return id;
    }
    // Only a local hit's id fits the insert, so it is used without a request. If it is absent, the
    // save stops before anything is stored.
    if (draft.odabrani->local) {
        if (!draft.odabrani->id)
            throw TesmorException(QStringLiteral("Odabrani dobavljač nema ispravan ID."));
        co_return *draft.odabrani->id;
    }
    // Known from goods receipts: ensured by name, its own id is another list's.
    const qint64 id = co_await api.ensureDobavljacExists(draft.odabrani->naziv);
    co_return id;
}

} // namespace

QCoro::Task<WrittenFile> runPovratSave(PovratServices services, PovratDraft draft, QString izdavatelj,
                                   std::optional<StoredPovrat> stored, std::function<void(StoredPovrat)> onStored)
{
    StoredPovrat kept;
    // Equality covers the whole draft. A retry after a failed PDF skips the insert; the same retry
    // with one changed note inserts a second return.
    if (stored && stored->draft == draft) {
        kept = *stored;
    } else {
        const qint64 dobavljacId = co_await supplierId(services.api, draft);
        QList<Json> items;
        for (const PovratStavka &s : draft.stavke)
            items << s.toJson();
        const Json data = co_await services.api.insertPovratRobe(draft.datum, dobavljacId, draft.napomena, items);
        kept.draft = draft;
        if (const Json *broj = tesmor::json::find(data, "broj_dokumenta"); broj && broj->is_string())
            kept.brojDokumenta = QString::fromStdString(broj->get<std::string>());
        // Called ahead of the log and the PDF, so if either throws, the caller already has what it
        // must pass as `stored` next time.
        if (onStored)
            onStored(kept);
        const QString details = QStringLiteral("Dobavljač: %1, Broj dok.: %2, Stavki: %3, Datum: %4")
                                    .arg(draft.dobavljac, kept.brojDokumenta.value_or(QString()))
                                    .arg(tesmor::formatIntHr(draft.stavke.size()))
                                    .arg(draft.datum.toString(QStringLiteral("dd.MM.yyyy")));
        co_await services.logger.create(QStringLiteral("Povrat robe"), QStringLiteral("Spremanje povrata robe"), details,
                                        QStringLiteral("povrat_robe"));
    }
    // This also applies to a reused return: one stored without a number fails here on each retry
    // and is not inserted again.
    if (!kept.brojDokumenta)
        throw TesmorException(QStringLiteral("Poslužitelj nije vratio broj dokumenta."));

    CompanyProfile profile = co_await services.profiles.getOrFetchProfile();
    const std::optional<QString> logoUrl = profile.logoUrl;
    std::optional<QByteArray> logo = co_await services.profiles.getLogoBytes(logoUrl);
    povrat_robe::PovratPdfInput input{izdavatelj,     *kept.brojDokumenta, std::move(profile), std::move(logo),
                                      draft.datum,    draft.dobavljac,     draft.napomena,     draft.stavke};
    FolderResolver folders(services.prefs, services.chooser, services.documentsFolder);
    const QString path = co_await povrat_robe::generatePovratRobePDF(std::move(input), folders, services.pdfOptions);
    QCoro::Task<WrittenFile> showing = showWrittenFile(services.opener, path);
    WrittenFile written = co_await std::move(showing);
    co_return written;
}

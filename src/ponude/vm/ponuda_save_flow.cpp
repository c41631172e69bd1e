/*
 * Runs one offer's save as a single coroutine: store or replace it on the server, report that
 * through the callback, write and open the PDF, then log; a throw at any step skips the later
 * ones.
 */
#include "ponude/vm/ponuda_save_flow.h"

#include "core/offers/ponuda_api.h"
#include "db/user_activity_logger.h"
#include "ponude/utils/ponuda_pdf_flow.h"

#include <stdexcept>

namespace ponude {

QCoro::Task<WrittenFile> runPonudaSave(NovaPonudaServices services, PonudaSaveInput input,
                                       std::function<void(Ponuda saved)> onStored)
{
    // `stored` wins over `replacing`: when it is set, both server calls and `onStored` are
    // skipped.
    Ponuda offer = input.stored ? *input.stored : input.offer;
    if (!input.stored && input.replacing) {
        // The same offer, its number and date as the server keeps them.
        offer.id = input.replacing->id;
        offer.brojPonude = input.replacing->brojPonude;
        offer.datum = input.replacing->datum;
        co_await services.api.replacePonuda(offer, input.supplier);
        if (onStored)
            onStored(offer);
    } else if (!input.stored) {
        co_await services.api.insertPonuda(offer, input.supplier);
        if (onStored)
            onStored(offer);
    }
    FolderResolver folders(services.prefs, services.chooser, services.documentsFolder);
    PonudaPdfServices pdf{services.api, services.profiles, folders, services.opener};
    // Nobody is asked whether the editor is still shown: the save ends the same either way.
    const std::function<bool()> always;
    // `offer` is moved away here, so `onStored` must have had its copy before this point.
    QCoro::Task<std::optional<WrittenFile>> writing =
        writeAndOpenPonudaPdf(pdf, std::move(offer), false, input.autor, always);
    const std::optional<WrittenFile> written = co_await std::move(writing);
    // An empty answer becomes an exception, giving the caller one failure path.
    if (!written)
        throw std::runtime_error("PDF ponude nije izrađen.");
    // Reached only with a written PDF, so a save that failed there and is resumed logs once.
    co_await services.logger.create(QStringLiteral("Ponude"), QStringLiteral("Kreirana nova ponuda"),
                                    input.auditDetails, QStringLiteral("ponuda"));
    co_return *written;
}

} // namespace ponude

/*
 * Gathers what an offer's PDF needs, one request after another, then has generatePonudaPDF write
 * it and showWrittenFile open it. Each result is kept in the coroutine's own frame and moved into
 * PonudaPdfInput, so nothing of the calling screen is touched.
 */
#include "ponude/utils/ponuda_pdf_flow.h"

#include "core/company/company_profile_store.h"
#include "core/offers/ponuda_api.h"
#include "ponude/utils/ponuda_pdf.h"

#include <stdexcept>

namespace ponude {

QCoro::Task<std::optional<WrittenFile>> writeAndOpenPonudaPdf(PonudaPdfServices services, Ponuda offer, bool loadItems,
                                                            QString autor, std::function<bool()> stillShown)
{
    // An empty callback counts as still shown, so a caller without a screen runs to the end.
    const auto shown = [&] { return !stillShown || stillShown(); };
    if (loadItems) {
        if (!offer.id)
            throw std::runtime_error(kPdfOfferWithoutId.toStdString());
        QList<PonudaStavka> items = co_await services.api.fetchStavkeZaPonudu(*offer.id);
        if (!shown())
            co_return std::nullopt;
        offer.stavke = std::move(items);
    }
    SettingsMap settings = co_await services.api.fetchSafeSettings();
    if (!shown())
        co_return std::nullopt;
    CompanyProfile profile = co_await services.profiles.getOrFetchProfile();
    const std::optional<QString> logoUrl = profile.logoUrl;
    std::optional<QByteArray> logo = co_await services.profiles.getLogoBytes(logoUrl);
    if (!shown())
        co_return std::nullopt;
    PonudaPdfInput input{std::move(offer), std::move(profile), std::move(logo), std::move(settings), std::move(autor)};
    const QString path = co_await generatePonudaPDF(std::move(input), services.folders);
    // The file is already written here: a closed screen only prevents the opening, and the PDF
    // stays in its folder.
    if (!shown())
        co_return std::nullopt;
    QCoro::Task<WrittenFile> showing = showWrittenFile(services.opener, path);
    WrittenFile written = co_await std::move(showing);
    co_return std::optional<WrittenFile>(std::move(written));
}

} // namespace ponude

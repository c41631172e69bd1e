#pragma once
// One road from a saved offer to its opened PDF, shared by the offer editor,
// the offer list, the offer details and the offers dashboard: the items
// (when the offer came from a list), the offer settings, the company profile
// and its logo, the document, then the file opened with the default viewer.
#include "core/files/file_shown.h"
#include "core/files/folder_resolver.h"
#include "core/offers/ponuda.h"
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class CompanyProfileStore;
class PonudaApi;

namespace ponude {

struct PonudaPdfServices
{
    PonudaApi &api;
    CompanyProfileStore &profiles;
    FolderResolver &folders;
    FileOpener opener;
};

// Raised for an offer without id when its items must be loaded.
inline const QString kPdfOfferWithoutId = QStringLiteral("ponuda nema ID.");

// Runs the road for `offer`. `loadItems`: the items are fetched by the
// offer's id first (list, dashboard); otherwise `offer.stavke` is used as it
// is (editor, details). `stillShown` is asked after every wait; when it
// answers false the road ends silently with nothing. Answers the written
// file's path, with the text that says where it is when no viewer showed it.
// Every failure is thrown; the caller shows it with its own prefix.
QCoro::Task<std::optional<WrittenFile>> writeAndOpenPonudaPdf(PonudaPdfServices services, Ponuda offer, bool loadItems,
                                                            QString autor, std::function<bool()> stillShown);

} // namespace ponude

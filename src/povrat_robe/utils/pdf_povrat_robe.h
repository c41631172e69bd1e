#pragma once
// The goods-return document: A4 pages with the company header (no empty logo
// square) and a footer on every page, the return's data (a long note goes on
// over the next pages), the item table whose title row starts every page, and
// the two signature columns.
#include "core/company/company_profile.h"
#include "core/files/atomic_write.h"
#include "core/fonts/fonts.h"
#include "core/pdf/pdf_document.h"
#include "povrat_robe/models/povrat_models.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class FolderResolver;

namespace povrat_robe {

inline constexpr const char *kPdfFolderKey = "pdf_povrati_folder";
inline const QString kPdfFolderTitle =
    QStringLiteral("Odaberite mapu za spremanje PDF dokumenata o povratu robe");

struct PovratPdfInput
{
    QString izdavatelj; // empty: a blank signature line
    QString brojDokumenta;
    CompanyProfile profile;
    std::optional<QByteArray> logo;
    QDate datum;
    QString dobavljac;
    QString napomena;
    QList<PovratStavka> stavke;
};

// What a test may replace: the fonts and a hook called after each written
// block of the file (a throw there is a write failing part-way).
struct PovratPdfOptions
{
    tesmor::DocumentFaces faces;
    AfterWriteBlock afterBlock;
};

// "povrat_" + the number made safe for a file name + ".pdf".
QString povratFileName(const QString &brojDokumenta);

// Builds the document (fonts loaded, logo decoded). Throws for a font that
// does not load or logo bytes that are not a PNG or JPEG image.
std::shared_ptr<pdf::PdfDocument> buildPovratRobeDocument(const PovratPdfInput &in,
                                                          const tesmor::DocumentFaces &faces = {});

// Lays the document out and renders it off the UI thread; between the two
// the folder is settled (the preference, else the chooser; a cancel gives
// the documents folder once). Writes the file at the first free name (a
// file of an earlier return with the same number, or one a viewer holds, is
// never replaced: "povrat_17-2.pdf" follows "povrat_17.pdf") through a save
// file, and answers the written path. Every failure reaches
// the caller; a font, logo or layout failure comes before any folder
// question, and no file is written.
QCoro::Task<QString> generatePovratRobePDF(PovratPdfInput in, FolderResolver &folders, PovratPdfOptions options = {});

} // namespace povrat_robe

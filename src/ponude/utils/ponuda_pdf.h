#pragma once
// The offer document: A4 pages with the company header and a footer on
// every page, the offer data, the item table, the totals, the legal notice,
// signature lines and, when a payee and an IBAN are set, a PDF417 symbol of
// the HUB-3 payment order.
#include "core/company/company_profile.h"
#include "core/fonts/fonts.h"
#include "core/pdf/pdf_document.h"
#include "core/offers/ponuda_api.h"
#include "core/offers/ponuda.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <memory>
#include <optional>

class FolderResolver;

namespace ponude {

inline constexpr const char *kPdfFolderKey = "pdf_ponude_folder";
inline const QString kPdfFolderTitle = QStringLiteral("Odaberite mapu za spremanje PDF ponuda");

// The fourteen lines of a HUB-3 payment order joined by "\n".
QString generateHub30Data(const QString &iban, const QString &model, const QString &opis, const QString &poziv,
                          const QString &primatelj, double amount);

// The payment model as the payment-slip barcode requires it: "HR" and two
// digits. A setting of two digits ("00") gets "HR" before it, "HRnn" stays;
// anything else (empty, other text) is the usual "HR00".
QString hub3Model(const QString &setting);
// The reference for `model`, from the offer number and date: the number's
// runs of digits and the date as "ddMMyyyy", joined by "-" (16/2026 of
// 15.12.2026 gives "16-2026-15122026"). At most four parts of at most 12
// digits, 22 characters in all; "HR99" takes no reference.
QString hub3Reference(const QString &model, const QString &brojPonude, const QDate &date);

// "ponuda_" + the number with \ / : * ? " < > | made "-" + ".pdf".
QString pdfFileName(const QString &brojPonude);

// A table cell: the text at 9 pt in `family` (bold or regular), at most
// `maxLines` lines, inset 4 pt on every side.
pdf::NodePtr pdfCell(const QString &text, const QString &family, bool bold = false,
                     pdf::HAlign align = pdf::HAlign::Left, int maxLines = 1);

struct PonudaPdfInput
{
    Ponuda offer;
    CompanyProfile profile;
    std::optional<QByteArray> logo;
    SettingsMap settings;
    QString autor;
};

// What the document shows besides the items, derived once.
struct PonudaPdfValues
{
    double iznos = 0;  // sum of the items' amounts without VAT
    double pdv = 0;    // sum of (ukupno − iznos)
    double ukupno = 0; // sum of the items' totals with VAT
    bool discountColumn = false;
    QString hub3; // empty: no barcode
};
PonudaPdfValues ponudaPdfValues(const PonudaPdfInput &in);

// Builds the document (fonts loaded, logo decoded). Throws for a font that
// does not load or logo bytes that are not a PNG or JPEG image.
std::shared_ptr<pdf::PdfDocument> buildPonudaDocument(const PonudaPdfInput &in,
                                                      const tesmor::DocumentFaces &faces = {});

// Lays the document out and renders it off the UI thread; between the two
// the folder is resolved (the preference, else the chooser). Writes
// "ponuda_<number>.pdf" there, replacing a file of that name, and answers
// its path. Every failure reaches the caller; a font, logo or layout
// failure comes before any folder question, and no file is written.
QCoro::Task<QString> generatePonudaPDF(PonudaPdfInput in, FolderResolver &folders,
                                       tesmor::DocumentFaces faces = {});

} // namespace ponude

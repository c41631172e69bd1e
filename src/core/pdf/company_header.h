#pragma once
#include "core/company/company_profile.h"
#include "core/pdf/pdf_layout.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <optional>

namespace pdf {

// The rules of the company header block, shared by the documents and the
// profile screen's preview.
namespace company_header {
// The trimmed address, ", " after a non-blank address, "OIB: " + the trimmed
// OIB when there is one; the whole trimmed at the end (an address without
// OIB keeps its comma).
QString addressLine(const CompanyProfile &p);
// Bank texts 1 and 2 that are not empty: the trimmed bank name and
// "IBAN " + the trimmed IBAN, the non-empty ones joined by "; ".
QStringList bankTexts(const CompanyProfile &p);
// The logo side: h_logo_size limited to 36..220.
int logoSide(const CompanyProfile &p);
} // namespace company_header

// Why a picture gave no image.
enum class PictureProblem
{
    none,
    notPicture, // no format this program reads
    cutShort,   // a PNG or JPEG whose file ends before the picture does
    tooLarge,   // more than kMostPicturePixels
    tooSmall,   // a logo whose longest side is under kLeastLogoSidePx
};

// The most pixels a picture may have to be read at all (a 12,000 × 10,000
// scan); the toolkit's own allocation limit is raised for one below it, so
// that a camera's 6,000 × 4,000 picture reads.
constexpr qint64 kMostPicturePixels = 120'000'000;

// The raster format of a picture's bytes, by their signature: "png", "jpeg",
// "gif", "bmp" or "webp"; empty for anything else (SVG, TIFF, ICO, text).
// These are the only pictures the program reads: each is read by its own
// reader, which takes nothing but the bytes it is given.
QByteArray pictureFormatOf(const QByteArray &bytes);
// The width and height a picture's header declares, read from the header
// of its format (PNG's IHDR, a JPEG's frame header, GIF's logical screen,
// BMP's info header, WebP's canvas) without decoding a pixel; none when the
// bytes are no picture of those formats or their header does not read.
// Either side may be above what a QSize holds, so each is whole and wide.
struct DeclaredSize
{
    qint64 width = 0;
    qint64 height = 0;
    qint64 pixels() const { return width * height; }
};
std::optional<DeclaredSize> declaredPictureSize(const QByteArray &bytes);
// What a refusal of any other file names: "PNG, JPEG, WebP, GIF ili BMP".
inline constexpr const char *kPictureFormatsText = "PNG, JPEG, WebP, GIF ili BMP";

// Every picture a user chooses, and every logo the program shows or prints,
// is read here: a picture of a format of pictureFormatOf, read by that
// format's reader alone (WebP by the WebP library where Qt has no reader for
// it); a null image for anything else, for a PNG or JPEG file cut short (the
// toolkit would fill the missing rows with grey and say nothing) and for one
// of more than kMostPicturePixels. `format` gets the format found ("png",
// "jpeg", "webp", ...), `problem` why there is no image.
QImage readPicture(const QByteArray &bytes, QByteArray *format = nullptr, PictureProblem *problem = nullptr);

// The company logo for a document: no bytes or empty ones give a null image;
// bytes that are no picture this program reads throw TesmorException.
QImage decodeLogo(const std::optional<QByteArray> &bytes);

// The company logo as every view and document draws it: turned as its EXIF
// data says, and none for no bytes, for bytes that are no picture (then
// `unreadable` is set) and for a picture too small to be a logo (a stored
// 1 × 1 placeholder would be blown up into a square of one colour).
QImage logoPicture(const std::optional<QByteArray> &bytes, bool *unreadable = nullptr);

// The smallest longest side a logo may have: below it a picture is no logo
// anyone can recognise in a header a few centimetres wide.
constexpr int kLeastLogoSidePx = 8;

// The longest side a logo is stored with: a document's header draws it a few
// centimetres wide, and a photo straight from a camera would only go over the
// server's upload limit.
constexpr int kLogoLongestSidePx = 1000;

// Bytes every document draws as they are, on any machine: PNG or JPEG.
bool isDocumentLogo(const QByteArray &bytes);

// A chosen (or stored) logo as every document can draw it, wherever the
// program runs: PNG and JPEG bytes of at most kLogoLongestSidePx as they
// are; a larger picture scaled down to it; any other picture this program
// reads (GIF, BMP, WebP, ...) re-encoded, as a JPEG when it was a JPEG or is
// an opaque photo, else as PNG, since the machine that prints may lack that
// format's reader; nothing for bytes that are no picture it reads or a
// picture under kLeastLogoSidePx, with the reason in `problem`. A JPEG turned
// by its EXIF data is kept as it is (every reader here turns it); a larger
// one is scaled turned.
std::optional<QByteArray> logoForDocuments(const QByteArray &bytes, PictureProblem *problem = nullptr);

// The offer document keeps an empty logo square without a logo; the
// goods-return document starts its text after the gap instead.
enum class HeaderVariant { Offer, GoodsReturn };

// The company header block at the top of every page: logo square, a 1 pt
// gap, the text column (title, address line, banks, extra line, contacts,
// work hours, slogan), 2 pt below. `logo` null means no logo.
NodePtr companyHeader(const CompanyProfile &profile, const QString &extraLine, const QString &family,
                      const QImage &logo, HeaderVariant variant);

} // namespace pdf

/*
 * Converts text to single Latin-2 bytes and encodes raw bytes as a PDF417 symbol, whose rectangles
 * become a layout node that can be painted at any size.
 */
#include "core/pdf/pdf417.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <zint.h>

namespace pdf {

QByteArray iso8859_2(const QString &text)
{
    QByteArray out;
    iconv_t cd = iconv_open("ISO-8859-2", "UTF-32LE");
    if (cd == iconv_t(-1)) {
        // Without the converter only ASCII is certain.
        for (const char32_t c : text.toUcs4())
            out.append(c < 0x80 ? char(c) : '?');
        return out;
    }
    for (char32_t c : text.toUcs4()) {
        // The code point goes in as four little-endian bytes, as UTF-32LE asks: Š (U+0160) is 60
        // 01 00 00 and comes out as the one byte A9.
        char in[4] = {char(c & 0xff), char((c >> 8) & 0xff), char((c >> 16) & 0xff), char((c >> 24) & 0xff)};
        char result[8];
        char *inPtr = in, *outPtr = result;
        size_t inLeft = 4, outLeft = sizeof result;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || outPtr - result != 1) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr); // reset after a failure
            out.append('?');
            continue;
        }
        out.append(result[0]);
    }
    iconv_close(cd);
    return out;
}

NodePtr pdf417(const QByteArray &data, int ecLevel, double w, double h)
{
    // The deleter frees the symbol on the throwing paths too.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> sym(ZBarcode_Create(), ZBarcode_Delete);
    if (!sym)
        throw LayoutError(QStringLiteral("Barkod se ne može izraditi."));
    sym->symbology = BARCODE_PDF417;
    sym->input_mode = DATA_MODE;
    sym->eci = 0;
    sym->option_1 = ecLevel;
    sym->show_hrt = 0;
    const int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    // Warnings rank below ZINT_ERROR and pass; the vector is checked because the loop below reads
    // it.
    if (rc >= ZINT_ERROR || ZBarcode_Buffer_Vector(sym.get(), 0) >= ZINT_ERROR || !sym->vector)
        throw LayoutError(QStringLiteral("Barkod se ne može izraditi: %1").arg(QString::fromLatin1(sym->errtxt)));
    std::vector<QRectF> rects;
    // The rectangles are copied, still in the generator's units, because the symbol is freed on
    // return.
    for (const zint_vector_rect *r = sym->vector->rectangles; r; r = r->next)
        rects.emplace_back(r->x, r->y, r->width, r->height);
    return std::make_shared<PdfRects>(std::move(rects), QSizeF(sym->vector->width, sym->vector->height), w, h);
}

} // namespace pdf

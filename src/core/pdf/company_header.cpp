#include "core/pdf/company_header.h"
#include "core/api/api_exception.h"
#include "utils/text_utils.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <webp/decode.h>

namespace pdf {

namespace {
QString t(const std::optional<QString> &v) { return v ? tesmor::trim(*v) : QString(); }
} // namespace

namespace company_header {

QString addressLine(const CompanyProfile &p)
{
    const QString address = t(p.address), oib = t(p.oib);
    QString line = address;
    if (!address.isEmpty())
        line += QStringLiteral(", ");
    if (!oib.isEmpty())
        line += QStringLiteral("OIB: ") + oib;
    return tesmor::trim(line);
}

QStringList bankTexts(const CompanyProfile &p)
{
    QStringList out;
    auto bank = [](const QString &name, const QString &iban) {
        QStringList parts;
        if (!name.isEmpty())
            parts << name;
        if (!iban.isEmpty())
            parts << QStringLiteral("IBAN ") + iban;
        return parts.join(QStringLiteral("; "));
    };
    for (const QString &b : {bank(t(p.bank1Name), t(p.bank1Iban)), bank(t(p.bank2Name), t(p.bank2Iban))})
        if (!b.isEmpty())
            out << b;
    return out;
}

int logoSide(const CompanyProfile &p) { return std::clamp(p.hLogoSize, 36, 220); }

} // namespace company_header

namespace {

bool isWebP(const QByteArray &bytes)
{
    return bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

// A WebP picture decoded by the WebP library itself, for a Qt without a
// WebP reader; a null image when it does not decode or is larger than any
// picture read. The image keeps the library's pixels (no second copy) and
// frees them when it goes.
QImage decodeWebP(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
    int width = 0, height = 0;
    if (!WebPGetInfo(data, size_t(bytes.size()), &width, &height) || width <= 0 || height <= 0
        || qint64(width) * height > kMostPicturePixels)
        return {};
    uint8_t *rgba = WebPDecodeRGBA(data, size_t(bytes.size()), &width, &height);
    if (!rgba)
        return {};
    return QImage(rgba, width, height, qsizetype(width) * 4, QImage::Format_RGBA8888,
                  [](void *pixels) { WebPFree(pixels); }, rgba);
}

quint32 bigEndian32(const QByteArray &bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// Whether a PNG or JPEG file ends before its picture does (a copy or a
// download cut short): a PNG's chunks must run whole up to its end chunk, a
// JPEG's last scan must be followed by its end marker.
bool cutShort(const QByteArray &bytes, const QByteArray &format)
{
    if (format == "png") {
        qsizetype at = 8; // the signature
        while (at + 12 <= bytes.size()) {
            const qint64 length = bigEndian32(bytes, at);
            if (at + 12 + length > bytes.size())
                return true;
            if (bytes.mid(at + 4, 4) == "IEND")
                return false;
            at += 12 + length;
        }
        return true;
    }
    if (format == "jpeg" || format == "jpg") {
        const qsizetype scan = bytes.lastIndexOf("\xFF\xDA");
        return scan < 0 || bytes.indexOf("\xFF\xD9", scan) < 0;
    }
    return false;
}

QImage readPictureAs(const QByteArray &bytes, QByteArray *format, PictureProblem *problem, bool refuseCut);

quint32 bigEndian16(const QByteArray &bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return (quint32(b[0]) << 8) | quint32(b[1]);
}

quint32 littleEndian16(const QByteArray &bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return quint32(b[0]) | (quint32(b[1]) << 8);
}

qint32 littleEndian32(const QByteArray &bytes, qsizetype at)
{
    return qint32(littleEndian16(bytes, at) | (littleEndian16(bytes, at + 2) << 16));
}

// A JPEG's size stands in its frame header (SOF0 .. SOF15 but for the
// table markers among them), after any number of other segments.
std::optional<DeclaredSize> jpegFrameSize(const QByteArray &bytes)
{
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (uchar(bytes[at]) != 0xFF)
            return std::nullopt;
        const uchar marker = uchar(bytes[at + 1]);
        if (marker == 0xFF) { // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // the end, or the pixels, before any frame header
            return std::nullopt;
        const qsizetype length = bigEndian16(bytes, at + 2);
        if (length < 2)
            return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > bytes.size())
                return std::nullopt;
            return DeclaredSize{bigEndian16(bytes, at + 7), bigEndian16(bytes, at + 5)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<DeclaredSize> declaredPictureSize(const QByteArray &bytes)
{
    const QByteArray format = pictureFormatOf(bytes);
    if (format == "png") {
        if (bytes.size() < 24 || bytes.mid(12, 4) != "IHDR")
            return std::nullopt;
        return DeclaredSize{bigEndian32(bytes, 16), bigEndian32(bytes, 20)};
    }
    if (format == "jpeg")
        return jpegFrameSize(bytes);
    if (format == "gif") {
        if (bytes.size() < 10)
            return std::nullopt;
        return DeclaredSize{littleEndian16(bytes, 6), littleEndian16(bytes, 8)};
    }
    if (format == "bmp") {
        // The old core header holds its sides in 16 bits; every later one in
        // 32 signed bits, a negative height meaning rows from the top.
        const qint32 header = littleEndian32(bytes, 14);
        if (header == 12)
            return bytes.size() < 22 ? std::nullopt
                                     : std::optional(DeclaredSize{littleEndian16(bytes, 18), littleEndian16(bytes, 20)});
        if (header < 16 || bytes.size() < 26)
            return std::nullopt;
        return DeclaredSize{std::abs(qint64(littleEndian32(bytes, 18))), std::abs(qint64(littleEndian32(bytes, 22)))};
    }
    if (format == "webp") {
        int width = 0, height = 0;
        if (!WebPGetInfo(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()), &width, &height))
            return std::nullopt;
        return DeclaredSize{width, height};
    }
    return std::nullopt;
}

QByteArray pictureFormatOf(const QByteArray &bytes)
{
    // Told by the bytes, never by the file's name: an SVG named logo.png is
    // an SVG, whose reader would open every file its references name.
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (isWebP(bytes))
        return "webp";
    // A bitmap's file header (14 bytes) and the size of its info header.
    if (bytes.size() >= 18 && bytes.startsWith("BM"))
        return "bmp";
    return {};
}

QImage readPicture(const QByteArray &bytes, QByteArray *format, PictureProblem *problem)
{
    return readPictureAs(bytes, format, problem, true);
}

namespace {

QImage readPictureAs(const QByteArray &bytes, QByteArray *format, PictureProblem *problem, bool refuseCut)
{
    const auto fail = [problem](PictureProblem why) {
        if (problem)
            *problem = why;
        return QImage();
    };
    if (problem)
        *problem = PictureProblem::none;
    const QByteArray found = pictureFormatOf(bytes);
    if (format)
        *format = found;
    if (found.isEmpty())
        return fail(PictureProblem::notPicture);
    // Told by the header before any reader sees the bytes: a reader asked
    // about a size it will not allocate answers nothing, which would read
    // as no picture at all.
    if (const std::optional<DeclaredSize> declared = declaredPictureSize(bytes);
        declared && declared->pixels() > kMostPicturePixels)
        return fail(PictureProblem::tooLarge);
    QByteArray data = bytes;
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    // Only the reader of the format the bytes are: none of the toolkit's
    // other readers (vector pictures follow links to other files) is ever
    // asked, whatever the bytes hold.
    QImageReader reader(&buf, found);
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    // A camera's picture is stored as taken and marked with how to turn it.
    reader.setAutoTransform(true);
    if (refuseCut && cutShort(bytes, found))
        return fail(PictureProblem::cutShort);
    if (const QSize size = reader.size(); size.isValid()) {
        const qint64 pixels = qint64(size.width()) * size.height();
        if (pixels > kMostPicturePixels)
            return fail(PictureProblem::tooLarge);
        // The toolkit refuses a picture whose pixels need more than its
        // limit (a camera's large PNG); this one may have what it needs, at
        // eight bytes a pixel (sixteen bits a channel).
        const int needMb = int(pixels * 8 / (1024 * 1024)) + 1;
        if (reader.allocationLimit() > 0 && needMb > reader.allocationLimit())
            reader.setAllocationLimit(needMb);
    }
    QImage image = reader.read();
    if (image.isNull() && isWebP(bytes)) {
        image = decodeWebP(bytes);
        if (format && !image.isNull())
            *format = "webp";
    }
    if (image.isNull())
        return fail(PictureProblem::notPicture);
    return image;
}

} // namespace

QImage logoPicture(const std::optional<QByteArray> &bytes, bool *unreadable)
{
    if (unreadable)
        *unreadable = false;
    if (!bytes || bytes->isEmpty())
        return {};
    // Any picture this program reads (the profile's chooser and the server
    // take GIF, WebP and BMP too): the document draws the decoded pixels,
    // whatever the file's format was. A logo stored cut short before
    // uploads were checked still prints as the toolkit reads it: refusing it
    // here would stop every document until someone uploads it again.
    const QImage img = readPictureAs(*bytes, nullptr, nullptr, false);
    if (img.isNull()) {
        if (unreadable)
            *unreadable = true;
        return {};
    }
    if (std::max(img.width(), img.height()) < kLeastLogoSidePx)
        return {};
    return img;
}

QImage decodeLogo(const std::optional<QByteArray> &bytes)
{
    bool unreadable = false;
    QImage img = logoPicture(bytes, &unreadable);
    if (unreadable)
        throw TesmorException(QStringLiteral("Logo tvrtke nije slika koja se može učitati."));
    return img;
}

bool isDocumentLogo(const QByteArray &bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xFF\xD8\xFF");
}

std::optional<QByteArray> logoForDocuments(const QByteArray &bytes, PictureProblem *problem)
{
    QByteArray format;
    QImage img = readPicture(bytes, &format, problem);
    if (img.isNull())
        return std::nullopt;
    if (std::max(img.width(), img.height()) < kLeastLogoSidePx) {
        if (problem)
            *problem = PictureProblem::tooSmall;
        return std::nullopt;
    }
    const bool jpeg = format == "jpeg" || format == "jpg";
    const bool large = std::max(img.width(), img.height()) > kLogoLongestSidePx;
    if (!large && (jpeg || format == "png"))
        return bytes;
    if (large)
        img = img.scaled(kLogoLongestSidePx, kLogoLongestSidePx, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const auto encoded = [&img](const char *as) {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        if (!img.save(&buffer, as, qstrcmp(as, "JPEG") == 0 ? 90 : -1))
            out.clear();
        return out;
    };
    // A photo stays a JPEG; a drawing (or anything with transparency) is a
    // PNG, unless an opaque picture makes a PNG of over 1 MB (a photo saved
    // in another format).
    QByteArray out = encoded(jpeg ? "JPEG" : "PNG");
    if (!jpeg && !img.hasAlphaChannel() && out.size() > 1024 * 1024) {
        const QByteArray photo = encoded("JPEG");
        if (!photo.isEmpty())
            out = photo;
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

NodePtr companyHeader(const CompanyProfile &profile, const QString &extraLine, const QString &family,
                      const QImage &logo, HeaderVariant variant)
{
    using Fit = PdfText::Fit;
    const double lineSize = profile.hLineSize;
    auto bold = [&](double size) { return TextStyle::of(family, size, true); };
    auto reg = [&](double size) { return TextStyle::of(family, size, false); };

    auto column = std::make_shared<PdfColumn>();
    const QString name = tesmor::trim(profile.name);
    auto title = std::make_shared<PdfBox>(
        text(name.isEmpty() ? QStringLiteral("—") : name, bold(profile.hTitleSize), HAlign::Left, Fit::Shrink));
    title->valign(VAlign::Center);
    column->add(title).space(0.7);
    column->add(text(company_header::addressLine(profile), reg(lineSize), HAlign::Left, Fit::Clip, 1)).space(0.7);

    const QStringList banks = company_header::bankTexts(profile);
    if (!banks.isEmpty()) {
        auto row = std::make_shared<PdfRow>();
        row->gap(10);
        for (const QString &b : banks) {
            auto cell = std::make_shared<PdfBox>(text(b, bold(lineSize), HAlign::Left, Fit::Shrink));
            cell->fixedHeight(lineSize + 2).valign(VAlign::Center);
            row->add(cell, Sizing::flex());
        }
        column->add(row);
    }
    const QString extra = tesmor::trim(extraLine);
    if (!extra.isEmpty())
        column->space(1.6).add(text(extra, bold(profile.hSubtitleSize), HAlign::Left, Fit::Clip, 1));

    auto contacts = std::make_shared<PdfFlow>(16, 0);
    if (!t(profile.phone).isEmpty())
        contacts->add(text(QStringLiteral("Mobitel: ") + t(profile.phone), reg(lineSize), HAlign::Left, Fit::Clip, 1));
    if (!t(profile.email).isEmpty())
        contacts->add(text(QStringLiteral("e-mail: ") + t(profile.email), reg(lineSize), HAlign::Left, Fit::Clip, 1));
    for (const QString &web : {t(profile.web1), t(profile.web2)}) {
        if (web.isEmpty())
            continue;
        TextStyle s = bold(lineSize);
        s.underline = true;
        contacts->add(text(web, s, HAlign::Left, Fit::Clip, 1));
    }
    column->space(1.6).add(contacts);

    if (!t(profile.workHours).isEmpty()) {
        column->space(1.6).add(text(QStringLiteral("Radno vrijeme :"), bold(lineSize), HAlign::Left, Fit::Clip, 1));
        column->space(0.7).add(text(t(profile.workHours), bold(lineSize), HAlign::Left, Fit::Clip, 1));
    }
    if (!t(profile.slogan).isEmpty()) {
        // "Italic" in the bold face: set upright, the face has no slant.
        column->space(0.7).add(text(t(profile.slogan),
                                    TextStyle::of(family, profile.hSloganSize, true, QColor(0xC6, 0x28, 0x28)),
                                    HAlign::Left, Fit::Clip, 1));
    }

    const double side = company_header::logoSide(profile);
    auto row = std::make_shared<PdfRow>();
    row->valign(VAlign::Top);
    if (!logo.isNull())
        row->add(std::make_shared<PdfImage>(logo, side, side), Sizing::fixed(side));
    else if (variant == HeaderVariant::Offer)
        row->add(std::make_shared<PdfSpace>(side, side), Sizing::fixed(side));
    row->add(hspace(1), Sizing::fixed(1));
    row->add(column, Sizing::flex());
    auto block = std::make_shared<PdfBox>(row);
    block->padding(QMarginsF(0, 0, 0, 2));
    return block;
}

} // namespace pdf

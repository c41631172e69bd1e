// Logos as a user picks them: a camera's large picture is read and scaled
// down (the toolkit's allocation limit would refuse it), a file cut short is
// refused with its reason instead of printing half grey, and a picture too
// large to read at all says so. Every picture is made here.
#include "core/pdf/company_header.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <webp/encode.h>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, 90))
        qFatal("cannot encode a test picture");
    return out;
}

// A picture with detail down to its last rows (a flat one would compress
// to nothing and hide a cut).
QImage drawing(QSize size, QImage::Format format)
{
    QImage image(size, format);
    image.fill(QColor(0xF4, 0xF1, 0xE8));
    QPainter p(&image);
    for (int i = 0; i < 40; ++i) {
        p.setPen(QPen(QColor::fromHsv((i * 37) % 360, 200, 200), std::max(1, size.width() / 300)));
        p.drawLine(0, size.height() * i / 40, size.width(), size.height() - size.height() * i / 40);
    }
    return image;
}

QByteArray lossless(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    uint8_t *out = nullptr;
    const size_t size =
        WebPEncodeLosslessRGBA(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()), &out);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

QByteArray littleEndian(quint32 v, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

QByteArray bigEndian(quint32 v, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

// A small picture of each readable format, made here (the toolkit writes
// no GIF: that one is the smallest GIF by hand, one pixel).
QByteArray made(const QByteArray &format)
{
    const QImage small = drawing(QSize(40, 30), QImage::Format_RGB32);
    if (format == "webp")
        return lossless(small);
    if (format == "gif")
        return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                          "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00;",
                          43);
    return encoded(small, format.constData());
}

// A small picture of each readable format whose header is rewritten to
// claim `side` x `side` (as far as the format's fields reach): the pixels
// stay those of the small picture.
QByteArray claiming(const QByteArray &format, quint32 side)
{
    QByteArray bytes = made(format);
    if (format == "webp") {
        // The lossless header: a signature byte, then 14 bits each for the
        // width and height less one.
        const quint32 bits = quint32(uchar(bytes[21])) | quint32(uchar(bytes[22])) << 8 |
                             quint32(uchar(bytes[23])) << 16 | quint32(uchar(bytes[24])) << 24;
        const quint32 sides = ((side - 1) & 0x3FFF) | ((side - 1) & 0x3FFF) << 14;
        return bytes.replace(21, 4, littleEndian((bits & 0xF0000000) | sides, 4));
    }
    if (format == "png")
        return bytes.replace(16, 4, bigEndian(side, 4)).replace(20, 4, bigEndian(side, 4));
    if (format == "gif")
        return bytes.replace(6, 2, littleEndian(side, 2)).replace(8, 2, littleEndian(side, 2));
    if (format == "bmp")
        return bytes.replace(18, 4, littleEndian(side, 4)).replace(22, 4, littleEndian(side, 4));
    // A JPEG's frame header: marker, length, precision, height, width.
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    if (frame < 0)
        qFatal("no frame header in the test JPEG");
    return bytes.replace(frame + 5, 2, bigEndian(side, 2)).replace(frame + 7, 2, bigEndian(side, 2));
}

} // namespace

class TstLogoPictures : public QObject
{
    Q_OBJECT
private slots:
    void logosAsChosen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QSize>("stored"); // the logo kept for documents (none when refused)
        const QByteArray png = encoded(drawing(QSize(600, 400), QImage::Format_ARGB32), "PNG");
        const QByteArray jpeg = encoded(drawing(QSize(600, 400), QImage::Format_RGB32), "JPEG");
        QTest::newRow("camera PNG 6000 x 4000, 16 bits a channel")
            << encoded(drawing(QSize(6000, 4000), QImage::Format_RGBA64), "PNG") << int(pdf::PictureProblem::none)
            << QSize(1000, 666);
        QTest::newRow("camera JPEG 6000 x 4000")
            << encoded(drawing(QSize(6000, 4000), QImage::Format_RGB32), "JPEG") << int(pdf::PictureProblem::none)
            << QSize(1000, 666);
        QTest::newRow("whole PNG") << png << int(pdf::PictureProblem::none) << QSize(600, 400);
        QTest::newRow("whole JPEG") << jpeg << int(pdf::PictureProblem::none) << QSize(600, 400);
        QTest::newRow("PNG cut in half") << png.left(png.size() / 2) << int(pdf::PictureProblem::cutShort) << QSize();
        QTest::newRow("PNG without its end") << png.left(png.size() - 12) << int(pdf::PictureProblem::cutShort)
                                             << QSize();
        QTest::newRow("JPEG cut in half") << jpeg.left(jpeg.size() / 2) << int(pdf::PictureProblem::cutShort)
                                          << QSize();
        QTest::newRow("JPEG without its end marker") << jpeg.left(jpeg.size() - 2)
                                                     << int(pdf::PictureProblem::cutShort) << QSize();
        QImage vast(20000, 10000, QImage::Format_Mono);
        vast.fill(0);
        QTest::newRow("200 million pixels") << encoded(vast, "PNG") << int(pdf::PictureProblem::tooLarge) << QSize();
        QTest::newRow("no picture") << QByteArray("%PDF-1.4 nije slika") << int(pdf::PictureProblem::notPicture)
                                    << QSize();
        // A format a logo may be beside PNG and JPEG, re-encoded (GIF: the
        // corpus' logos); any
        // other kind the toolkit happens to read is no logo.
        QTest::newRow("bmp") << encoded(drawing(QSize(300, 120), QImage::Format_RGB32), "BMP")
                             << int(pdf::PictureProblem::none) << QSize(300, 120);
        QTest::newRow("svg") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90\" height=\"40\">"
                                           "<rect width=\"90\" height=\"40\" fill=\"red\"/></svg>")
                             << int(pdf::PictureProblem::notPicture) << QSize();
        QTest::newRow("icon") << encoded(drawing(QSize(64, 64), QImage::Format_ARGB32), "ICO")
                              << int(pdf::PictureProblem::notPicture) << QSize();
        QTest::newRow("xpm text") << encoded(drawing(QSize(40, 20), QImage::Format_RGB32), "XPM")
                                  << int(pdf::PictureProblem::notPicture) << QSize();
    }
    void logosAsChosen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, problem);
        QFETCH(QSize, stored);
        pdf::PictureProblem why = pdf::PictureProblem::none;
        const std::optional<QByteArray> logo = pdf::logoForDocuments(bytes, &why);
        QCOMPARE(int(why), problem);
        QCOMPARE(logo.has_value(), stored.isValid());
        if (logo)
            QCOMPARE(QImage::fromData(*logo).size(), stored);
        QCOMPARE(pdf::readPicture(bytes, nullptr, &why).isNull(), !stored.isValid());
        QCOMPARE(int(why), problem);
    }

    // Every readable format is sized by its own header before a reader
    // decodes it: one whose header claims more pixels than any picture read
    // is refused as too large (never as no picture, which its reader alone
    // would say of a size it will not allocate), and its sides are told.
    void declaredSizesOfEveryFormat_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<quint32>("side"); // 0: as made
        QTest::addColumn<QSize>("declared");
        QTest::addColumn<int>("problem");
        const QList<QByteArray> formats{"png", "jpeg", "gif", "bmp", "webp"};
        for (const QByteArray &format : formats) {
            // Within what each header holds: 16 bits in GIF and JPEG, 14 in a
            // lossless WebP.
            const int huge = format == "webp" ? 16000 : 60000;
            QTest::addRow("%s of %d x %d", format.constData(), huge, huge)
                << format << quint32(huge) << QSize(huge, huge) << int(pdf::PictureProblem::tooLarge);
            QTest::addRow("%s as made", format.constData())
                << format << 0u << (format == "gif" ? QSize(1, 1) : QSize(40, 30)) << int(pdf::PictureProblem::none);
        }
    }
    void declaredSizesOfEveryFormat()
    {
        QFETCH(QByteArray, format);
        QFETCH(quint32, side);
        QFETCH(QSize, declared);
        QFETCH(int, problem);
        const QByteArray picture = side > 0 ? claiming(format, side) : made(format);
        const std::optional<pdf::DeclaredSize> size = pdf::declaredPictureSize(picture);
        QVERIFY(size.has_value());
        QCOMPARE(size->width, qint64(declared.width()));
        QCOMPARE(size->height, qint64(declared.height()));
        pdf::PictureProblem why = pdf::PictureProblem::notPicture;
        const QImage image = pdf::readPicture(picture, nullptr, &why);
        QCOMPARE(int(why), problem);
        QCOMPARE(image.isNull(), problem != int(pdf::PictureProblem::none));
    }

    // A logo stored cut short before uploads were checked still prints: a
    // document is never stopped by it.
    void aStoredLogoCutShortStillPrints()
    {
        const QByteArray jpeg = encoded(drawing(QSize(600, 400), QImage::Format_RGB32), "JPEG");
        QVERIFY(!pdf::decodeLogo(jpeg.left(jpeg.size() * 2 / 3)).isNull());
    }
};

QTEST_GUILESS_MAIN(TstLogoPictures)
#include "tst_logo_pictures.moc"

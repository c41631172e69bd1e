// Logos as a user picks them: a camera's large picture is read and scaled
// down (the toolkit's allocation limit would refuse it), a file cut short is
// refused with its reason instead of printing half grey, and a picture too
// large to read at all says so. Every picture is made here.
#include "core/pdf/company_header.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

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

// The shop's own logos and pictures that faults were found in, read as a
// chosen logo is read (stored as documents draw it, or refused with its
// reason) and as every view and document then draws it. Each row says what
// the file holds and the sound result.
#include "core/pdf/company_header.h"
#include "support/corpus.h"

#include <QImage>
#include <QTest>

class TstCorpusPictures : public QObject
{
    Q_OBJECT
private slots:
    void chosenAsLogo_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QSize>("drawn"); // as documents draw the stored logo; none when refused
        QTest::addColumn<QString>("look");
        using P = pdf::PictureProblem;
        // A JPEG cut at a third of its bytes: refused, never half grey.
        QTest::newRow("cut jpeg") << "files6/logo_krnji.jpg" << int(P::cutShort) << QSize() << "";
        // A text file named .png.
        QTest::newRow("text named png") << "files6/logo_lazni.png" << int(P::notPicture) << QSize() << "";
        QTest::newRow("transparent png") << "files6/logo_prozirni.png" << int(P::none) << QSize(600, 240)
                                         << "clear corner";
        QTest::newRow("animated gif") << "files6/logo_anim.gif" << int(P::none) << QSize(200, 80) << "";
        // 4000 x 50: scaled to the longest side kept, in proportion.
        QTest::newRow("strip 4000 x 50") << "files6/logo_traka.png" << int(P::none) << QSize(1000, 13) << "";
        QTest::newRow("1 x 1") << "files7/pictures7/logo_1x1.png" << int(P::tooSmall) << QSize() << "";
        // Blue at the top to orange at the bottom, not inverted.
        QTest::newRow("cmyk jpeg") << "files7/pictures7/logo_cmyk.jpg" << int(P::none) << QSize(800, 300)
                                   << "blue to orange";
        // Said to be marked to be shown turned, but the file carries no EXIF
        // block: shown as taken, blue left and the word right, alike in every
        // view and document (they all read it here).
        QTest::newRow("turned jpeg") << "files7/pictures7/logo_exif_rot.jpg" << int(P::none) << QSize(600, 200)
                                     << "blue left";
        QTest::newRow("16-bit grey") << "files7/pictures7/logo_siva16.png" << int(P::none) << QSize(640, 200)
                                     << "grey rising";
    }
    void chosenAsLogo()
    {
        QFETCH(QString, file);
        QFETCH(int, problem);
        QFETCH(QSize, drawn);
        QFETCH(QString, look);
        TESMOR_CORPUS_FILE(path, file);
        pdf::PictureProblem why = pdf::PictureProblem::none;
        const std::optional<QByteArray> stored = pdf::logoForDocuments(tesmor::test::corpusBytes(path), &why);
        QCOMPARE(int(why), problem);
        QCOMPARE(stored.has_value(), drawn.isValid());
        if (!stored)
            return;
        QVERIFY(pdf::isDocumentLogo(*stored));
        const QImage image = pdf::decodeLogo(stored);
        QCOMPARE(image.width(), drawn.width());
        QVERIFY2(std::abs(image.height() - drawn.height()) <= 1, qPrintable(QString::number(image.height())));
        if (look == u"clear corner") {
            // Transparent or white where nothing is drawn, never black.
            const QColor corner = image.pixelColor(0, 0);
            QVERIFY(corner.alpha() == 0 || corner.lightness() > 240);
        } else if (look == u"blue to orange") {
            const QColor top = image.pixelColor(image.width() / 2, 3);
            const QColor bottom = image.pixelColor(image.width() / 2, image.height() - 4);
            QVERIFY2(top.blue() > top.red() + 60, qPrintable(top.name()));
            QVERIFY2(bottom.red() > bottom.blue() + 60, qPrintable(bottom.name()));
        } else if (look == u"grey rising") {
            // Dark at the top to light at the bottom, in its own grey.
            const int x = image.width() / 2;
            const QColor a = image.pixelColor(x, 3), b = image.pixelColor(x, image.height() / 2),
                         c = image.pixelColor(x, image.height() - 4);
            QVERIFY2(a.lightness() < b.lightness() && b.lightness() < c.lightness(),
                     qPrintable(a.name() + b.name() + c.name()));
            QCOMPARE(a.red(), a.blue());
        } else if (look == u"blue left") {
            const QColor left = image.pixelColor(20, image.height() / 2);
            QVERIFY2(left.blue() > left.red() + 60, qPrintable(left.name()));
            QCOMPARE(image.pixelColor(image.width() - 10, 10), QColor(Qt::white));
        }
    }
};

QTEST_GUILESS_MAIN(TstCorpusPictures)
#include "tst_corpus_pictures.moc"

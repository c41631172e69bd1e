// The service intake PDF read back: which tick boxes are filled (sampled on
// a page rendered at 100 dpi beside their labels), the purchase-date row,
// a long fault description that moves the body onto a second page, and the
// values of the wrong kind that stop it.
#include "core/api/api_exception.h"
#include "core/pdf/pdf_document.h"
#include "servisni_obrazac/models/servis_values.h"
#include "servisni_obrazac/utils/servis_pdf.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace servis;

namespace {

// The arguments are the fields the tests vary; the rest is fixed filler. The names carry đ, š, č
// and ć, so reading "Šimić-Čačić" back shows that the page's font and text layer hold Croatian
// letters.
QVariantMap values(bool jamstvo, std::optional<QDate> kupnja, QStringList damage, QStringList kit, bool certificate)
{
    // A fixed moment instead of the clock: tickBoxes expects it back as "Datum predaje:
    // 05.03.2025.".
    QVariantMap m = initialValues(QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
    m[keys::prodajnoMjesto] = QStringLiteral("Poslovnica Centar");
    m[keys::ime] = QStringLiteral("Đurđa");
    m[keys::prezime] = QStringLiteral("Šimić-Čačić");
    m[keys::msisdn] = QStringLiteral("091 111 2222");
    m[keys::proizvodjac] = QStringLiteral("Alati Jug");
    m[keys::model] = QStringLiteral("Bušilica B12");
    m[keys::jamstvo] = jamstvo;
    // Without a date the key is not touched, so the map keeps whatever initialValues gave it.
    if (kupnja)
        m[keys::datumKupnje] = QDateTime(*kupnja, QTime(0, 0));
    m[keys::ostecenja] = damage;
    m[keys::oprema] = kit;
    m[keys::jamstveniList] = certificate;
    m[keys::opisKvara] = QStringLiteral("Ne pali se, miriše na spaljeno.");
    return m;
}

// The parsed document is kept with the bytes it came from. Pages count from 0, and an empty
// rectangle asks Poppler for the text of the whole page.
struct Read
{
    QByteArray bytes;
    std::unique_ptr<Poppler::Document> doc;
    QString text(int page) const { return doc->page(page)->text(QRectF()); }
};

// Generates the PDF, leaves a copy on disk for a person to look at, and parses the bytes in
// memory. Loading gives a null doc when the bytes are no PDF, so tickBoxes checks doc before it
// reads pages.
Read render(const QVariantMap &m, const QString &name)
{
    Read r;
    r.bytes = await(generatePdf(m));
    // TESMOR_TEST_OUTPUT names the folder for the copies; without it they go to the temp folder.
    // The name "dugi_opis" becomes servis_dugi_opis.pdf there.
    const QString out = qEnvironmentVariable("TESMOR_TEST_OUTPUT", QDir::tempPath());
    QDir().mkpath(out);
    QFile f(QDir(out).filePath(QStringLiteral("servis_%1.pdf").arg(name)));
    // The copy is a by-product: if it can't be opened for writing, the test still goes on with the
    // bytes in memory.
    if (f.open(QIODevice::WriteOnly))
        f.write(r.bytes);
    r.doc = Poppler::Document::loadFromData(r.bytes);
    return r;
}

// Whether the box before the `occurrence`th word `word` on page 0 holds a
// dot: the darkest pixel around the box's centre, which lies 4 pt + 6 pt
// left of the word's start.
std::optional<bool> tickedBefore(const Read &r, const QString &word, int occurrence)
{
    const std::unique_ptr<Poppler::Page> page = r.doc->page(0);
    int seen = 0;
    for (const auto &box : page->textList()) {
        // The counter moves only on a matching word, because || skips its right side for the
        // others. For BATERIJA#1 the first match compares 0 with 1 and is passed over, the second
        // compares 1 with 1 and is used.
        if (box->text() != word || seen++ != occurrence)
            continue;
        const QRectF b = box->boundingBox();
        // PDF coordinates are points, 72 to the inch, while the image has 100 pixels to the inch.
        // The factor must follow the resolution given to renderToImage, or the sample lands beside
        // the box.
        const double scale = 100.0 / 72.0;
        const QImage img = page->renderToImage(100, 100);
        // A word starting at 100 pt has its box centre at 90 pt, which is pixel 125. The height is
        // the middle of the word, as box and label share a line.
        const QPoint centre(qRound((b.left() - 10) * scale), qRound(b.center().y() * scale));
        // Starts at white and takes the darkest of nine pixels, so a centre rounded one pixel off
        // still meets the dot.
        int darkest = 255;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                darkest = qMin(darkest, qGray(img.pixel(centre + QPoint(dx, dy))));
        // A ring of the empty box's border lies 6 pt (8 px) away from the centre.
        return darkest < 100;
    }
    // No such word is a different answer from an empty box. Returning false here would let a label
    // that vanished from the page pass as unticked.
    return std::nullopt;
}

} // namespace

class TstServisPdf : public QObject
{
    Q_OBJECT
private slots:
    // An entry names a label and which of its appearances is meant, since BATERIJA stands first
    // among the damages (#0) and again among the accessories (#1). The comparison minds case:
    // JAMSTVENI follows the certificate argument, Jamstveni and Van follow the warranty.
    void tickBoxes_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QStringList>("ticked");   // word#occurrence
        QTest::addColumn<QStringList>("unticked"); // word#occurrence
        QTest::addColumn<bool>("purchaseRow");
        // With nothing noted, the "none" boxes NEMA and NIŠTA are filled instead of the lists
        // staying blank. A purchase date is given, yet its row stays away because there is no
        // warranty.
        QTest::newRow("nothing noted, no warranty")
            << values(false, QDate(2024, 1, 2), {}, {}, false)
            << QStringList{"NEMA#0", "NIŠTA#0", "Van#0"}
            << QStringList{"KABEL#0", "KUĆIŠTE#0", "RUČKA#0", "BATERIJA#0", "TIPKE#0", "OSTALO#0", "JAMSTVENI#0",
                           "BATERIJA#1", "KOFER#0", "PUNJAČ#0", "Jamstveni#0"}
            << false;
        // BATERIJA is given as an accessory alone, so its second box is filled and its first is
        // not. Both "none" boxes empty once their list has an entry.
        QTest::newRow("damage, accessories, warranty with its date")
            << values(true, QDate(2024, 2, 1), {"OSTALO", "KABEL"}, {"PUNJAČ", "BATERIJA"}, true)
            << QStringList{"KABEL#0", "OSTALO#0", "JAMSTVENI#0", "BATERIJA#1", "PUNJAČ#0", "Jamstveni#0"}
            << QStringList{"NEMA#0", "KUĆIŠTE#0", "BATERIJA#0", "NIŠTA#0", "KOFER#0", "Van#0"} << true;
        // The reverse of the row before: BATERIJA is now a damage, so #0 is filled and #1 is not.
        // Together the three rows show that the purchase row needs both the warranty and a date.
        QTest::newRow("warranty without a purchase date")
            << values(true, std::nullopt, {"BATERIJA"}, {}, false) << QStringList{"BATERIJA#0", "NIŠTA#0", "Jamstveni#0"}
            << QStringList{"NEMA#0", "BATERIJA#1", "JAMSTVENI#0", "Van#0"} << false;
    }
    void tickBoxes()
    {
        QFETCH(QVariantMap, values);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, unticked);
        QFETCH(bool, purchaseRow);
        // The row's name becomes part of the file name, blanks turned to underscores, so the rows
        // don't overwrite one another's copy.
        const Read r = render(values, QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        QVERIFY(r.doc);
        // tickedBefore looks at the first page alone, so the form has to fit on it.
        QCOMPARE(r.doc->numPages(), 1);
        const QString text = r.text(0);
        QVERIFY(text.contains(QStringLiteral("POTVRDA O PRIMITKU UREĐAJA NA SERVIS")));
        QVERIFY(text.contains(QStringLiteral("Šimić-Čačić")));
        QVERIFY(text.contains(QStringLiteral("Datum predaje: 05.03.2025.")));
        // Compared rather than just verified, so a purchase row that shows up uninvited fails as
        // well as one that is absent.
        QCOMPARE(text.contains(QStringLiteral("Datum kupnje")), purchaseRow);
        if (purchaseRow)
            QVERIFY(text.contains(QStringLiteral("Datum kupnje: 01.02.2024.")));
        // Both lists run through the same check with the opposite expectation, so a form with all
        // its boxes filled, or none, can't pass.
        for (const auto &[list, expected] : {std::pair{ticked, true}, std::pair{unticked, false}}) {
            for (const QString &entry : list) {
                const QStringList parts = entry.split(u'#');
                const auto got = tickedBefore(r, parts[0], parts[1].toInt());
                // Must come before the value is read: a label that was not found gives an empty
                // optional, and the message then tells that apart from a wrong tick.
                QVERIFY2(got, qPrintable(entry + QStringLiteral(" not found")));
                QVERIFY2(*got == expected, qPrintable(entry));
            }
        }
    }

    void longFaultDescriptionFlowsOn()
    {
        QVariantMap m = values(false, std::nullopt, {}, {}, false);
        // Numbered lines let the test look for the first and the last one. The full stop after the
        // number matters: "broj 1." does not match "broj 10.".
        QStringList lines;
        for (int i = 1; i <= 35; ++i)
            lines << QStringLiteral("Redak opisa kvara broj %1.").arg(i);
        m[keys::opisKvara] = lines.join(u'\n');
        const Read r = render(m, QStringLiteral("dugi_opis"));
        // The box grows with its text and moves whole to the next page; the
        // body goes on after it.
        QVERIFY(r.doc->numPages() >= 2);
        QVERIFY(r.text(0).contains(QStringLiteral("POTVRDA O PRIMITKU")));
        QVERIFY(!r.text(0).contains(QStringLiteral("Redak opisa kvara broj 1.")));
        QVERIFY(r.text(1).contains(QStringLiteral("Redak opisa kvara broj 1.")));
        QVERIFY(r.text(1).contains(QStringLiteral("Redak opisa kvara broj 35.")));
        // The signature belongs to the end of the body; finding it on the last page shows that
        // nothing after the long box was dropped.
        QVERIFY(r.text(r.doc->numPages() - 1).contains(QStringLiteral("Potpis Kupca")));
    }

    // An invalid QVariant in the value column stands for a key taken out of the map. The number 1
    // for the warranty shows that a value is not converted to the kind wanted.
    void wrongKindsStopIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("hand-over date as text") << keys::datumPredaje << QVariant(QStringLiteral("2025-03-05"));
        QTest::newRow("hand-over date missing") << keys::datumPredaje << QVariant();
        QTest::newRow("warranty as a number") << keys::jamstvo << QVariant(1);
        QTest::newRow("certificate missing") << keys::jamstveniList << QVariant();
    }
    void wrongKindsStopIt()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap m = values(false, std::nullopt, {}, {}, false);
        // Starts from values that are otherwise complete, so the one changed key is the sole cause
        // of the failure.
        if (value.isValid())
            m[key] = value;
        else
            m.remove(key);
        // The message carries the key itself, which ties the failure to the field that was
        // spoiled.
        QCOMPARE(failureOf(generatePdf(m)), QStringLiteral("Neispravna vrijednost polja %1.").arg(key));
    }

    // Checks the drawn box without a PDF in between: its size, then three pixels of it painted on
    // a plain image.
    void drawBoxShape()
    {
        pdf::Metrics metrics;
        for (bool ticked : {false, true}) {
            const pdf::NodePtr box = drawBox(ticked);
            QCOMPARE(box->naturalWidth(metrics), 12.0);
            // Offered a width of 100, the box still measures 12 and does not stretch.
            QCOMPARE(box->layout(metrics, 100), 12.0);
            QImage img(24, 24, QImage::Format_RGB32);
            // A new QImage holds undefined pixels, so it has to be filled before the gap between
            // border and dot can be compared with white.
            img.fill(Qt::white);
            QPainter p(&img);
            // Doubling makes the 12-unit box cover the 24 pixels, so pixel 12 is the middle, pixel
            // 1 lies on the border and pixel 5, about 2.5 units in, falls between them.
            p.scale(2, 2);
            box->paint(p, QPointF(0, 0));
            p.end();
            QCOMPARE(qGray(img.pixel(12, 12)) < 100, ticked); // the dot at the centre
            QVERIFY(qGray(img.pixel(1, 12)) < 100);           // the border
            QVERIFY(qGray(img.pixel(5, 12)) > 200);           // between border and dot
        }
    }
};

// Rendering and painting need a GUI application object, which this macro creates.
QTEST_MAIN(TstServisPdf)
#include "tst_servis_pdf.moc"

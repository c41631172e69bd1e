// Free texts longer than a page in the printed documents: the service intake
// form's fault description and note, the goods return's note and an item's
// name, the offer's note and an item's note (table rows taller than a page).
// Each PDF is
// read back with pdftotext: more than one page, every numbered line once and
// in order, and the page footer counting the pages it really has.
#include "ponude/utils/ponuda_pdf.h"
#include "povrat_robe/utils/pdf_povrat_robe.h"
#include "servisni_obrazac/models/servis_values.h"
#include "servisni_obrazac/utils/servis_pdf.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Picks both the document and the field that gets the long text. documentWith() tests for the
// return and offer values and treats the rest as the service form, where anything but ServiceFault
// lands in the note, so a new value needs its own branch there and in the test's isReturn and
// isOffer.
enum class Document { ServiceFault, ServiceNote, ReturnNote, ReturnItemName, OfferNote, OfferItemNote };

// `count` numbered lines, or one paragraph of `count` numbered words that
// the layout wraps itself.
QString numbered(int count, bool paragraph)
{
    // The numbers start at 1 and run without gaps, since the test rebuilds the same sequence to
    // compare with. numbered(3, false) gives "Redak opisa 1." to "Redak opisa 3." on three lines;
    // with paragraph set there is no line break at all, so the cuts are up to the wrapping.
    QStringList parts;
    for (int i = 1; i <= count; ++i)
        parts << (paragraph ? QStringLiteral("riječ%1").arg(i) : QStringLiteral("Redak opisa %1.").arg(i));
    return parts.join(paragraph ? u' ' : u'\n');
}

// Puts the long text into one field and short values into the others, so each numbered piece read
// back can come from one place only. The dates are fixed.
QByteArray documentWith(Document which, const QString &longText)
{
    if (which == Document::ReturnNote || which == Document::ReturnItemName) {
        const bool inName = which == Document::ReturnItemName;
        povrat_robe::PovratPdfInput in;
        in.brojDokumenta = QStringLiteral("PR-9/2026");
        in.profile.name = QStringLiteral("Tesmor elektro d.o.o.");
        in.datum = QDate(2026, 3, 5);
        in.dobavljac = QStringLiteral("Kabel-Trade d.o.o.");
        if (!inName)
            in.napomena = longText;
        // The long name sits in the middle row: one row comes before it, and "Sklopka" after it is
        // what the test looks for once the cut row has ended.
        in.stavke = {{QStringLiteral("K-1"), QStringLiteral("Kabel PP-Y 3×1,5"), 2.0},
                     {QStringLiteral("K-2"), inName ? longText : QStringLiteral("Utičnica"), 1.0},
                     {QStringLiteral("K-3"), QStringLiteral("Sklopka"), 4.0}};
        auto doc = povrat_robe::buildPovratRobeDocument(in);
        // The layout decides the pages and render() turns them into bytes, so the two calls stay
        // in this order, here and for the offer.
        doc->layout();
        return doc->render();
    }
    if (which == Document::OfferNote || which == Document::OfferItemNote) {
        const bool inItem = which == Document::OfferItemNote;
        ponude::PonudaPdfInput in;
        in.offer.brojPonude = QStringLiteral("12/2026");
        in.offer.kupac = QStringLiteral("Građevinar Kovač d.o.o.");
        in.offer.datum = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
        in.offer.daniValjanja = 30;
        if (!inItem)
            in.offer.napomena = longText;
        PonudaStavka::Values v;
        v.nabavna = 100;
        v.pdv = 25;
        v.kolicina = 3;
        in.offer.stavke = {PonudaStavka(QStringLiteral("Kabel PP-Y 3×1,5"), QStringLiteral("K1"), v),
                           PonudaStavka(QStringLiteral("Utičnica"), QStringLiteral("U1"), v),
                           PonudaStavka(QStringLiteral("Sklopka"), QStringLiteral("S1"), v)};
        // Set on the finished list, on the second of three items, so that the S1 row still follows
        // the one that is cut.
        if (inItem)
            in.offer.stavke[1].napomena = longText;
        in.profile.name = QStringLiteral("Tesmor elektro d.o.o.");
        auto doc = ponude::buildPonudaDocument(in);
        doc->layout();
        return doc->render();
    }
    QVariantMap m = servis::initialValues(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    m[servis::keys::ime] = QStringLiteral("Đurđa");
    m[servis::keys::opisKvara] = QStringLiteral("Ne pali se.");
    // Has to come after the short fault description above. For ServiceFault it replaces that text;
    // for ServiceNote the short description stays and the long text goes into the note.
    m[which == Document::ServiceFault ? servis::keys::opisKvara : servis::keys::napomena] = longText;
    // The service form is generated asynchronously, so the bytes are awaited here and there is no
    // separate layout and render step.
    return await(servis::generatePdf(m));
}

// The pages' texts, as pdftotext reads them.
QStringList pagesOf(const QByteArray &pdf, const QString &name)
{
    // The directory and the PDF in it are removed when the function returns; the caller gets plain
    // strings. A failure on the way gives an empty list, which the test's page count check then
    // turns into a failed row.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return {};
    // Closing writes out what QFile still buffers; pdftotext opens the file by its path and would
    // otherwise read a part of it.
    f.close();
    const QString out = qEnvironmentVariable("TESMOR_TEST_OUTPUT");
    // Keeps a copy for looking at when the variable names a directory. The result of the copy does
    // not affect the test.
    if (!out.isEmpty())
        QFile::copy(path, QDir(out).filePath(QStringLiteral("flow_%1.pdf").arg(name)));
    QProcess p;
    // The last "-" sends the text to standard output. The encoding has to agree with fromUtf8()
    // below, or the "č" of "riječ" would not match.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // False when the program could not be started as well as when it ran for over 60 seconds.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // pdftotext ends a page with a form feed, so two pages "A\fB\f" split into "A", "B" and an
    // empty string. That last one is dropped, or the page count would be one too high and the last
    // page would seem to hold nothing.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace

class TstLongTextFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { tesmor::ensureFonts(); }

    void longTextsGoOnOverPages_data()
    {
        QTest::addColumn<Document>("document");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("paragraph");
        // False for the service rows, whose pages are not checked for the "Stranica x od y" text.
        QTest::addColumn<bool>("footer");
        QTest::newRow("service: 80-line fault description") << Document::ServiceFault << 80 << false << false;
        QTest::newRow("service: 150-line note") << Document::ServiceNote << 150 << false << false;
        QTest::newRow("service: one long paragraph") << Document::ServiceFault << 1500 << true << false;
        QTest::newRow("return: 45-line note") << Document::ReturnNote << 45 << false << true;
        QTest::newRow("return: 60-line note") << Document::ReturnNote << 60 << false << true;
        QTest::newRow("return: 200-line note") << Document::ReturnNote << 200 << false << true;
        QTest::newRow("return: one long paragraph") << Document::ReturnNote << 2500 << true << true;
        QTest::newRow("return: an item's 90-line name") << Document::ReturnItemName << 90 << false << true;
        QTest::newRow("return: an item's 300-line name") << Document::ReturnItemName << 300 << false << true;
        QTest::newRow("offer: 400-line note") << Document::OfferNote << 400 << false << true;
        QTest::newRow("offer: an item's 70-line note") << Document::OfferItemNote << 70 << false << true;
        QTest::newRow("offer: an item's 250-line note") << Document::OfferItemNote << 250 << false << true;
        QTest::newRow("offer: an item's note of one long paragraph")
            << Document::OfferItemNote << 2500 << true << true;
        QTest::newRow("offer: one long paragraph") << Document::OfferNote << 2500 << true << true;
    }
    void longTextsGoOnOverPages()
    {
        QFETCH(Document, document);
        QFETCH(int, count);
        QFETCH(bool, paragraph);
        QFETCH(bool, footer);
        // The row's name as a file name: "return: 45-line note" becomes "return_45_line_note".
        const QString name =
            QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), "_");
        const QStringList pages = pagesOf(documentWith(document, numbered(count, paragraph)), name);
        QVERIFY2(pages.size() > 1, qPrintable(QStringLiteral("%1 page(s)").arg(pages.size())));

        // Every numbered piece once, in order, wherever the pages cut.
        const QRegularExpression piece(paragraph ? QStringLiteral("riječ(\\d+)") : QStringLiteral("Redak opisa (\\d+)\\."));
        // Matched page by page, so a piece torn apart by a page break counts as missing.
        QList<int> seen;
        for (const QString &page : pages)
            for (const auto &match : piece.globalMatch(page))
                seen << match.captured(1).toInt();
        QList<int> expected;
        for (int i = 1; i <= count; ++i)
            expected << i;
        // Comparing whole lists finds a lost, a repeated and a misplaced piece alike: a second
        // line printed twice would read 1, 2, 2, 3 against 1, 2, 3.
        QCOMPARE(seen, expected);

        // What follows the text is still printed, on the last page.
        const bool isReturn = document == Document::ReturnNote || document == Document::ReturnItemName;
        const bool isOffer = document == Document::OfferNote || document == Document::OfferItemNote;
        const QString after = isReturn ? QStringLiteral("Preuzeo:")
                              : isOffer ? QStringLiteral("Ukupno s PDV-om:")
                                        : QStringLiteral("Datum preuzimanja servisiranog");
        QVERIFY(pages.last().contains(after));
        // The rows after a cut one follow it, once.
        if (document == Document::ReturnItemName || document == Document::OfferItemNote) {
            const QString next = isReturn ? QStringLiteral("Sklopka") : QStringLiteral("S1");
            // One string for the whole document, so positions on different pages can be compared.
            const QString all = pages.join(QString());
            // Neither text may appear anywhere else in its document, or the count would no longer
            // be 1.
            QCOMPARE(all.count(next), 1);
            // The number is the highest one, so no longer number can begin with it and be found
            // too early. That the piece exists is known from the comparison above.
            const QString lastPiece = paragraph ? QStringLiteral("riječ%1").arg(count)
                                                : QStringLiteral("Redak opisa %1.").arg(count);
            QVERIFY(all.indexOf(next) > all.indexOf(lastPiece));
        }
        // The total expected in the footer is the number of pages read back, not a count the
        // document gives of itself. On failure the end of the page's text is shown.
        if (footer)
            for (int i = 0; i < pages.size(); ++i)
                QVERIFY2(pages[i].contains(QStringLiteral("Stranica %1 od %2").arg(i + 1).arg(pages.size())),
                         qPrintable(pages[i].right(200)));
    }
};

QTEST_MAIN(TstLongTextFlow)
#include "tst_long_text_flow.moc"

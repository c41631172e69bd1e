// The offer PDF: the HUB-3 text, the file name, what the pages show (read
// back with poppler), the company header's geometry, the barcode read back
// by a decoder, the folder question and the failures that write nothing.
#include "core/files/folder_resolver.h"
#include "core/pdf/company_header.h"
#include "core/pdf/pdf417.h"
#include "ponude/utils/ponuda_pdf.h"
#include "support/failure_of.h"
#include "support/scripted_chooser.h"
#include "support/test_env.h"

#include <poppler-qt6.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QImageWriter>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

using namespace ponude;

namespace {

// Builds one offer line with supplier discount, margin and VAT fixed at 10, 20 and 25 percent, so
// a test varies just the price, the customer's discount, the quantity and the note. The quantity
// defaults to 3, which the expected totals rely on.
PonudaStavka item(QString naziv, QString sifra, double nabavna, double kupcevRabat, double kolicina = 3,
                  QString napomena = {})
{
    PonudaStavka::Values v;
    v.nabavna = nabavna;
    v.rabat = 10;
    v.marza = 20;
    v.pdv = 25;
    v.kupcevRabat = kupcevRabat;
    v.kolicina = kolicina;
    v.napomena = std::move(napomena);
    return PonudaStavka(std::move(naziv), std::move(sifra), v);
}

// The item behind the expected amounts: 100 less 10 % is 90, plus 20 % is 108, less the customer's
// 5 % is 102,60, and three pieces make 307,80. VAT of 25 % adds 76,95, giving 384,75.
PonudaStavka itemA() { return item(QStringLiteral("Kabel PP-Y 3×1,5"), QStringLiteral("K1"), 100, 5); }

// The order of the entries matters: tests change or erase them by position, with 0 the recipient,
// 1 the IBAN, 2 the model and 3 the description. A new entry belongs at the end, or those indexes
// must move too.
SettingsMap paymentSettings()
{
    return {{QStringLiteral("primatelj"), QStringLiteral("Tesmor elektro d.o.o.")},
            {QStringLiteral("iban"), QStringLiteral("HR17 2360 0001 1012 3456 5")},
            {QStringLiteral("model"), QStringLiteral("00")},
            {QStringLiteral("opis_placanja"), QStringLiteral("Plaćanje po ponudi br. {BROJ}")}};
}

// Complete offer with a fixed number and date, from which the expected file name, page texts and
// payment reference follow. Without settings the barcode text is empty, even though the profile
// below carries an IBAN: the payment data come from the settings, not from the profile.
PonudaPdfInput offerInput(QList<PonudaStavka> items, SettingsMap settings = {})
{
    PonudaPdfInput in;
    in.offer.brojPonude = QStringLiteral("12/2026");
    in.offer.kupac = QStringLiteral("Građevinar Kovač d.o.o.");
    in.offer.datum = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
    in.offer.daniValjanja = 30;
    in.offer.stavke = std::move(items);
    in.profile.name = QStringLiteral("Tesmor elektro d.o.o.");
    in.profile.address = QStringLiteral("Ilica 12, Zagreb");
    in.profile.oib = QStringLiteral("12345678903");
    in.profile.bank1Name = QStringLiteral("Zagrebačka banka");
    in.profile.bank1Iban = QStringLiteral("HR1723600001101234565");
    in.profile.phone = QStringLiteral("091 234 5678");
    in.profile.email = QStringLiteral("info@tesmor.hr");
    in.profile.web1 = QStringLiteral("www.tesmor.hr");
    in.profile.workHours = QStringLiteral("pon–pet 8–16, sub 8–13");
    in.profile.slogan = QStringLiteral("Struja bez stresa");
    in.profile.subtitle = QStringLiteral("Veleprodaja i maloprodaja elektromaterijala");
    in.settings = std::move(settings);
    in.autor = QStringLiteral("Ivana Šimić");
    return in;
}

// The barcode text is one field per line. The list counts from 0, while the test rows count lines
// from 1.
QStringList hubLines(const PonudaPdfInput &in) { return ponudaPdfValues(in).hub3.split(u'\n'); }

// Renders the document and reads its pages' text.
struct Rendered
{
    QByteArray bytes;
    // Null when poppler can't parse the bytes, so a test should check it before calling page().
    std::unique_ptr<Poppler::Document> doc;
    // Pages count from 0, and the null rectangle asks poppler for the text of the whole page.
    QString page(int i) const { return doc->page(i)->text(QRectF()); }
};
// Lays the document out before rendering it, then loads the resulting bytes with poppler, so the
// checks see what a PDF reader would see and not the node tree.
Rendered render(const PonudaPdfInput &in)
{
    auto d = buildPonudaDocument(in);
    d->layout();
    Rendered r;
    r.bytes = d->render();
    r.doc = Poppler::Document::loadFromData(r.bytes);
    return r;
}

// Text read back from a PDF can have spaces and line breaks where the layout put them, not where
// the source string had them. Both the page text and the expected text go through here before they
// are compared.
QString squeeze(QString s) { return s.remove(u' ').remove(u'\n'); }

// Depth-first search that tests a node before its children and stops at the first match. Offsets
// are added on the way down, so the position is relative to the starting node when the caller
// passes {} as the start. On no match it returns null and leaves the output point untouched.
const pdf::Node *find(const pdf::Node *n, const std::function<bool(const pdf::Node *)> &pred, QPointF at,
                      QPointF *where)
{
    if (pred(n)) {
        *where = at;
        return n;
    }
    for (const auto &c : n->children())
        if (auto *hit = find(c.node, pred, at + c.offset, where))
            return hit;
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test and pairs a slot with the one of the same name ending
// in _data, calling it once per row. QVERIFY and QCOMPARE return from the slot on failure, so
// later checks in that row are skipped.
class TstPonudaPdf : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other tests, so the fonts are set up before any document is laid out.
    void initTestCase() { tesmor::ensureFonts(); }

    void hub3_data()
    {
        QTest::addColumn<PonudaPdfInput>("input");
        // Line number within the barcode text, counted from 1.
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("expected");
        // The amount is in cents, padded with zeros to fifteen digits: 384,75 becomes 38475 with
        // ten zeros in front.
        QTest::newRow("A alone: amount") << offerInput({itemA()}, paymentSettings()) << 3 << "000000000038475";
        QTest::newRow("no items: fifteen zeros") << offerInput({}, paymentSettings()) << 3 << "000000000000000";
        QTest::newRow("header") << offerInput({}, paymentSettings()) << 1 << "HRVHUB30";
        QTest::newRow("IBAN spaces gone") << offerInput({}, paymentSettings()) << 10 << "HR1723600001101234565";
        SettingsMap s = paymentSettings();
        s[0].second = QString(30, u'R');
        // The placeholder stands twice and the text runs past the limit, so the row shows both
        // that each occurrence is replaced and that the cut comes after the replacement. The
        // number takes 21 characters and " i opet " 8, which leaves 6 of the 35 for the second
        // number: 123456.
        s[3].second = QStringLiteral("{BROJ} i opet {BROJ} ") + QString(40, u'x');
        PonudaPdfInput longOnes = offerInput({}, s);
        longOnes.offer.brojPonude = QStringLiteral("1234567890123456/2026"); // reference of 25 characters
        QTest::newRow("recipient cut to 25") << longOnes << 7 << QString(25, u'R');
        // Digits kept (the last twelve of a longer run); the date no longer fits.
        QTest::newRow("reference within 22") << longOnes << 12 << "567890123456-2026";
        QTest::newRow("description cut to 35, {BROJ} twice")
            << longOnes << 14 << QStringLiteral("1234567890123456/2026 i opet 123456");
        SettingsMap noModel = paymentSettings();
        // Erases the model entry itself, while the next row keeps the entry with an empty value.
        // Both must fall back to HR00.
        noModel.erase(noModel.begin() + 2);
        QTest::newRow("model absent") << offerInput({}, noModel) << 11 << "HR00";
        SettingsMap emptyModel = paymentSettings();
        emptyModel[2].second.clear();
        QTest::newRow("model empty") << offerInput({}, emptyModel) << 11 << "HR00";
        QTest::newRow("model") << offerInput({}, paymentSettings()) << 11 << "HR00";
        // The number's digit groups come first, then the offer date as ddMMyyyy: 12/2026 of 5
        // March 2026 gives 12-2026-05032026, 16 characters.
        QTest::newRow("reference") << offerInput({}, paymentSettings()) << 12 << "12-2026-05032026";
        QTest::newRow("description") << offerInput({}, paymentSettings()) << 14 << "Plaćanje po ponudi br. 12/2026";
    }
    void hub3()
    {
        QFETCH(PonudaPdfInput, input);
        QFETCH(int, line);
        QFETCH(QString, expected);
        const QStringList lines = hubLines(input);
        // Checked before indexing. The description is the fourteenth and last field, so a line
        // break after it would make the split return 15 parts.
        QCOMPARE(lines.size(), 14);
        QCOMPARE(lines[line - 1], expected);
    }

    // The payment-slip barcode's rules for the model ("HR" and two digits)
    // and, for the model HR00, the reference (digits in at most four parts
    // joined by "-", each at most 12 digits, at most 22 characters).
    void hub3ModelAndReferenceFollowTheFormat_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("broj");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("reference");
        // Takes plain literals and converts them from UTF-8, which keeps the rows below short.
        const auto row = [](const char *name, const char *setting, const char *broj, const char *model,
                            const char *reference) {
            QTest::newRow(name) << QString::fromUtf8(setting) << QString::fromUtf8(broj) << QString::fromUtf8(model)
                                << QString::fromUtf8(reference);
        };
        row("the usual offer", "00", "16/2026", "HR00", "16-2026-15122026");
        row("model written whole", "hr00", "16/2026", "HR00", "16-2026-15122026");
        row("blank model", " ", "16/2026", "HR00", "16-2026-15122026");
        row("text model", "abc", "16/2026", "HR00", "16-2026-15122026");
        row("letters in the number", "00", "P-16/2026-A", "HR00", "16-2026-15122026");
        // With the date this would make five parts, one too many, so the first two groups are
        // joined without a dash: 1 and 2 become 12.
        row("many parts run together", "00", "1/2/3/2026", "HR00", "12-3-2026-15122026");
        // With no digits to use, the date stands alone as the reference.
        row("no digits in the number", "00", "Ponuda", "HR00", "15122026");
        row("no reference for HR99", "99", "16/2026", "HR99", "");
        // The last twelve of the sixteen digits are kept. With a dash and the date that makes 21
        // characters, so here the date still fits under 22, unlike in the hub3 row whose number
        // also has a year.
        row("a long number keeps its end", "00", "1234567890123456", "HR00", "567890123456-15122026");
    }
    void hub3ModelAndReferenceFollowTheFormat()
    {
        QFETCH(QString, setting);
        QFETCH(QString, broj);
        QFETCH(QString, model);
        QFETCH(QString, reference);
        const QString m = ponude::hub3Model(setting);
        QCOMPARE(m, model);
        // Checks the shape apart from the exact value, so a new row with a mistyped expectation
        // can't pass with a malformed model.
        QVERIFY(QRegularExpression(QStringLiteral("^HR\\d\\d$")).match(m).hasMatch());
        const QString r = ponude::hub3Reference(m, broj, QDate(2026, 12, 15));
        QCOMPARE(r, reference);
        // The format rule is applied for HR00 alone; the HR99 row expects an empty reference,
        // which the pattern would reject.
        if (m == QLatin1String("HR00")) {
            QVERIFY(r.size() <= 22);
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d{1,12}(-\\d{1,12}){0,3}$")).match(r).hasMatch(), qPrintable(r));
        }
    }

    void noBarcodeWithoutPayeeOrIban_data()
    {
        QTest::addColumn<int>("blank"); // index in paymentSettings()
        QTest::newRow("no recipient") << 0;
        QTest::newRow("no IBAN") << 1;
    }
    void noBarcodeWithoutPayeeOrIban()
    {
        QFETCH(int, blank);
        SettingsMap s = paymentSettings();
        // Empties the value but keeps the entry, so this covers a setting that is present and
        // blank. The last check covers settings that are absent.
        s[size_t(blank)].second.clear();
        QVERIFY(ponudaPdfValues(offerInput({itemA()}, s)).hub3.isEmpty());
        QVERIFY(ponudaPdfValues(offerInput({itemA()})).hub3.isEmpty()); // no settings at all
    }

    void fileNames()
    {
        QCOMPARE(pdfFileName(QStringLiteral("12/2026")), QStringLiteral("ponuda_12-2026.pdf"));
        // Each character that can't stand in a file name on common systems turns into one dash;
        // none is dropped, so the letters stay apart.
        QCOMPARE(pdfFileName(QStringLiteral("a\\b:c*d?e\"f<g>h|i")), QStringLiteral("ponuda_a-b-c-d-e-f-g-h-i.pdf"));
    }

    void totalsOnThePage_data()
    {
        QTest::addColumn<QList<PonudaStavka>>("items");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("A alone") << QList<PonudaStavka>{itemA()}
                                 << QStringList{"Iznos bez PDV-a: 307,80 €", "PDV: 76,95 €", "Ukupno s PDV-om: 384,75 €"};
        QTest::newRow("no items") << QList<PonudaStavka>{}
                                  << QStringList{"Iznos bez PDV-a: 0,00 €", "PDV: 0,00 €", "Ukupno s PDV-om: 0,00 €"};
    }
    void totalsOnThePage()
    {
        QFETCH(QList<PonudaStavka>, items);
        QFETCH(QStringList, expected);
        const Rendered r = render(offerInput(items, paymentSettings()));
        QVERIFY(r.doc);
        // Both rows must fit on one page, because the checks below read page 0 and expect
        // "Stranica 1 od 1".
        QCOMPARE(r.doc->numPages(), 1);
        const QString text = squeeze(r.page(0));
        for (const QString &e : expected)
            QVERIFY2(text.contains(squeeze(e)), qPrintable(e + QStringLiteral(" in ") + text));
        QVERIFY(text.contains(squeeze(QStringLiteral("PONUDA br. 12/2026"))));
        QVERIFY(text.contains(squeeze(QStringLiteral("Izradio: Ivana Šimić"))));
        QVERIFY(text.contains(squeeze(QStringLiteral("Stranica 1 od 1"))));
        QVERIFY(text.contains(squeeze(QStringLiteral("Ilica 12, Zagreb, OIB: 12345678903"))));
    }

    // The customer's discount gets a column as soon as one item has a discount other than zero.
    // The second column gives up 50 points for it, from 269,28 to 219,28, and items without a
    // discount show a blank cell, not 0,00.
    void discountColumn()
    {
        // Returns the document together with its first table. The table pointer refers into the
        // document's body, so the caller has to keep the document alive as long as it uses the
        // table.
        auto table = [](const PonudaPdfInput &in) {
            auto doc = buildPonudaDocument(in);
            doc->layout();
            for (const auto &n : doc->body)
                if (auto *t = dynamic_cast<pdf::PdfTable *>(n.get()))
                    return std::make_pair(doc, t);
            return std::make_pair(doc, static_cast<pdf::PdfTable *>(nullptr));
        };
        // Text of the first text node in a cell. A cell without such a node gives an empty string,
        // so the checks for blank cells pass whether the cell holds no text node or an empty one.
        auto cellText = [](const pdf::PdfTable *t, int row, int col) {
            QPointF at;
            const pdf::Node *hit = find(
                t->row(row).cells[size_t(col)].get(), [](const pdf::Node *n) { return dynamic_cast<const pdf::PdfText *>(n); },
                {}, &at);
            return hit ? static_cast<const pdf::PdfText *>(hit)->text() : QString();
        };
        const auto [doc6, six] = table(offerInput({item("A", "1", 10, 0), item("B", "2", 10, 0)}));
        QCOMPARE(six->columnWidths().size(), size_t(6));
        QVERIFY(std::fabs(six->columnWidths()[1] - 269.28) < 0.01);

        // Row 0 is the heading, so the discounted item, second in the list, is row 2.
        const auto [doc7, seven] = table(offerInput({item("A", "1", 10, 0), item("B", "2", 10, 5), item("C", "3", 10, 0)}));
        QCOMPARE(seven->columnWidths().size(), size_t(7));
        QVERIFY(std::fabs(seven->columnWidths()[1] - 219.28) < 0.01);
        QCOMPARE(cellText(seven, 0, 5), QStringLiteral("Rabat (%)"));
        QCOMPARE(cellText(seven, 2, 5), QStringLiteral("5,00"));
        QCOMPARE(cellText(seven, 1, 5), QString());
        QCOMPARE(cellText(seven, 3, 5), QString());
    }

    // Notes made of spaces count as no note, both on the item and on the offer: the first would
    // add a table row, the second a box in the body.
    void notesOfBlanks()
    {
        PonudaPdfInput in = offerInput({item("A", "1", 10, 0, 1, QStringLiteral("   "))});
        in.offer.napomena = QStringLiteral("   ");
        auto doc = buildPonudaDocument(in);
        const auto boxes = std::count_if(doc->body.begin(), doc->body.end(),
                                         [](const auto &n) { return dynamic_cast<pdf::PdfBox *>(n.get()) != nullptr; });
        QCOMPARE(boxes, 0);
        for (const auto &n : doc->body)
            if (auto *t = dynamic_cast<pdf::PdfTable *>(n.get()))
                QCOMPARE(t->rowCount(), 2); // header and the item, no note row
    }

    void threePages()
    {
        QList<PonudaStavka> items;
        // Enough rows to spill over onto a third page. Changing the number of items or the height
        // of a row can change the page count expected below.
        for (int i = 0; i < 62; ++i)
            items << item(QStringLiteral("Artikl %1").arg(i), QStringLiteral("S%1").arg(i), 10 + i, 0, 1);
        const Rendered r = render(offerInput(items, paymentSettings()));
        QCOMPARE(r.doc->numPages(), 3);
        for (int p = 0; p < 3; ++p) {
            const QString t = squeeze(r.page(p));
            QVERIFY2(t.contains(squeeze(QStringLiteral("Tesmor elektro d.o.o."))), qPrintable(t));
            QVERIFY(t.contains(squeeze(QStringLiteral("Datum izrade: 05.03.2026"))));
            QVERIFY(t.contains(squeeze(QStringLiteral("Stranica %1 od 3").arg(p + 1))));
            // The column heading is expected on the first page and must be missing on the others,
            // so the table's heading row isn't repeated after a page break.
            QCOMPARE(t.contains(squeeze(QStringLiteral("Šifra"))), p == 0);
        }
    }

    void barcodeReadsBack()
    {
        const QString zxing = QStandardPaths::findExecutable(QStringLiteral("ZXingReader"));
        // A missing decoder fails the test instead of skipping it, so the barcode can't go
        // unchecked unnoticed.
        QVERIFY2(!zxing.isEmpty(), "ZXingReader (Debian package zxing-cpp-tools) is needed");
        SettingsMap s = paymentSettings();
        // Croatian letters force a real character conversion. At 19 characters the name stays
        // under the recipient's limit of 25, so nothing is cut.
        s[0].second = QStringLiteral("Šimić i kći žarulje");
        const PonudaPdfInput in = offerInput({itemA()}, s);
        const Rendered r = render(in);
        r.doc->setRenderHint(Poppler::Document::Antialiasing);
        r.doc->setRenderHint(Poppler::Document::TextAntialiasing);
        // The barcode is looked for on the last page. The decoder needs the bars drawn large
        // enough, which the resolution of 150 dpi decides.
        const QImage img = r.doc->page(r.doc->numPages() - 1)->renderToImage(150, 150);
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("last.png"));
        QVERIFY(img.save(png));
        QProcess bytesRun;
        // With -bytes the decoder prints the raw content without turning it into text, so the
        // comparison is exact to the byte.
        bytesRun.start(zxing, {QStringLiteral("-format"), QStringLiteral("PDF417"), QStringLiteral("-bytes"), png});
        QVERIFY(bytesRun.waitForFinished(60000));
        const QByteArray expected = pdf::iso8859_2(ponudaPdfValues(in).hub3);
        // The expected bytes come from the program's own converter, so this fixed byte anchors
        // them: in UTF-8 the same letter would take two bytes, C5 A0.
        QVERIFY(expected.contains("\xA9"));           // Š as one Latin-2 byte
        QCOMPARE(bytesRun.readAllStandardOutput(), expected);
        QProcess infoRun;
        // The second run, without -bytes, prints the readable report, which is where the error
        // correction level appears. Both spacings of that line are accepted.
        infoRun.start(zxing, {QStringLiteral("-format"), QStringLiteral("PDF417"), png});
        QVERIFY(infoRun.waitForFinished(60000));
        const QString info = QString::fromUtf8(infoRun.readAllStandardOutput());
        QVERIFY2(info.contains(QStringLiteral("EC Level:   2")) || info.contains(QStringLiteral("EC Level: 2")),
                 qPrintable(info));
    }

    // The company name starts one point right of the logo's square, whose side is held between 36
    // and 220: 20 becomes 36 and the text starts at 37, 300 becomes 220 and it starts at 221. The
    // offer keeps the square free even without a logo, while the goods return lets the text move
    // to 1.
    void headerGeometry_data()
    {
        QTest::addColumn<int>("logoSize");
        QTest::addColumn<bool>("withLogo");
        QTest::addColumn<int>("variant");
        QTest::addColumn<double>("textX");
        QTest::newRow("offer, side 20 gives 36") << 20 << false << int(pdf::HeaderVariant::Offer) << 37.0;
        QTest::newRow("offer, side 300 gives 220") << 300 << false << int(pdf::HeaderVariant::Offer) << 221.0;
        QTest::newRow("offer with logo") << 84 << true << int(pdf::HeaderVariant::Offer) << 85.0;
        QTest::newRow("return without logo") << 84 << false << int(pdf::HeaderVariant::GoodsReturn) << 1.0;
        QTest::newRow("return with logo") << 84 << true << int(pdf::HeaderVariant::GoodsReturn) << 85.0;
    }
    void headerGeometry()
    {
        QFETCH(int, logoSize);
        QFETCH(bool, withLogo);
        QFETCH(int, variant);
        QFETCH(double, textX);
        CompanyProfile p = offerInput({}).profile;
        p.hLogoSize = logoSize;
        QImage logo;
        if (withLogo) {
            // Twice as wide as high, so fitting it into the square of 84 scales by 0,42 and gives
            // 84 by 42.
            logo = QImage(200, 100, QImage::Format_RGB32);
            logo.fill(Qt::red);
        }
        const QString family = tesmor::loadDocumentFaces({});
        auto doc = std::make_shared<pdf::PdfDocument>();
        doc->header = pdf::companyHeader(p, QString(), family, logo, pdf::HeaderVariant(variant));
        doc->layout();
        QPointF at;
        const pdf::Node *title = find(
            doc->header.get(),
            [](const pdf::Node *n) {
                auto *t = dynamic_cast<const pdf::PdfText *>(n);
                return t && t->text() == QStringLiteral("Tesmor elektro d.o.o.");
            },
            {}, &at);
        QVERIFY(title);
        QCOMPARE(at.x(), textX);
        if (withLogo) {
            QPointF imgAt;
            // The cast is sound because the predicate has already matched on the type; the null
            // check follows it.
            auto *img = static_cast<const pdf::PdfImage *>(find(
                doc->header.get(), [](const pdf::Node *n) { return dynamic_cast<const pdf::PdfImage *>(n); }, {}, &imgAt));
            QVERIFY(img);
            QCOMPARE(img->imageRect(), QRectF(0, 0, 84, 42)); // fitted, proportions kept, top-left
        }
    }

    // Values are trimmed before they are joined. The address keeps its trailing comma even when no
    // OIB follows, and a missing address and OIB give an empty line. Bank texts skip a bank
    // without data, so the list has one entry or two here, and name and IBAN are joined by "; ".
    void headerRules()
    {
        CompanyProfile p;
        p.address = QStringLiteral(" Ilica 1 ");
        QCOMPARE(pdf::company_header::addressLine(p), QStringLiteral("Ilica 1,"));
        p.address.reset();
        QCOMPARE(pdf::company_header::addressLine(p), QString());
        p.oib = QStringLiteral(" 123 ");
        QCOMPARE(pdf::company_header::addressLine(p), QStringLiteral("OIB: 123"));
        p.bank2Iban = QStringLiteral(" HR12 ");
        QCOMPARE(pdf::company_header::bankTexts(p), QStringList{QStringLiteral("IBAN HR12")});
        p.bank1Name = QStringLiteral("ZABA");
        p.bank2Name = QStringLiteral("PBZ");
        QCOMPARE(pdf::company_header::bankTexts(p), (QStringList{QStringLiteral("ZABA"), QStringLiteral("PBZ; IBAN HR12")}));

        // Only the second bank: one cell across the whole text column.
        CompanyProfile only2 = offerInput({}).profile;
        only2.bank1Name.reset();
        only2.bank1Iban.reset();
        only2.bank2Name = QStringLiteral("PBZ");
        auto doc = std::make_shared<pdf::PdfDocument>();
        doc->header = pdf::companyHeader(only2, QString(), tesmor::loadDocumentFaces({}), QImage(),
                                         pdf::HeaderVariant::Offer);
        doc->layout();
        QPointF at;
        auto *bank = find(
            doc->header.get(),
            [](const pdf::Node *n) {
                auto *t = dynamic_cast<const pdf::PdfText *>(n);
                return t && t->text() == QStringLiteral("PBZ");
            },
            {}, &at);
        QVERIFY(bank);
        // The text column is the body width less 85, the same start that a logo side of 84 gives
        // in headerGeometry. A cell sharing the row with an empty first bank would be narrower.
        QVERIFY(std::fabs(bank->width() - (doc->bodyWidth() - 85)) < 0.01);
    }

    // The steps build on each other: the stored preference and the list of asked questions carry
    // over from one call to the next, so their order can't be changed freely.
    void folderQuestions()
    {
        TestEnv env;
        QTemporaryDir docs, chosen;
        // Its answer starts unset, which acts as a cancelled dialog.
        ScriptedChooser chooser;
        FolderResolver folders(*env.prefs, chooser.fn(), docs.path());
        const PonudaPdfInput in = offerInput({itemA()}, paymentSettings());

        // Unset: asks; cancel writes into the documents folder, nothing stored.
        QString path = await(generatePonudaPDF(in, folders));
        QCOMPARE(*chooser.asked, QStringList{kPdfFolderTitle});
        QCOMPARE(path, QDir(docs.path()).filePath(QStringLiteral("ponuda_12-2026.pdf")));
        QVERIFY(QFile::exists(path));
        QVERIFY(!env.prefs->contains(QString::fromLatin1(kPdfFolderKey)));

        // A choice is stored and used.
        *chooser.answer = QStringLiteral("  ") + chosen.path() + QStringLiteral(" ");
        // Nothing was stored after the cancel, so this call asks again. The spaces around the
        // answer are trimmed before the path is stored and used.
        path = await(generatePonudaPDF(in, folders));
        QCOMPARE(path, QDir(chosen.path()).filePath(QStringLiteral("ponuda_12-2026.pdf")));
        QCOMPARE(env.prefs->getString(QString::fromLatin1(kPdfFolderKey)).value_or(QString()), chosen.path());
        QCOMPARE(chooser.asked->size(), 2);
        // Stored and existing: no question, the file is replaced.
        path = await(generatePonudaPDF(in, folders));
        QCOMPARE(chooser.asked->size(), 2);

        // Deleted: asks again; cancel leaves the preference as it was.
        const QString gone = chosen.path();
        // The preference still names this folder, so the next call meets a stored path that no
        // longer exists.
        chosen.remove();
        chooser.answer->reset();
        path = await(generatePonudaPDF(in, folders));
        QCOMPARE(chooser.asked->size(), 3);
        // With the stored folder gone and the question cancelled, the file goes to the documents
        // folder again.
        QVERIFY(path.startsWith(docs.path()));
        QCOMPARE(env.prefs->getString(QString::fromLatin1(kPdfFolderKey)).value_or(QString()), gone);
    }

    void failuresWriteNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing font") << 0 << "Font se ne može učitati";
        QTest::newRow("logo that is no picture") << 1 << "Logo tvrtke nije slika";
    }
    void failuresWriteNothing()
    {
        QFETCH(int, kind);
        QFETCH(QString, error);
        TestEnv env;
        QTemporaryDir docs;
        ScriptedChooser chooser;
        FolderResolver folders(*env.prefs, chooser.fn(), docs.path());
        PonudaPdfInput in = offerInput({itemA()}, paymentSettings());
        tesmor::DocumentFaces faces;
        // Replaces the bold face alone; the other faces keep their defaults.
        if (kind == 0)
            faces.boldPath = QStringLiteral("/nonexistent/Kanit-Bold.ttf");
        if (kind == 1) {
            QImage gif(4, 4, QImage::Format_RGB32);
            gif.fill(Qt::blue);
            // Starts with the GIF signature but holds no picture, so a check of the first bytes
            // alone would accept it; it takes decoding to find out.
            QByteArray bytes("GIF89a");
            bytes.append(QByteArray(40, '\0'));
            in.logo = bytes;
        }
        const QString got = failureOf(generatePonudaPDF(in, folders, faces));
        QVERIFY2(got.contains(error), qPrintable(got));
        // The document has to fail before the folder question, so the user isn't asked where to
        // save a file that can't be made.
        QVERIFY(chooser.asked->isEmpty());
        QVERIFY(QDir(docs.path()).entryList(QDir::Files).isEmpty());
    }

    // A logo in any format Qt reads (the profile's chooser and the server
    // take them) is drawn: the offer's PDF is written with it.
    void logoOfAnyReadableFormat_data()
    {
        QTest::addColumn<QByteArray>("format");
        // The test encodes the logo itself, so a format gets a row just when this Qt installation
        // can both read and write it. WebP, for one, depends on an image plugin.
        for (const char *f : {"png", "jpg", "gif", "bmp", "webp"})
            if (QImageReader::supportedImageFormats().contains(f) && QImageWriter::supportedImageFormats().contains(f))
                QTest::newRow(f) << QByteArray(f);
    }
    void logoOfAnyReadableFormat()
    {
        QFETCH(QByteArray, format);
        QImage logo(120, 60, QImage::Format_RGB32);
        logo.fill(QColor(0x1E, 0x88, 0xE5));
        QByteArray bytes;
        QBuffer b(&bytes);
        QVERIFY(b.open(QIODevice::WriteOnly));
        QVERIFY(logo.save(&b, format.constData()));
        // Compares the size and not the pixels, because JPEG and other lossy formats change
        // colours.
        QCOMPARE(pdf::decodeLogo(bytes).size(), QSize(120, 60));
        TestEnv env;
        QTemporaryDir docs;
        // A stored folder that exists means no question, so the chooser below needs no script.
        env.prefs->setString(QString::fromLatin1(kPdfFolderKey), docs.path());
        FolderResolver folders(*env.prefs, ScriptedChooser().fn());
        PonudaPdfInput in = offerInput({itemA()}, paymentSettings());
        in.logo = bytes;
        const QString path = await(generatePonudaPDF(in, folders));
        QVERIFY(QFileInfo(path).size() > 0);
    }

    // A demo offer for a person to look at: $TESMOR_TEST_OUTPUT/ponuda_demo.pdf.
    void demoOffer()
    {
        // The items cover what is worth seeing: a discount that brings in the extra column, a long
        // name that has to wrap, an item note and larger quantities.
        QList<PonudaStavka> items{itemA(),
                                  item(QStringLiteral("Sklopka FID 40A Pilot, četveropolna, za razdjelnike s DIN "
                                                      "letvom i dodatnim kontaktom za signalizaciju kvara"),
                                       QStringLiteral("2204"), 48.2, 0, 2, QStringLiteral("Isporuka za 5 dana")),
                                  item(QStringLiteral("Žarulja LED E27 Luxen 10 kom"), QStringLiteral("0330"), 1.85, 0, 40),
                                  item(QStringLiteral("Utičnica šuko bijela"), QStringLiteral("0111"), 3.1, 10, 25)};
        PonudaPdfInput in = offerInput(items, paymentSettings());
        in.offer.napomena = QStringLiteral("Cijene vrijede uz plaćanje unaprijed. Isporuka na adresu kupca "
                                           "u Zagrebu besplatna za narudžbe iznad 300 €.");
        QImage logo(160, 160, QImage::Format_ARGB32);
        logo.fill(QColor(0x1E, 0x88, 0xE5));
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        logo.save(&b, "PNG");
        in.logo = png;
        const QString outDir = qEnvironmentVariable("TESMOR_TEST_OUTPUT", QDir::tempPath());
        // Created before the call, because a stored folder that doesn't exist would lead to the
        // folder question, and the file would land somewhere else.
        QDir().mkpath(outDir);
        TestEnv env;
        env.prefs->setString(QString::fromLatin1(kPdfFolderKey), outDir);
        FolderResolver folders(*env.prefs, ScriptedChooser().fn());
        // Sets the file name. This number has no digits, so the payment reference is the date
        // alone, 05032026.
        in.offer.brojPonude = QStringLiteral("demo");
        const QString path = await(generatePonudaPDF(in, folders));
        QCOMPARE(path, QDir(outDir).filePath(QStringLiteral("ponuda_demo.pdf")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        auto doc = Poppler::Document::loadFromData(f.readAll());
        QVERIFY(doc);
        QVERIFY(squeeze(doc->page(0)->text(QRectF())).contains(squeeze(QStringLiteral("Isporuka za 5 dana"))));
    }
};

// Supplies main() and runs the slots above. The moc output is included after it because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TstPonudaPdf)
#include "tst_ponuda_pdf.moc"

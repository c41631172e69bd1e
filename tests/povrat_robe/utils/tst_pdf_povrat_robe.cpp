// The goods-return PDF: what its pages say (read back with poppler, one
// table of cases), the file it is written to (names, files held open, the
// folder question) and a write failing part-way.
#include "core/api/api_exception.h"
#include "core/preferences.h"
#include "povrat_robe/utils/pdf_povrat_robe.h"
#include "support/failure_of.h"
#include "support/scripted_chooser.h"
#include "support/test_env.h"

#include <poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace povrat_robe;

namespace {

// Takes the fields in the order code, name, quantity; a std::nullopt quantity stands for an item
// entered without one, which the "quantities" case expects to print as 0,00.
PovratStavka stavka(QString sifra, QString naziv, std::optional<double> kolicina)
{
    return {std::move(sifra), std::move(naziv), kolicina};
}

// The cases start from this input and change a field or two, and several expected texts repeat its
// values literally, so a change here must be carried into them. The note is left unset, which lets
// the first case require that "Napomena" is absent, and the slash in the number makes the file
// name differ from the number itself.
PovratPdfInput baseInput()
{
    PovratPdfInput in;
    in.izdavatelj = QStringLiteral("Ivana Šimić");
    in.brojDokumenta = QStringLiteral("PR-7/2025");
    in.profile.name = QStringLiteral("Tesmor elektro d.o.o.");
    in.profile.address = QStringLiteral("Ilica 12, Zagreb");
    in.profile.oib = QStringLiteral("12345678903");
    in.datum = QDate(2025, 3, 5);
    in.dobavljac = QStringLiteral("Kabel-Trade d.o.o.");
    in.stavke = {stavka(QStringLiteral("K-1"), QStringLiteral("Kabel PP-Y 3×1,5"), 2)};
    return in;
}

// The fewest items whose table runs onto a second page.
int itemsForTwoPages()
{
    PovratPdfInput in = baseInput();
    in.stavke.clear();
    // Builds and lays out the whole document anew for each count, because where the page breaks
    // depends on measured row heights. The search stops at 199 items.
    for (int n = 1; n < 200; ++n) {
        in.stavke.append(stavka(QStringLiteral("S-%1").arg(n), QStringLiteral("Artikl broj %1").arg(n), n));
        auto doc = buildPovratRobeDocument(in);
        doc->layout();
        if (doc->pageCount() < 2)
            continue;
        // A page count of two is not enough: the second page may hold just what follows the table.
        // The count is accepted once a table is placed on the page with index 1.
        for (const auto &placed : doc->pages()[1].items)
            if (dynamic_cast<const pdf::PdfTable *>(placed.node))
                return n;
    }
    // With this result the loop in pages_data() appends no items.
    return -1;
}

// A null rectangle asks poppler for the text of the whole page. The index starts at 0, and pages()
// compares the page count first, so that a missing page is reported as a wrong count and not
// dereferenced.
QString pageText(const Poppler::Document &doc, int page) { return doc.page(page)->text(QRectF()); }

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name. A failed QVERIFY or QCOMPARE returns from the slot, so the remaining rows
// still run.
class TstPdfPovratRobe : public QObject
{
    Q_OBJECT
private slots:
    // Runs before the _data slots too, which matters because pages_data() already lays out
    // documents through itemsForTwoPages().
    void initTestCase() { tesmor::ensureFonts(); }

    // Each case: the input, the page to read, texts it must show and texts
    // it must not.
    void pages_data()
    {
        QTest::addColumn<PovratPdfInput>("input");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");

        const PovratPdfInput base = baseInput();
        // "Datum izrade" is expected to show the input's date, not the day on which the test runs,
        // so the case does not depend on the clock.
        QTest::newRow("title, supplier, date and footer")
            << base << 1 << 0
            << QStringList{"POVRAT ROBE br. PR-7/2025", "Dobavljač: Kabel-Trade d.o.o.", "Datum: 05.03.2025",
                           "Datum izrade: 05.03.2025", "Stranica 1 od 1", "R.br.", "Šifra", "Naziv", "Količina",
                           "Izradio:", "Ivana Šimić", "Preuzeo:", "Tesmor elektro d.o.o."}
            << QStringList{"Napomena"};

        PovratPdfInput q = base;
        // Covers the number format: two decimals, a comma before them and a dot between thousands,
        // so 1234.5 reads 1.234,50.
        q.stavke = {stavka("A", "Dva", 2), stavka("B", "Tisuću", 1234.5), stavka("C", "Bez količine", std::nullopt)};
        QTest::newRow("quantities") << q << 1 << 0 << QStringList{"2,00", "1.234,50", "0,00"} << QStringList{};

        PovratPdfInput note = base;
        // The expected text has a single space after the colon, so the leading blanks must be
        // trimmed.
        note.napomena = QStringLiteral("  Oštećena ambalaža");
        QTest::newRow("note") << note << 1 << 0 << QStringList{"Napomena: Oštećena ambalaža"} << QStringList{};
        PovratPdfInput blank = base;
        blank.napomena = QStringLiteral(" \t ");
        QTest::newRow("blank note: no line") << blank << 1 << 0 << QStringList{} << QStringList{"Napomena"};

        PovratPdfInput noIssuer = base;
        noIssuer.izdavatelj.clear();
        // The line break after the 24 underscores requires the signature line to end there, with
        // no name after it.
        QTest::newRow("no issuer: blank line") << noIssuer << 1 << 0 << QStringList{QString(24, u'_') + "\n"}
                                               << QStringList{"Ivana"};

        PovratPdfInput noName = base;
        noName.profile.name.clear();
        QTest::newRow("company without name") << noName << 1 << 0 << QStringList{"—"} << QStringList{"Tesmor"};

        PovratPdfInput two = base;
        two.stavke.clear();
        // Computed rather than fixed, so the case still lands on the page boundary when fonts or
        // row heights change. Since n is the smallest count that puts the table on page two, item
        // n is the one expected there.
        const int n = itemsForTwoPages();
        // The texts and quantities must match those in itemsForTwoPages(); other texts could wrap
        // differently and make n wrong.
        for (int i = 1; i <= n; ++i)
            two.stavke.append(stavka(QStringLiteral("S-%1").arg(i), QStringLiteral("Artikl broj %1").arg(i), i));
        QTest::newRow("two pages: first") << two << 2 << 0 << QStringList{"Stranica 1 od 2", "Datum izrade: 05.03.2025"}
                                          << QStringList{"Preuzeo:", QStringLiteral("Artikl broj %1\n").arg(n)};
        // The title belongs to the first page and the signatures to the last, while the column
        // titles and the footer appear on both.
        QTest::newRow("two pages: second")
            << two << 2 << 1
            << QStringList{"Stranica 2 od 2", "Datum izrade: 05.03.2025", "R.br.", "Šifra", "Naziv", "Količina",
                           QStringLiteral("Artikl broj %1").arg(n), "Preuzeo:"}
            << QStringList{"POVRAT ROBE"};
    }
    void pages()
    {
        QFETCH(PovratPdfInput, input);
        QFETCH(int, pages);
        QFETCH(int, page);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        auto doc = buildPovratRobeDocument(input);
        // Layout comes before rendering, as it settles the pages that render() turns into bytes.
        doc->layout();
        const QByteArray bytes = doc->render();
        // When this variable names a folder, each case also leaves its PDF there for viewing. A
        // file that cannot be opened is skipped without failing the test.
        const QString out = qEnvironmentVariable("TESMOR_TEST_OUTPUT");
        if (!out.isEmpty()) {
            // Each run of other characters becomes one underscore, so "two pages: first" gives
            // povrat_two_pages_first.pdf.
            QString name = QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
            QFile f(QDir(out).filePath(QStringLiteral("povrat_") + name + QStringLiteral(".pdf")));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
        auto pdf = Poppler::Document::loadFromData(bytes);
        QVERIFY(pdf);
        QCOMPARE(pdf->numPages(), pages);
        const QString t = pageText(*pdf, page);
        for (const QString &s : shown)
            QVERIFY2(t.contains(s), qPrintable(s + " not in:\n" + t));
        for (const QString &s : absent)
            QVERIFY2(!t.contains(s), qPrintable(s + " in:\n" + t));
    }

    // The table fills the width between the margins, the title row repeats
    // on every page, and the cells keep their minimum heights.
    void tableGeometry()
    {
        PovratPdfInput in = baseInput();
        for (int i = 0; i < 80; ++i)
            in.stavke.append(stavka("X", QStringLiteral("Vrlo dugačak naziv artikla %1").arg(i), 1));
        auto doc = buildPovratRobeDocument(in);
        doc->layout();
        QVERIFY(doc->pageCount() >= 2);
        const pdf::PdfTable *table = nullptr;
        // The table is found by its type among the body nodes; the document owns it, so the
        // pointer is valid while doc lives.
        for (const auto &node : doc->body)
            if (auto *t = dynamic_cast<const pdf::PdfTable *>(node.get()))
                table = t;
        QVERIFY(table);
        double sum = 0;
        for (double w : table->columnWidths())
            sum += w;
        // The widths are summed floating-point values, hence a tolerance instead of equality.
        QVERIFY(std::fabs(sum - doc->bodyWidth()) < 0.01);
        // Column 2 holds the names and column 0 the row numbers.
        QVERIFY(table->columnWidths()[2] > table->columnWidths()[0]);
        QVERIFY(table->repeatsHeader());
        // Row 0 is the title row and has a larger minimum than the item rows, which start at row
        // 1.
        QVERIFY(table->rowHeight(0) >= 25);
        QVERIFY(table->rowHeight(1) >= 22);
    }

    // One long name must not squeeze the other columns: numbers, codes,
    // quantities and titles stay on one line; only the name wraps.
    void onlyNamesWrap_data()
    {
        QTest::addColumn<QList<PovratStavka>>("stavke");
        const QString longName = QStringList(12, QStringLiteral("Razvodna kutija nadžbukna IP65")).join(u' ');
        QTest::newRow("long name") << QList<PovratStavka>{stavka("AB-100", longName, 1234), stavka("K-1", "Kabel", 2)};
        // 160 characters with no blank to break at: the name has to be split inside the word
        // instead of widening its column.
        QTest::newRow("one unbroken word")
            << QList<PovratStavka>{stavka("AB-100", QString(160, u'X'), 1.5)};
        QTest::newRow("long code and big quantity")
            << QList<PovratStavka>{stavka("SET-2024-KOMPLET-XL-0001", longName, 1234567.25),
                                   stavka("K-2", "Kratko", std::nullopt)};
    }
    void onlyNamesWrap()
    {
        QFETCH(QList<PovratStavka>, stavke);
        PovratPdfInput in = baseInput();
        in.stavke = stavke;
        auto doc = buildPovratRobeDocument(in);
        doc->layout();
        const pdf::PdfTable *table = nullptr;
        for (const auto &node : doc->body)
            if (auto *t = dynamic_cast<const pdf::PdfTable *>(node.get()))
                table = t;
        QVERIFY(table);
        // The cast is unchecked, so it relies on the first child of each cell being a text node; a
        // cell built differently would need this helper changed.
        auto linesOf = [&](int row, int column) {
            const auto inner = table->row(row).cells[size_t(column)]->children();
            return static_cast<const pdf::PdfText *>(inner.at(0).node)->lines();
        };
        bool nameWrapped = false;
        // Starts at row 0, so the column titles are held to one line as well.
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c : {0, 1, 3})
                QVERIFY2(linesOf(r, c).size() == 1,
                         qPrintable(QStringLiteral("row %1, column %2: %3").arg(r).arg(c).arg(linesOf(r, c).join(" | "))));
            nameWrapped = nameWrapped || linesOf(r, 2).size() > 1;
        }
        // Without this, names too short to wrap would let the one-line checks pass without testing
        // anything.
        QVERIFY(nameWrapped);
        double sum = 0;
        for (double w : table->columnWidths())
            sum += w;
        QVERIFY(std::fabs(sum - doc->bodyWidth()) < 0.01);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("broj");
        QTest::addColumn<QString>("file");
        QTest::newRow("slash and colon") << "PR/12:3" << "povrat_PR-12-3.pdf";
        QTest::newRow("server number") << "PR-7/2025" << "povrat_PR-7-2025.pdf";
    }
    void fileNames()
    {
        QFETCH(QString, broj);
        QFETCH(QString, file);
        TestEnv env;
        QTemporaryDir dir;
        // With the folder already stored, the resolver has no reason to ask; the empty list of
        // questions below confirms it.
        env.prefs->setString(QString::fromLatin1(kPdfFolderKey), dir.path());
        ScriptedChooser chooser;
        FolderResolver folders(*env.prefs, chooser.fn());
        PovratPdfInput in = baseInput();
        in.brojDokumenta = broj;
        QCOMPARE(await(generatePovratRobePDF(in, folders)), QDir(dir.path()).filePath(file));
        QVERIFY(chooser.asked->isEmpty());
        QVERIFY(Poppler::Document::load(QDir(dir.path()).filePath(file)));
    }

    // A file of an earlier return with the same number (the server may hand
    // a deleted return's number out again) is never replaced, nor is a
    // folder standing at the next name: the first free name is written.
    void earlierFilesAreKept()
    {
        TestEnv env;
        QTemporaryDir dir;
        env.prefs->setString(QString::fromLatin1(kPdfFolderKey), dir.path());
        // No chooser is given, since the stored folder settles the question.
        FolderResolver folders(*env.prefs, {});
        PovratPdfInput in = baseInput();
        in.brojDokumenta = QStringLiteral("17");
        const QString plain = dir.filePath(QStringLiteral("povrat_17.pdf"));
        QFile old(plain);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // The plain name counts as the first, so the suffixes start at 2.
        const QString second = dir.filePath(QStringLiteral("povrat_17-2.pdf"));
        QCOMPARE(await(generatePovratRobePDF(in, folders)), second);
        // Guards against a name that was merely reserved and left empty or nearly so.
        QVERIFY(QFileInfo(second).size() > 1000);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        old.close();

        // Now the plain name and -2 are files and -3 is a folder, which leaves -4 as the first
        // free name.
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("povrat_17-3.pdf"))));
        QCOMPARE(await(generatePovratRobePDF(in, folders)), dir.filePath(QStringLiteral("povrat_17-4.pdf")));
    }

    // Unset folder: the chooser asks with its title; a cancel writes into the
    // documents folder (made when missing) and stores nothing.
    void cancelledChooser()
    {
        TestEnv env;
        QTemporaryDir base;
        // The folder is not created here, so the write succeeds only if the code under test makes
        // it.
        const QString docs = base.filePath(QStringLiteral("Dokumenti"));
        ScriptedChooser chooser;
        FolderResolver folders(*env.prefs, chooser.fn(), docs);
        const QString path = await(generatePovratRobePDF(baseInput(), folders));
        QCOMPARE(*chooser.asked, QStringList{kPdfFolderTitle});
        QCOMPARE(path, QDir(docs).filePath(QStringLiteral("povrat_PR-7-2025.pdf")));
        QVERIFY(QFile::exists(path));
        QVERIFY(!env.prefs->contains(QString::fromLatin1(kPdfFolderKey)));
    }

    // A write that fails after its first block leaves the earlier file whole.
    void failedWriteKeepsEarlierFile()
    {
        TestEnv env;
        QTemporaryDir dir;
        env.prefs->setString(QString::fromLatin1(kPdfFolderKey), dir.path());
        FolderResolver folders(*env.prefs, {});
        PovratPdfInput in = baseInput();
        const QString path = await(generatePovratRobePDF(in, folders));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Read before the failing attempt, to compare byte for byte afterwards.
        const QByteArray earlier = f.readAll();
        f.close();

        for (int i = 0; i < 300; ++i) // a document of several blocks
            in.stavke.append(stavka(QStringLiteral("S-%1").arg(i), QStringLiteral("Artikl %1").arg(i), i));
        PovratPdfOptions options;
        // Throwing from this hook stands in for a full disk. The check on written lets the failure
        // come only after some bytes have gone out.
        options.afterBlock = [](qint64 written) {
            if (written > 0)
                throw TesmorException(QStringLiteral("Disk je pun."));
        };
        QCOMPARE(failureOf(generatePovratRobePDF(in, folders, options)), QStringLiteral("Disk je pun."));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), earlier);
        // The number is unchanged, so the failed attempt could have left a povrat_PR-7-2025-2.pdf
        // or a partial file; the listing must show just the earlier one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("povrat_PR-7-2025.pdf")});
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TstPdfPovratRobe)
#include "tst_pdf_povrat_robe.moc"

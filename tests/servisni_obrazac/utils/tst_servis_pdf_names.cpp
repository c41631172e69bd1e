// Where the intake PDF goes: the file-name rule, the settings preview and
// its differences, the preferences behind both, the "-2, -3" rule for a name
// already taken, and the check of a stored path before it is opened or
// deleted.
#include "core/files/writable_path.h"
#include "core/preferences.h"
#include "servisni_obrazac/models/servis_form.h"
#include "servisni_obrazac/utils/servis_pdf_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace servis;

namespace {

// The hand-over date is fixed at 5 March 2025, which the expected names show as 05032025. The
// device texts default to empty so that a row names just what it tests.
ServisForm form(QString ime, QString prezime, QString maker = {}, QString model = {}, QString serial = {})
{
    ServisForm f;
    f.ime = std::move(ime);
    f.prezime = std::move(prezime);
    f.proizvodjac = std::move(maker);
    f.model = std::move(model);
    f.serijskiBroj = std::move(serial);
    f.datumPredaje = QDateTime(QDate(2025, 3, 5), QTime(17, 30));
    return f;
}

// The switches come in the order of the parts in the file name: user, maker, model, serial, date.
// So false, false, false, true, false turns on the serial number alone.
NameSettings switches(QString prefix, bool user, bool maker, bool model, bool serial, bool date)
{
    NameSettings s;
    s.prefix = std::move(prefix);
    s.includeUserName = user;
    s.includeProizvodjac = maker;
    s.includeModel = model;
    s.includeSerijskiBroj = serial;
    s.includeDatum = date;
    return s;
}

// Creates a file with something in it. QVERIFY returns from the function it stands in, so the
// helper has to be void.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

class TstServisPdfNames : public QObject
{
    Q_OBJECT
private slots:
    void fileName_data()
    {
        QTest::addColumn<NameSettings>("settings");
        QTest::addColumn<ServisForm>("form");
        QTest::addColumn<QString>("name");
        // The default settings give prefix, user name and date. First and last name are joined
        // without a separator, while the parts themselves are joined by underscores.
        QTest::newRow("defaults") << NameSettings() << form(QStringLiteral("Ime"), QStringLiteral("Prezime"))
                                  << "servis_uređaja_ImePrezime_05032025.pdf";
        // A slash left in the name would be read as a folder, so it becomes an underscore. The é
        // stays: letters outside ASCII are kept.
        QTest::newRow("slash in the first name")
            << NameSettings() << form(QStringLiteral("A/B"), QStringLiteral("Cé")) << "servis_uređaja_A_BCé_05032025.pdf";
        // An empty part drops out together with its underscore, so prefix and date meet with a
        // single one.
        QTest::newRow("empty form") << NameSettings() << form(QString(), QString()) << "servis_uređaja_05032025.pdf";
        // The serial is switched on but trims to nothing, and is then treated like an empty part:
        // no "servis_.pdf".
        QTest::newRow("serial of blanks adds nothing")
            << switches(QStringLiteral("servis"), false, false, false, true, false)
            << form(QString(), QString(), {}, {}, QStringLiteral("   ")) << "servis.pdf";
        // Never ".pdf" (a hidden file, then "-2.pdf"): the default name's stem.
        QTest::newRow("empty prefix, every switch off")
            << switches(QString(), false, false, false, false, false) << form(QStringLiteral("Ana"), QString())
            << "servis_uređaja.pdf";
        // Here a switch is on, but its part comes out empty. The default stem thus depends on the
        // joined result being empty, not on the switches.
        QTest::newRow("empty prefix, only a name left empty")
            << switches(QString(), true, false, false, false, false) << form(QString(), QStringLiteral("  "))
            << "servis_uređaja.pdf";
        // The dots are removed and leave an empty prefix. The date is still there, so it stands
        // alone without a leading underscore and the default stem is not used.
        QTest::newRow("a prefix of dots hides nothing")
            << switches(QStringLiteral(".."), false, false, false, false, true) << form(QString(), QString())
            << "05032025.pdf";
        QTest::newRow("a leading dot") << switches(QStringLiteral(".servis"), false, false, false, false, false)
                                       << form(QString(), QString()) << "servis.pdf";
        // Traced: " a:b " gives a_b, the names give AnaKos, then Alati_Jug, X_1_ and S_N__. Joined
        // by underscores, the replaced characters at the end of a part stand next to the
        // separator, hence the runs of two and three underscores.
        QTest::newRow("every part, each trimmed and made safe")
            << switches(QStringLiteral(" a:b "), true, true, true, true, true)
            << form(QStringLiteral(" Ana"), QStringLiteral("Kos "), QStringLiteral(" Alati*Jug"),
                    QStringLiteral("X<1>"), QStringLiteral("S|N?\""))
            << "a_b_AnaKos_Alati_Jug_X_1__S_N___05032025.pdf";
    }
    void fileName()
    {
        QFETCH(NameSettings, settings);
        QFETCH(ServisForm, form);
        QFETCH(QString, name);
        // The qualification is needed: inside this class the plain name means the test slot, which
        // hides the free function.
        QCOMPARE(servis::fileName(settings, form), name);
    }

    // The preview takes the same parts by the same rule, with sample words
    // and today's date: it shows the name a file will get.
    void preview_data()
    {
        QTest::addColumn<NameSettings>("settings");
        QTest::addColumn<QString>("preview");
        // The sample words are Ime and Prezime, and the date is the one that preview() passes in,
        // 14 February 2026.
        QTest::newRow("defaults") << NameSettings() << "servis_uređaja_ImePrezime_14022026.pdf";
        // A typed character that a file name can't hold is shown already replaced, and the blanks
        // around the prefix are gone.
        QTest::newRow("slash as written") << switches(QStringLiteral(" a/b "), false, false, false, false, false)
                                          << "a_b.pdf";
        QTest::newRow("colon as written") << switches(QStringLiteral("servis:test"), false, false, false, false, false)
                                          << "servis_test.pdf";
        QTest::newRow("nothing: the default name") << switches(QString(), false, false, false, false, false)
                                                   << "servis_uređaja.pdf";
        // With an empty prefix the name begins at the first part that is switched on. The three
        // device parts have sample words of their own.
        QTest::newRow("device parts")
            << switches(QString(), false, true, true, true, false) << "Proizvodjac_ModelX1_123456.pdf";
    }
    void preview()
    {
        QFETCH(NameSettings, settings);
        QFETCH(QString, preview);
        // The day is an argument, so the expected names hold whenever the test runs.
        QCOMPARE(fileNamePreview(settings, QDate(2026, 2, 14)), preview);
    }

    void settingsDefaultsAndBatchWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        Preferences prefs(path);
        // The file does not exist yet, so these are the values used when nothing is stored.
        const NameSettings defaults = NameSettings::read(prefs);
        QCOMPARE(defaults.prefix, QStringLiteral("servis_uređaja"));
        QVERIFY(defaults.includeUserName && defaults.includeDatum);
        QVERIFY(!defaults.includeProizvodjac && !defaults.includeModel && !defaults.includeSerijskiBroj);

        // A stored empty prefix stays empty; the prefix is stored trimmed.
        QVERIFY(switches(QStringLiteral("   "), false, true, false, true, false).write(prefs));
        // A second Preferences on the same path reads what reached the file, not what the first
        // object holds in memory.
        const NameSettings read = NameSettings::read(Preferences(path));
        // Reading does not turn a stored empty prefix back into the default. The default stem
        // comes in later, when fileName finds nothing to build a name from.
        QCOMPARE(read.prefix, QString());
        // The pattern off, on, off, on, off differs from the defaults in four of five switches, so
        // a value that was not written, or was stored under its neighbour's key, shows up.
        QVERIFY(!read.includeUserName && read.includeProizvodjac && !read.includeModel && read.includeSerijskiBroj &&
                !read.includeDatum);
        // Writing again replaces the earlier settings, and the trimmed "x" is what comes back from
        // the file.
        QVERIFY(switches(QStringLiteral(" x "), true, true, true, true, true).write(prefs));
        QCOMPARE(NameSettings::read(Preferences(path)).prefix, QStringLiteral("x"));
    }

    // Two forms of one customer on one day never share a file.
    void takenNamesGetASuffix()
    {
        QTemporaryDir dir;
        const QString first = QDir(dir.path()).filePath(servis::fileName(NameSettings(), form(QStringLiteral("Ime"), QStringLiteral("Prezime"))));
        // A free path comes back unchanged; the suffix appears only once a file is there.
        QCOMPARE(firstFreeFilePath(first), first);
        touch(first);
        // Asked with the original path each time, the search counts on from it: first -2, then,
        // with that file present too, -3. It does not pile up as "-2-2".
        const QString second = firstFreeFilePath(first);
        QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("servis_uređaja_ImePrezime_05032025-2.pdf"));
        touch(second);
        QCOMPARE(QFileInfo(firstFreeFilePath(first)).fileName(),
                 QStringLiteral("servis_uređaja_ImePrezime_05032025-3.pdf"));
    }

    // A folder that stops being the configured one stays among those whose
    // PDFs may be opened and deleted; so does every folder written into.
    void usedFoldersAreKept()
    {
        QTemporaryDir dir;
        Preferences prefs(QDir(dir.path()).filePath(QStringLiteral("prefs.json")));
        // Nothing here creates these folders: the list is about remembered paths, not about what
        // is on disk.
        const QString a = QStringLiteral("/srv/servis/a"), b = QStringLiteral("/srv/servis/b");
        QVERIFY(pdfFolders(prefs).isEmpty());
        QVERIFY(setPdfFolder(prefs, a));
        QCOMPARE(pdfFolders(prefs), QStringList{a});
        // The new folder becomes the configured one and moves to the front; the earlier one stays
        // behind it.
        QVERIFY(setPdfFolder(prefs, b));
        QCOMPARE(prefs.getString(kFolderKey), std::optional<QString>(b));
        QCOMPARE(pdfFolders(prefs), (QStringList{b, a}));
        // Blanks and the closing slash are dropped before the path is kept, so one folder written
        // in two ways is one entry.
        QVERIFY(rememberPdfFolder(prefs, QStringLiteral(" /srv/servis/c/ ")));
        // Cleaned, this is the first folder again. It is already known, so it is not added twice
        // and does not move up either.
        QVERIFY(rememberPdfFolder(prefs, QStringLiteral("/srv/servis/x/../a")));
        // A blank path is accepted without an error and adds nothing.
        QVERIFY(rememberPdfFolder(prefs, QStringLiteral("   ")));
        // The configured folder leads. Behind it the later remembered c stands before a.
        QCOMPARE(pdfFolders(prefs), (QStringList{b, QStringLiteral("/srv/servis/c"), a}));
        // Read through a new object, the list and its order are the same, so both are in the
        // preferences file.
        QCOMPARE(pdfFolders(Preferences(prefs.filePath())), pdfFolders(prefs));
    }

    void storedPathsAreCheckedAgainstTheFolder_data()
    {
        QTest::addColumn<QString>("path");  // relative to the test folder
        QTest::addColumn<QString>("folder"); // the same, several joined by ","; "-" for none
        QTest::addColumn<bool>("allowed");
        QTest::newRow("file inside") << "pdf/a.pdf" << "pdf" << true;
        QTest::newRow("file inside, folder with blanks and a slash") << "pdf/a.pdf" << " pdf/ " << true;
        QTest::newRow("file in a subfolder") << "pdf/sub/b.pdf" << "pdf" << true;
        // As text this path starts with the folder, but once ".." is resolved it lies outside. The
        // check has to work on the resolved path.
        QTest::newRow("escape with ..") << "pdf/../outside.pdf" << "pdf" << false;
        // The link itself sits in the folder while its target does not, and the target decides.
        // The next row is the counterpart, with a target inside.
        QTest::newRow("link pointing outside") << "pdf/link.pdf" << "pdf" << false;
        QTest::newRow("link to a file inside") << "pdf/inner-link.pdf" << "pdf" << true;
        QTest::newRow("a folder") << "pdf/sub" << "pdf" << false;
        QTest::newRow("no folder set") << "pdf/a.pdf" << "-" << false;
        QTest::newRow("missing file") << "pdf/gone.pdf" << "pdf" << false;
        // "pdf2" begins with "pdf", so a bare comparison of the beginnings would let this file
        // through. The folder has to match up to a separator.
        QTest::newRow("sibling folder with the same start") << "pdf2/c.pdf" << "pdf" << false;
        // The file lies in the second folder of the list: a folder that doesn't match must not end
        // the search.
        QTest::newRow("file in an earlier folder") << "pdf/a.pdf" << "pdf2,pdf" << true;
        // One of the folders does not exist. It neither matches nor keeps the others from being
        // looked at.
        QTest::newRow("in none of the folders") << "outside.pdf" << "pdf2,gone,pdf" << false;
    }
    void storedPathsAreCheckedAgainstTheFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, allowed);
        // Every row gets a new tree, so one row's files and links can't influence another.
        QTemporaryDir dir;
        QDir root(dir.path());
        QVERIFY(root.mkpath(QStringLiteral("pdf/sub")) && root.mkpath(QStringLiteral("pdf2")));
        touch(root.filePath(QStringLiteral("pdf/a.pdf")));
        touch(root.filePath(QStringLiteral("pdf/sub/b.pdf")));
        touch(root.filePath(QStringLiteral("pdf2/c.pdf")));
        touch(root.filePath(QStringLiteral("outside.pdf")));
        // The first argument is the target and the second the link to create, so link.pdf lies in
        // pdf and points at the file outside it.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("outside.pdf")), root.filePath(QStringLiteral("pdf/link.pdf"))));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("pdf/a.pdf")),
                            root.filePath(QStringLiteral("pdf/inner-link.pdf"))));
        // "-" leaves this list empty, which stands for no folder set. Otherwise each name is
        // trimmed before it is joined to the root, since a blank there would end up in the middle
        // of the path, and a blank is put in front of the result to check that the stored folder
        // is trimmed.
        QStringList folders;
        if (folder != u"-")
            for (const QString &f : folder.split(u','))
                folders << QStringLiteral(" ") + root.filePath(f.trimmed());
        const auto got = pdfInsideFolder(root.filePath(path), folders);
        QCOMPARE(bool(got), allowed);
        // A path that is handed back must name an existing file, so the caller can open or delete
        // it as it stands.
        if (got)
            QVERIFY(QFileInfo(*got).isFile());
    }
};

// Names, paths and preferences need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TstServisPdfNames)
#include "tst_servis_pdf_names.moc"

// The include check run by scripts/test, on a small tree of its own: the
// project's real folder rules (cmake/layers.txt, cmake/features.txt) over a
// few planted files, one table row a plant.
#include "support/planted_tree.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

QByteArray including(const QStringList &targets)
{
    QByteArray text = "#pragma once\n";
    // A target written with its angle brackets is included so.
    for (const QString &t : targets)
        text += t.startsWith(u'<') ? "#include " + t.toUtf8() + "\n" : "#include \"" + t.toUtf8() + "\"\n";
    return text;
}

} // namespace

// Tests the check-includes script by adding one file to a small tree that keeps every rule.
// writeBaseTree() lays down that tree with the project's real rule files, plantedFiles_data()
// gives the extra file, its includes and the names the message must carry, and plantedFiles() runs
// the script and judges its exit code and output. The base tree has to stay free of problems: the
// passing rows rely on it, and the failing rows expect a count of one. As the rules are copied
// from the checkout, a change in them can change these results.
class TstCheckIncludes : public QObject
{
    Q_OBJECT

    ScriptRun check(const QString &root) { return runCheck(QStringLiteral("check-includes"), root); }

    // Two features, a shared folder, the shell and the registry, all in order.
    void writeBaseTree(const QString &root)
    {
        // The folder has to be made first, because QFile::copy() does not create one. QVERIFY
        // leaves a function with a bare return, which is why this helper returns void.
        QVERIFY(QDir(root).mkpath(QStringLiteral("cmake")));
        for (const QString &rules : {QStringLiteral("cmake/layers.txt"), QStringLiteral("cmake/features.txt")})
            QVERIFY(QFile::copy(QDir(sourceRoot()).filePath(rules), QDir(root).filePath(rules)));
        writeFile(root, QStringLiteral("src/core/shared/money.h"), including({}));
        // Needed by the two import rows at the end of the table, one including it from a feature
        // and one from its own folder.
        writeFile(root, QStringLiteral("src/core/imports/private_workbook.h"), including({}));
        writeFile(root, QStringLiteral("src/features/alpha/models/record.h"), including({"core/shared/money.h"}));
        writeFile(root, QStringLiteral("src/features/alpha/vm/alpha_vm.h"),
                  including({"features/alpha/models/record.h", "core/shared/money.h"}));
        writeFile(root, QStringLiteral("src/features/beta/data/beta_api.h"), including({}));
        writeFile(root, QStringLiteral("src/ponude/screens/offers_screen.h"), including({"core/shared/money.h"}));
        // The program's entry file reaches into both features and the offers folder, which must
        // count as allowed for the base tree to pass.
        writeFile(root, QStringLiteral("src/glavni.cpp"),
                  including({"features/alpha/vm/alpha_vm.h", "features/beta/data/beta_api.h",
                             "ponude/screens/offers_screen.h"}));
        writeFile(root, QStringLiteral("src/app/di.cpp"), including({"features/beta/data/beta_api.h"}));
    }

private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("includes");
        // Empty when the check passes; else what its message must name.
        QTest::addColumn<QStringList>("named");

        const QStringList passes;
        // The planted file includes nothing, so this row shows that the base tree passes by
        // itself.
        QTest::newRow("nothing planted") << QStringLiteral("src/core/shared/other.h") << QStringList{} << passes;
        // The first include is the feature's own header and is allowed; only the second breaks a
        // rule, which keeps the count at one.
        QTest::newRow("feature into another feature")
            << QStringLiteral("src/features/alpha/vm/alpha_vm.cpp")
            << QStringList{"features/alpha/vm/alpha_vm.h", "features/beta/data/beta_api.h"}
            << QStringList{"src/features/alpha/vm/alpha_vm.cpp", "src/features/beta/data/beta_api.h"};
        // From src/features/alpha/vm the two steps up lead to src/features, so the path ends at
        // src/features/beta/data/beta_api.h. The message must carry that resolved path, not the
        // relative one written in the include.
        QTest::newRow("relative path into another feature")
            << QStringLiteral("src/features/alpha/vm/alpha_vm.cpp") << QStringList{"../../beta/data/beta_api.h"}
            << QStringList{"src/features/alpha/vm/alpha_vm.cpp", "src/features/beta/data/beta_api.h"};
        QTest::newRow("another feature in angle brackets")
            << QStringLiteral("src/features/alpha/vm/alpha_vm.cpp") << QStringList{"<features/beta/data/beta_api.h>"}
            << QStringList{"src/features/alpha/vm/alpha_vm.cpp", "src/features/beta/data/beta_api.h"};
        // Brackets alone decide nothing: these names lead to no file of the tree and pass, while
        // the row above uses brackets and fails.
        QTest::newRow("the toolkit's and the library's headers in angle brackets")
            << QStringLiteral("src/features/alpha/vm/alpha_vm.cpp")
            << QStringList{"<QString>", "<nlohmann/json.hpp>", "<vector>"} << passes;
        QTest::newRow("offers into a feature under features/")
            << QStringLiteral("src/ponude/screens/offers_screen.cpp")
            << QStringList{"features/alpha/models/record.h"}
            << QStringList{"src/ponude/screens/offers_screen.cpp", "src/features/alpha/models/record.h"};
        // The base tree has no naljepnice folder, so the planted file is the first in it. The
        // offers folder must be closed to it all the same.
        QTest::newRow("a listed feature still to come")
            << QStringLiteral("src/naljepnice/screens/label_screen.cpp") << QStringList{"ponude/screens/offers_screen.h"}
            << QStringList{"src/naljepnice/screens/label_screen.cpp", "src/ponude/screens/offers_screen.h"};
        QTest::newRow("shared code up into a feature")
            << QStringLiteral("src/core/shared/format.cpp") << QStringList{"features/alpha/models/record.h"}
            << QStringList{"src/core/shared/format.cpp", "src/features/alpha/models/record.h"};
        QTest::newRow("design system up into a feature")
            << QStringLiteral("src/app/widgets/card.cpp") << QStringList{"features/beta/data/beta_api.h"}
            << QStringList{"src/app/widgets/card.cpp", "src/features/beta/data/beta_api.h"};
        // Passes where src/app/widgets failed in the row above, so the rule has to tell the
        // folders under src/app apart.
        QTest::newRow("the application root builds screens")
            << QStringLiteral("src/app/root/screen_table.cpp") << QStringList{"features/alpha/vm/alpha_vm.h"} << passes;
        QTest::newRow("a feature into shared code and itself")
            << QStringLiteral("src/features/beta/screens/beta_screen.cpp")
            << QStringList{"features/beta/data/beta_api.h", "core/shared/money.h"} << passes;
        // From here on some rows have no includes: the fault is where the file lies, and its own
        // path is all the message must name.
        QTest::newRow("a parser under models")
            << QStringLiteral("src/features/alpha/models/data/parser.h") << QStringList{}
            << QStringList{"src/features/alpha/models/data/parser.h"};
        QTest::newRow("an odd folder")
            << QStringLiteral("src/features/alpha/ui/utils/enums.h") << QStringList{}
            << QStringList{"src/features/alpha/ui/utils/enums.h"};
        QTest::newRow("a file at a feature's top")
            << QStringLiteral("src/ponude/offers.h") << QStringList{} << QStringList{"src/ponude/offers.h"};
        // A folder below widgets is allowed, unlike the one below models above.
        QTest::newRow("a tab's widgets grouped")
            << QStringLiteral("src/features/alpha/widgets/reports/chart.h") << QStringList{} << passes;
        // A feature may include core/shared, as the base tree does, but not this header of
        // core/imports. The next row includes the same header from inside core/imports and passes.
        QTest::newRow("a feature's own import flow")
            << QStringLiteral("src/features/alpha/vm/alpha_import.cpp")
            << QStringList{"core/imports/private_workbook.h"}
            << QStringList{"src/features/alpha/vm/alpha_import.cpp", "src/core/imports/private_workbook.h"};
        QTest::newRow("the import flow converts workbooks")
            << QStringLiteral("src/core/imports/import_pipeline.cpp") << QStringList{"core/imports/private_workbook.h"}
            << passes;
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, includes);
        QFETCH(QStringList, named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeBaseTree(dir.path());
        writeFile(dir.path(), file, including(includes));

        const ScriptRun run = check(dir.path());
        if (named.isEmpty()) {
            // The script's output is printed when this fails, so an unexpected problem can be read
            // from the test log.
            QVERIFY2(run.exitCode == 0, qPrintable(run.output));
            return;
        }
        // The code must be exactly 1, so a script that stops with some other code does not count
        // as having found the problem.
        QVERIFY2(run.exitCode == 1, qPrintable(run.output));
        // One line names the planted file and, for an include, its target.
        const QStringList lines = run.output.split(QLatin1Char('\n'));
        // Both names must be in the same line of the output. Looking for them in the whole output
        // would also accept two unrelated messages that name one file each.
        const bool oneLineNamesAll = std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
            return std::all_of(named.begin(), named.end(), [&](const QString &n) { return line.contains(n); });
        });
        QVERIFY2(oneLineNamesAll, qPrintable(run.output));
        // The count is one because each failing row breaks one rule and the base tree breaks none.
        QVERIFY2(run.output.contains(QStringLiteral("1 problem(s)")), qPrintable(run.output));
    }
};

QTEST_GUILESS_MAIN(TstCheckIncludes)
#include "tst_check_includes.moc"

// The check run by scripts/test that raw JSON stops at the API classes, on a
// small tree of its own: one planted file a row, and what the check names.
#include "support/planted_tree.h"

#include <QTest>

// Tests the check-json-layers script, which lets raw JSON into some folders' headers and keeps it
// out of others. Each row plants one file, and verifyPlanted() gets its path, its text and the
// file and line to be named, or an empty string when the check must pass. Several rows share one
// text and differ only in the path, so there the path alone decides the result.
class TstCheckJsonLayers : public QObject
{
    Q_OBJECT
private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        // Empty when the check passes; else the file and line it must name.
        QTest::addColumn<QString>("named");
        const QByteArray member = "#pragma once\n\nstruct Row\n{\n    Json raw;\n};\n";
        QTest::newRow("a view model's member")
            << "src/features/alpha/vm/alpha_vm.h" << member << "src/features/alpha/vm/alpha_vm.h:5";
        QTest::newRow("a screen including the readers")
            << "src/ponude/screens/beta_screen.h" << QByteArray("#include \"utils/json_utils.h\"\n")
            << "src/ponude/screens/beta_screen.h:1";
        QTest::newRow("a widget of a subfolder naming the library")
            << "src/features/alpha/widgets/parts/cell.h"
            << QByteArray("#pragma once\nvoid paint(const nlohmann::ordered_json &v);\n")
            << "src/features/alpha/widgets/parts/cell.h:2";
        QTest::newRow("the library's forward header")
            << "src/app/widgets/gamma.h" << QByteArray("#include <nlohmann/json_fwd.hpp>\n")
            << "src/app/widgets/gamma.h:1";
        QTest::newRow("a record may read the answer") << "src/features/alpha/models/alpha_row.h" << member << "";
        QTest::newRow("the API class may too") << "src/core/offers/delta_api.h" << member << "";
        // The same text and folder as the first row, but in a .cpp: the rule is about headers.
        QTest::newRow("a view model's source") << "src/features/alpha/vm/alpha_vm.cpp" << member << "";
        QTest::newRow("a comment") << "src/features/alpha/vm/alpha_vm.h"
                                   << QByteArray("// Reads no Json itself.\nint x;\n") << "";
        // Json is part of a longer word in both names, so the script must match whole words.
        QTest::newRow("longer names") << "src/features/alpha/vm/alpha_vm.h"
                                      << QByteArray("Row fromJson();\nstruct JsonLike;\n") << "";
        // The folder must be vm exactly; a match on the first letters would report vmx.
        QTest::newRow("a folder only named like one") << "src/vmx/alpha.h" << member << "";
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, named);
        verifyPlanted(QStringLiteral("check-json-layers"), file, text, named);
    }
};

QTEST_GUILESS_MAIN(TstCheckJsonLayers)
#include "tst_check_json_layers.moc"

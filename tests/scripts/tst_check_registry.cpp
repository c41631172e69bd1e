// The registry check run by scripts/test, on a small tree of its own: one
// planted file a row, the registry read or an API built where neither may
// happen, in the forms a source can take, and the places where both belong.
#include "support/planted_tree.h"

#include <QTest>

// Runs check-registry on one planted source a row and compares its verdict with the one the row
// expects. plantedFiles_data fills three columns, and plantedFiles fetches them by the same names
// and types before handing them to the shared verifyPlanted. The rows fall into two groups: the
// first expects a path and line to be named, the second leaves that text empty and so guards
// against false alarms. The last slot puts the same check to the tree at sourceRoot(), with the
// empty name that stands for a pass.
class TstCheckRegistry : public QObject
{
    Q_OBJECT
private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        // Empty when the check passes; else the file and line it must name.
        QTest::addColumn<QString>("named");
        const QString screen = QStringLiteral("src/features/alpha/screens/alpha_screen.cpp");
        const QString vm = QStringLiteral("src/features/alpha/vm/alpha_vm.h");
        QTest::newRow("the registry read by a screen")
            << screen << QByteArray("int a;\nauto &api = AppServices::current()->salesApi();\n") << screen + ":2";
        // C++ allows blanks around :: and inside the parentheses, so a search for the exact text
        // AppServices::current() would not find this read.
        QTest::newRow("the registry read, spaced out")
            << screen << QByteArray("auto *s = AppServices :: current ( );\n") << screen + ":1";
        QTest::newRow("an API built with new")
            << screen << QByteArray("m_api = new SalesApi(client, this);\n") << screen + ":1";
        QTest::newRow("an API built through a namespace")
            << screen << QByteArray("auto api = std::make_unique<tesmor::sales::SalesApi>(client);\n") << screen + ":1";
        QTest::newRow("an API built from the global namespace")
            << screen << QByteArray("auto *api = new ::StockApi(client);\n") << screen + ":1";
        // The const stands between the angle bracket and the class name, where a pattern expecting
        // the name right after the bracket would stop.
        QTest::newRow("a constant API shared")
            << screen << QByteArray("auto api = std::make_shared<const StockApi>(client);\n") << screen + ":1";
        // Neither new nor a make function appears here: a type name followed by a variable with
        // arguments is already a construction. The signature and the brace take two lines, hence
        // :3.
        QTest::newRow("an API of its own on the stack")
            << screen << QByteArray("void f(ApiClient &c)\n{\n    PrimkeApi api(c);\n}\n") << screen + ":3";
        QTest::newRow("an API of its own as a member")
            << vm << QByteArray("class AlphaVM\n{\n    DashboardApi m_api{m_client};\n};\n") << vm + ":3";
        QTest::newRow("an API made as a value")
            << screen << QByteArray("void f(ApiClient &c)\n{\n    auto api = SalesApi(c);\n}\n") << screen + ":3";
        QTest::newRow("an API made for one call")
            << screen << QByteArray("void f(ApiClient &c)\n{\n    tesmor::StockApi{c}.refresh();\n}\n") << screen + ":3";
        // An optional keeps its value inside itself, so a member of this type is an API owned by
        // the view model although no constructor call is written.
        QTest::newRow("an API held in an optional")
            << vm << QByteArray("class AlphaVM\n{\n    std::optional<SalesApi> m_api;\n};\n") << vm + ":3";
        QTest::newRow("an API made by a shared pointer")
            << screen << QByteArray("auto api = QSharedPointer<PrimkeApi>::create(c);\n") << screen + ":1";

        // The same read is refused in a screen; only the path differs here, so this row pins the
        // exception for the application root.
        QTest::newRow("the application root reads the registry")
            << QStringLiteral("src/app/root/tesmor_app.cpp") << QByteArray("auto *s = AppServices::current();\n")
            << QString();
        QTest::newRow("the registry builds its APIs")
            << QStringLiteral("src/app/di.cpp")
            << QByteArray("m_sales = std::make_unique<SalesApi>(*m_client);\nAppServices *AppServices::current() { return s; }\n")
            << QString();
        // References and pointers build nothing, even where the pointer has an initializer as an
        // owned member could have.
        QTest::newRow("an API taken by reference")
            << vm << QByteArray("class AlphaVM\n{\n    explicit AlphaVM(SalesApi &api);\n    SalesApi &m_api;\n    "
                                "const StockApi *m_stock = nullptr;\n};\n")
            << QString();
        QTest::newRow("the API's own class")
            << QStringLiteral("src/core/sales/sales_api.h")
            << QByteArray("class SalesApi : public QObject\n{\npublic:\n    explicit SalesApi(ApiClient &client);\n};\n")
            << QString();
        // The constructor's definition has the class name followed by a parenthesis, just as a
        // value made in place does, and must not be taken for one.
        QTest::newRow("the API's own source and copies refused")
            << QStringLiteral("src/core/sales/sales_api.cpp")
            << QByteArray("#include \"core/sales/sales_api.h\"\nSalesApi::SalesApi(ApiClient &client) : m_client(client) {}\n")
            << QString();
        // One name begins with an API's whole name and the other ends in Api before a parenthesis,
        // so matching a part of a word would fail this row.
        QTest::newRow("an exception of an API and a function that ends alike")
            << screen << QByteArray("throw SalesApiException(text);\nconst bool ok = m_vm->hasApi();\n") << QString();
        QTest::newRow("in comments and texts only")
            << screen << QByteArray("// not AppServices::current(), nor new SalesApi\nconst char *t = \"new SalesApi\";\n")
            << QString();
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, named);
        verifyPlanted(QStringLiteral("check-registry"), file, text, named);
    }

    void theCheckoutPasses() { verifyVerdict(QStringLiteral("check-registry"), sourceRoot(), QString()); }
};

QTEST_GUILESS_MAIN(TstCheckRegistry)
#include "tst_check_registry.moc"

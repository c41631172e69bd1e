// The request check run by scripts/test, on a small tree of its own: one
// planted file a row, inside or outside the server client.
#include "support/planted_tree.h"

#include <QTemporaryDir>
#include <QTest>

// Decides for each row whether a source at a given path may hold a given piece of network code. A
// row carries the path, the text and the verdict, since the same text passes in one folder and
// fails in another. plantedFiles() builds a fresh temporary tree for every row, so no planted file
// can influence the next one.
class TstCheckNetwork : public QObject
{
    Q_OBJECT
private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fails");
        // The name is put together here, or this file would fail the check itself.
        const QByteArray name = QByteArray("QNetwork") + "AccessManager";
        const QByteArray own = "auto *nam = new " + name + ";\n";
        QTest::newRow("inside the server client") << "src/core/api/api_transport.cpp" << own << false;
        QTest::newRow("a feature's own transport") << "src/features/alpha/data/alpha_api.cpp" << own << true;
        QTest::newRow("a forward declaration") << "src/core/realtime/feed.h"
                                               << "class " + name + ";\n" << true;
        // Only the folder's own name, api, matches the client's place; the path before it differs.
        // It fails so that the exception stays bound to src/core/api and not to any folder called
        // api.
        QTest::newRow("a folder named like the client's") << "src/features/api/downloader.cpp" << own << true;
        QTest::newRow("a test") << "tests/core/files/tst_fetch.cpp" << own << true;
        QTest::newRow("a benchmark comparing with bare Qt") << "bench/bench_raw.cpp" << own << false;
        // The class name is followed directly by Like, so this is another identifier. The name has
        // to be matched as a whole word, not as a prefix.
        QTest::newRow("a longer name") << "src/core/files/fetch.h"
                                       << "struct " + name + "Like {};\n" << false;
        QTest::newRow("a socket of its own") << "src/core/files/fetch.cpp"
                                             << QByteArray("QSslSocket s;\ns.connectToHostEncrypted(host, 443);\n") << true;
        QTest::newRow("the HTTP library's client") << "src/features/alpha/data/alpha_api.cpp"
                                                   << QByteArray("httplib::Client c(\"http://127.0.0.1\");\n") << true;
        QTest::newRow("the name put together by a macro")
            << "src/features/alpha/data/alpha_api.cpp"
            << QByteArray("#define NET(a, b) a##b\nauto *nam = new NET(QNetwork, AccessManager);\n") << true;
        // FIELD(Socket) yields m_Socket, an ordinary member. Pasting in itself must pass, even
        // with a telling word as the argument; the rows around this one fail because their pieces
        // join into a network class.
        QTest::newRow("members named by a pasting macro")
            << "src/features/alpha/data/alpha_api.cpp"
            << QByteArray("#define FIELD(name) int m_##name = 0;\nFIELD(count)\nFIELD(Socket)\n") << false;
        QTest::newRow("a socket put together from written pieces")
            << "src/features/alpha/data/alpha_api.cpp" << QByteArray("#define SOCK QTcp##Socket\n") << true;
        QTest::newRow("a socket named in a comment and a text")
            << "src/features/alpha/data/alpha_api.cpp"
            << QByteArray("// not a QSslSocket of its own\nconst char *why = \"QTcpSocket\";\n") << false;
        QTest::newRow("a server's test with its own client") << "tests/server/tst_server_x.cpp"
                                                             << QByteArray("httplib::Client c(host, port);\n") << false;
        QTest::newRow("not a source file") << "src/core/files/notes.md" << own << false;
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(bool, fails);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeFile(dir.path(), QStringLiteral("src/core/api/api_client.cpp"), "// the client\n");
        writeFile(dir.path(), file, text);

        // A failing row must name the planted path, without a line number. The count is one for
        // every row, also where two lines are planted, as with the socket that is declared and
        // then connected.
        verifyVerdict(QStringLiteral("check-network"), dir.path(), fails ? file : QString(),
                      QStringLiteral("1 problem(s)"));
    }
};

QTEST_GUILESS_MAIN(TstCheckNetwork)
#include "tst_check_network.moc"

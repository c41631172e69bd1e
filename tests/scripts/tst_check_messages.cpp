// The check run by scripts/test that every message says a failure as an
// error, on a small tree of its own: one planted file a row, and what the
// check names.
#include "support/planted_tree.h"

#include <QTest>

// Plants one small source at a fixed path for each data row, runs check-messages over it and
// compares the verdict with the line the row expects. Qt Test calls plantedFiles_data() first and
// then plantedFiles() once a row; the two are tied only by the column names, which QFETCH has to
// repeat exactly. The rows that must fail come first and vary how a failure's text reaches the
// message call; the near misses after them must pass.
class TstCheckMessages : public QObject
{
    Q_OBJECT
private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Empty when the check passes; else the line it must name.
        QTest::addColumn<QString>("named");
        QTest::newRow("a failure as information")
            << QByteArray("void f()\n{\n    showNeuSnackBar(this, *failure, NeuSnackType::info);\n}\n") << "3";
        QTest::newRow("a failure's text as success, over two lines")
            << QByteArray("void f()\n{\n    showNeuSnackBar(this, QStringLiteral(\"Greška: \") + exceptionText(e),\n"
                          "                    NeuSnackType::success, 4000);\n}\n")
            << "3";
        QTest::newRow("a refusal literal as information")
            << QByteArray("void f() { showNeuSnackBar(this, QStringLiteral(\"Lozinka je obavezna!\"), "
                          "NeuSnackType::info); }\n")
            << "1";
        // Refusals: what the user may not do or what is missing, said as information.
        QTest::newRow("a setting not set, as information")
            << QByteArray("void f() { showNeuSnackBar(this, QStringLiteral(\"APK link nije postavljen.\"), "
                          "NeuSnackType::info); }\n")
            << "1";
        QTest::newRow("a screen for administrators only, as no error")
            << QByteArray("void f() { snack(QStringLiteral(\"Ovaj ekran je dostupan samo administratorima.\"), false); }\n")
            << "1";
        QTest::newRow("something refused, as success")
            << QByteArray("void f() { showNeuSnackBar(this, QStringLiteral(\"Zahtjev je odbijen.\"), "
                          "NeuSnackType::success); }\n")
            << "1";
        QTest::newRow("something missing, as information")
            << QByteArray("void f() { showNeuSnackBar(this, QStringLiteral(\"Nedostaje adresa.\"), "
                          "NeuSnackType::info); }\n")
            << "1";
        QTest::newRow("a screen's flag left off") << QByteArray("void f()\n{\n    snack(*failure, false);\n}\n") << "3";
        QTest::newRow("a member's message function")
            << QByteArray("void f()\n{\n    m_ui->showSnack(refusal, false);\n}\n") << "3";
        QTest::newRow("a view model's message signal, a failure as no error")
            << QByteArray("void f()\n{\n    emit message(QString::fromUtf8(\"Greška pri spremanju.\"), false);\n}\n") << "3";
        QTest::newRow("a failure's text kept in a name")
            << QByteArray("void f()\n{\n    const QString t = QStringLiteral(\"Ne mogu spremiti.\");\n"
                          "    showNeuSnackBar(this, t, NeuSnackType::info);\n}\n")
            << "4";
        QTest::newRow("a name given a failure's text, flagged as no error")
            << QByteArray("void f()\n{\n    QString why;\n    why = exceptionText(e);\n    snack(why, false);\n}\n") << "5";
        QTest::newRow("a name given a success's text")
            << QByteArray("void f()\n{\n    const QString t = QStringLiteral(\"Spremljeno.\");\n    emit message(t, false);\n}\n")
            << "";
        QTest::newRow("an error as an error")
            << QByteArray("void f() { showNeuSnackBar(this, *failure, NeuSnackType::error); }\n") << "";
        // Both kinds stand in one argument here. Finding NeuSnackType::info in a call must not be
        // enough to report it, since the condition picks error for a failure.
        QTest::newRow("a type chosen by the caller")
            << QByteArray("void f() { showNeuSnackBar(this, text, error ? NeuSnackType::error : NeuSnackType::info); }\n")
            << "";
        QTest::newRow("a success") << QByteArray("void f() { showNeuSnackBar(this, QStringLiteral(\"Spremljeno.\"), "
                                                 "NeuSnackType::success); }\n")
                                   << "";
        QTest::newRow("a flagged error") << QByteArray("void f() { snack(*failure, true); }\n") << "";
        QTest::newRow("a comment") << QByteArray("// showNeuSnackBar(this, *failure, NeuSnackType::info);\n") << "";
        // Parameter lists look much like calls: the first has a name error and another that begins
        // with false, which a loose search for those words after snack( would report.
        QTest::newRow("the function's own declaration")
            << QByteArray("void snack(const QString &error, bool false_);\nvoid X::snack(const QString &m, bool e) {}\n")
            << "";
    }
    void plantedFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, named);
        const QString file = QStringLiteral("src/features/alpha/screens/alpha_screen.cpp");
        // A row that names 3 asks for the planted path followed by :3. The empty case is kept
        // apart, because joining it as well would ask for the path with a bare colon instead of a
        // pass.
        verifyPlanted(QStringLiteral("check-messages"), file, text,
                      named.isEmpty() ? QString() : file + QLatin1Char(':') + named);
    }
};

QTEST_GUILESS_MAIN(TstCheckMessages)
#include "tst_check_messages.moc"

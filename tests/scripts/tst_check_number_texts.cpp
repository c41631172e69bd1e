// The check run by scripts/test that every figure a user reads is written in
// its Croatian form, on a small tree of its own: one planted file a row (the
// ways around the formatters), and what the check names.
#include "support/planted_tree.h"

#include <QTest>

class TstCheckNumberTexts : public QObject
{
    Q_OBJECT
private slots:
    void plantedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        // Empty when the check passes; else the file and line it must name.
        QTest::addColumn<QString>("named");
        const QString widget = QStringLiteral("src/features/alpha/widgets/alpha_card.cpp");
        const QString vm = QStringLiteral("src/features/alpha/vm/alpha_vm.cpp");
        const QString core = QStringLiteral("src/core/alpha/alpha_rules.cpp");
        QTest::newRow("a count joined to a label's text")
            << widget << QByteArray("int a;\nm_label->setText(QStringLiteral(\"Prikazano \") + QString::number(total));\n")
            << widget + ":2";
        QTest::newRow("a count handed straight to a label")
            << widget << QByteArray("m_count->setText(QString::number(rows.size()));\n") << widget + ":1";
        QTest::newRow("a count in a text through arg")
            << vm << QByteArray("return QStringLiteral(\"Prikazano %1 - %2 od %3\").arg(first).arg(last).arg(page.total);\n")
            << vm + ":1";
        QTest::newRow("a total reached through calls")
            << widget << QByteArray("m_pill->set(QStringLiteral(\"%1 linija\").arg(vm->paged()->total), icon);\n")
            << widget + ":1";
        QTest::newRow("a list's size through arg")
            << vm << QByteArray("snack(QStringLiteral(\"Dodano: %1 stavki.\").arg(picked.size()));\n") << vm + ":1";
        QTest::newRow("a real with fixed decimals")
            << widget << QByteArray("QString coverText(double d) { return QString::number(d, 'f', 1) + QStringLiteral(\" d\"); }\n")
            << widget + ":1";
        QTest::newRow("a real through arg")
            << core << QByteArray("t = QStringLiteral(\"Zbroj %1\").arg(sum, 0, 'f', 2);\n") << core + ":1";
        QTest::newRow("a real cast through arg")
            << core << QByteArray("t = QStringLiteral(\"Zbroj %1\").arg(double(sum));\n") << core + ":1";
        QTest::newRow("a percent sign in the pattern")
            << vm << QByteArray("return QStringLiteral(\"%1%\").arg(share);\n") << vm + ":1";
        QTest::newRow("a percent sign glued on")
            << widget << QByteArray("t = formatted + QLatin1Char('%');\n") << widget + ":1";
        QTest::newRow("a percent text appended")
            << widget << QByteArray("t = tesmor::formatQtyHr(p) + QStringLiteral(\"%)\");\n") << widget + ":1";
        QTest::newRow("the C locale") << core << QByteArray("return QLocale::c().toString(v, 'f', 1);\n") << core + ":1";
        QTest::newRow("a locale writing a number")
            << core << QByteArray("return QLocale(QLocale::Croatian).toString(v, 'f', 3);\n") << core + ":1";
        QTest::newRow("printf-like")
            << core << QByteArray("return QString::asprintf(\"%.2f\", v);\n") << core + ":1";
        QTest::newRow("the standard library's text")
            << core << QByteArray("label = \"Ukupno: \" + std::to_string(n);\n") << core + ":1";
        QTest::newRow("a shell file") << QStringLiteral("src/glavni.cpp")
                                      << QByteArray("m_badge->setText(QString::number(count));\n")
                                      << QStringLiteral("src/glavni.cpp:1");

        QTest::newRow("a count on a line of its own, the text on the one before")
            << vm << QByteArray("return QStringLiteral(\"Stavke (%1) bit \u0107e izgubljene.\")\n        .arg(m_rows.size());\n")
            << vm + ":1";
        QTest::newRow("a whole number on a line of its own, joined to the text above")
            << widget << QByteArray("m_label->setText(QStringLiteral(\"Prikazano \")\n                 + QString::number(n));\n")
            << widget + ":1";
        QTest::newRow("a count named for what was done")
            << vm << QByteArray("snack(QStringLiteral(\"Učitano %1 stavki.\").arg(loaded));\n") << vm + ":1";

        QTest::newRow("a year joined to a text")
            << widget << QByteArray("m_title->setText(QStringLiteral(\"Godina \") + QString::number(year));\n"
                                    "t = QStringLiteral(\"Godina \") + QString::number(tile.year);\n") << "";
        QTest::newRow("a list entry's key beside its icon's name")
            << widget << QByteArray("m_type->setEntries(entries, QString::number(chosen),\n"
                                    "                   QStringLiteral(\"sell\"));\n") << "";
        QTest::newRow("through the formatters")
            << widget
            << QByteArray("m_label->setText(QStringLiteral(\"Prikazano \") + tesmor::formatIntHr(total));\n"
                          "t = QStringLiteral(\"Prikazano %1 od %2\").arg(tesmor::formatIntHr(first), tesmor::formatIntHr(last));\n"
                          "t = tesmor::formatPercentHr(p, 1) + tesmor::formatShortHr(v) + tesmor::formatMoneyHrEur(m);\n")
            << "";
        QTest::newRow("a date written with its pattern")
            << core << QByteArray("return QLocale(QLocale::Croatian).toString(d, QStringLiteral(\"dddd, dd. MMMM yyyy.\"));\n")
            << "";
        QTest::newRow("texts in arg") << vm << QByteArray("return QStringLiteral(\"%1 (%2)\").arg(label, name);\n") << "";
        QTest::newRow("a comment")
            << widget << QByteArray("// not QString::number(total) + QStringLiteral(\" kom\"), nor \"%1%\"\n") << "";
        QTest::newRow("the formatters' own file")
            << QStringLiteral("src/utils/hr_format.cpp")
            << QByteArray("return QString::number(std::fabs(x), 'f', 2) + QLatin1Char('%');\n") << "";
    }
    void plantedFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, named);
        verifyPlanted(QStringLiteral("check-number-texts"), file, text, named);
    }

    // A line the list allows passes; the same line elsewhere in the file, an
    // entry without its reason, or one that excuses no line any more, does not.
    void theAllowanceList()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = QStringLiteral("src/features/alpha/vm/alpha_vm.cpp");
        writeFile(dir.path(), file,
                  "key = QStringLiteral(\"|page=\") + QString::number(m_page);\n"
                  "m_pageText->setText(QStringLiteral(\"Stranica \") + QString::number(m_pageCount));\n");
        writeFile(dir.path(), QStringLiteral("scripts/number-texts-allowed.txt"),
                  "# comment\nsrc/features/alpha/vm/alpha_vm.cpp | QString::number(m_page) | a cache key\n");
        verifyVerdict(QStringLiteral("check-number-texts"), dir.path(), file + QStringLiteral(":2"));
        writeFile(dir.path(), file, "key = QStringLiteral(\"|page=\") + QString::number(m_page);\n");
        verifyVerdict(QStringLiteral("check-number-texts"), dir.path(), QString());
        writeFile(dir.path(), QStringLiteral("scripts/number-texts-allowed.txt"),
                  "src/features/alpha/vm/alpha_vm.cpp | QString::number(m_page) |\n");
        const ScriptRun run = runCheck(QStringLiteral("check-number-texts"), dir.path());
        QVERIFY2(run.exitCode != 0 && run.output.contains(QStringLiteral("reason")), qPrintable(run.output));

        // The line mended (or moved to another file): its entry is stale.
        writeFile(dir.path(), QStringLiteral("scripts/number-texts-allowed.txt"),
                  "# comment\nsrc/features/alpha/vm/alpha_vm.cpp | QString::number(m_page) | a cache key\n");
        writeFile(dir.path(), file, "key = QStringLiteral(\"|page=\") + pageKey(m_page);\n");
        verifyVerdict(QStringLiteral("check-number-texts"), dir.path(),
                      QStringLiteral("scripts/number-texts-allowed.txt:2"));
    }
};

QTEST_GUILESS_MAIN(TstCheckNumberTexts)
#include "tst_check_number_texts.moc"

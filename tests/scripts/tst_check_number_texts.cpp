// The check run by scripts/test that every figure a user reads is written in
// its Croatian form, on a small tree of its own: one planted file a row (the
// ways around the formatters), and what the check names.
#include "support/planted_tree.h"

#include <QTest>

// Runs check-number-texts over planted sources and compares the file and line it names. The table
// goes from plain ways around the formatters, through statements split over lines, to numbers that
// are no figures and mixed cases where a reader's text stands beside a key. theAllowanceList() is
// separate because it needs a second file, the list of excused lines, and rewrites both files step
// by step in one tree; its steps depend on their order.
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
        // There is no wording here at all, only a number given to setText. The label itself makes
        // it a text for a reader.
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
        // No format arguments follow the value, unlike in the row above; the cast to double is the
        // only sign that a real is being written.
        QTest::newRow("a real cast through arg")
            << core << QByteArray("t = QStringLiteral(\"Zbroj %1\").arg(double(sum));\n") << core + ":1";
        // In an arg pattern %1 is the place of the value and the second % is a plain character, so
        // a share of 12 would read 12%. That trailing sign is what marks the figure as a
        // percentage.
        QTest::newRow("a percent sign in the pattern")
            << vm << QByteArray("return QStringLiteral(\"%1%\").arg(share);\n") << vm + ":1";
        QTest::newRow("a percent sign glued on")
            << widget << QByteArray("t = formatted + QLatin1Char('%');\n") << widget + ":1";
        // The number itself goes through a formatter, yet the row fails: the percent sign is still
        // put on by hand, and formatPercentHr is the way the passing row writes one.
        QTest::newRow("a percent text appended")
            << widget << QByteArray("t = tesmor::formatQtyHr(p) + QStringLiteral(\"%)\");\n") << widget + ":1";
        // The C locale writes a decimal point where Croatian has a comma: 0.5 instead of 0,5.
        QTest::newRow("the C locale") << core << QByteArray("return QLocale::c().toString(v, 'f', 1);\n") << core + ":1";
        // Even the right locale fails when it is used directly on a number. The date row further
        // down passes with the same locale, because its second argument is a date pattern and not
        // a number format.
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
        // Nothing in the name loaded says count or total, so it is the pattern with its reader's
        // wording that has to give the number away.
        QTest::newRow("a count named for what was done")
            << vm << QByteArray("snack(QStringLiteral(\"Učitano %1 stavki.\").arg(loaded));\n") << vm + ":1";

        // A year is written without grouping: 2024 must not become 2.024. Both the bare name and
        // the member tile.year have to be recognised, hence two lines in one row.
        QTest::newRow("a year joined to a text")
            << widget << QByteArray("m_title->setText(QStringLiteral(\"Godina \") + QString::number(year));\n"
                                    "t = QStringLiteral(\"Godina \") + QString::number(tile.year);\n") << "";
        // The number is a key and the only literal is an icon's name, so no reader sees either as
        // a figure. The statement also runs over two lines, which must not turn the pair into a
        // text with a count.
        QTest::newRow("a list entry's key beside its icon's name")
            << widget << QByteArray("m_type->setEntries(entries, QString::number(chosen),\n"
                                    "                   QStringLiteral(\"sell\"));\n") << "";
        // Written for a program or as it is known, not a figure: a record's
        // id, a key, a request, a file's or a part's name.
        QTest::newRow("a record's id beside its label")
            << vm << QByteArray("t = QStringLiteral(\"ID: \") + QString::number(user.id);\n"
                                "m_model->appendRow(new QStandardItem(QString::number(u.id)));\n"
                                "return QStringLiteral(\"Dobavlja\u010d: \") + QString::number(*m_supplierId);\n")
            << "";
        // Each line joins a number to a literal, just as the failing rows do. What differs is the
        // literal: a request part, a lower-case key with an underscore, or a piece of a file name.
        QTest::newRow("keys, a request and file names")
            << core << QByteArray("key = QStringLiteral(\"|page=\") + QString::number(m_page);\n"
                                  "const std::string k = \"logins_day\" + std::to_string(n);\n"
                                  "name = base + QStringLiteral(\"__tmp_\") + QString::number(stamp) + QStringLiteral(\".xlsx\");\n"
                                  "part = QStringLiteral(\"xl/worksheets/sheet%1.xml\").arg(n);\n")
            << "";
        // ... but a text a user reads beside them still counts.
        QTest::newRow("a page number in a reader's text beside a key")
            << vm << QByteArray("t = QStringLiteral(\"Stranica \") + QString::number(m_page) + QStringLiteral(\"|x=\");\n")
            << vm + ":1";
        // The file ending alone would excuse the number, as in the row of file names. The wording
        // before it is for a reader, so one harmless literal must not clear the whole statement.
        QTest::newRow("the standard library's text in a reader's text beside a file name")
            << core << QByteArray("label = \"Ukupno: \" + std::to_string(n) + \".xlsx\";\n") << core + ":1";
        // The name contains Id, but size() makes the value a count of rows. An exception for ids
        // has to look at the value written, not at any part of the expression.
        QTest::newRow("a count handed to a label, of rows kept by their id")
            << widget << QByteArray("m_count->setText(QString::number(m_rowsById.size()));\n") << widget + ":1";
        // The icon's name belongs to the second argument and the count to the first. Letting the
        // icon excuse the call would hide a count joined to a reader's text.
        QTest::newRow("a count joined to an icon's name and a reader's text")
            << widget << QByteArray("m_pill->set(QStringLiteral(\"Stavki: \") + QString::number(total), QStringLiteral(\"format_bold\"));\n")
            << widget + ":1";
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
        // The planted line has both fixed decimals and a glued percent sign, and each fails in a
        // row above. It passes here by its path alone, as the formatters have to build their texts
        // from such calls.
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
        // One tree serves all the steps below, so a file keeps its last content until a step
        // writes it again.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = QStringLiteral("src/features/alpha/vm/alpha_vm.cpp");
        writeFile(dir.path(), file,
                  "debug(QStringLiteral(\"Pro\u010ditano %1 bajtova\").arg(data.size()));\n"
                  "m_pageText->setText(QStringLiteral(\"Stranica \") + QString::number(m_pageCount));\n");
        writeFile(dir.path(), QStringLiteral("scripts/number-texts-allowed.txt"),
                  "# comment\nsrc/features/alpha/vm/alpha_vm.cpp | debug(QStringLiteral | a developer's line\n");
        verifyVerdict(QStringLiteral("check-number-texts"), dir.path(), file + QStringLiteral(":2"));
        // With the second line gone and the list untouched, the excused line is all that is left,
        // and the tree must pass.
        writeFile(dir.path(), file, "debug(QStringLiteral(\"Pro\u010ditano %1 bajtova\").arg(data.size()));\n");
        verifyVerdict(QStringLiteral("check-number-texts"), dir.path(), QString());
        writeFile(dir.path(), QStringLiteral("scripts/number-texts-allowed.txt"),
                  "src/features/alpha/vm/alpha_vm.cpp | debug(QStringLiteral |\n");
        // The source is still the one that just passed, so the emptied reason is the only cause of
        // failure. The run is examined directly because the output has to speak of the reason, not
        // just name a place.
        const ScriptRun run = runCheck(QStringLiteral("check-number-texts"), dir.path());
        QVERIFY2(run.exitCode != 0 && run.output.contains(QStringLiteral("reason")), qPrintable(run.output));

        // The line mended (or moved to another file): its entry is stale.
        writeFile(dir.path(), QStringLiteral("scripts/number-texts-allowed.txt"),
                  "# comment\nsrc/features/alpha/vm/alpha_vm.cpp | debug(QStringLiteral | a developer's line\n");
        // The new line goes through formatIntHr and is no finding itself. It also no longer
        // contains the piece the entry looks for, so the failure can only come from the list.
        writeFile(dir.path(), file, "m_log->add(QStringLiteral(\"Pro\u010ditano %1 bajtova\").arg(tesmor::formatIntHr(data.size())));\n");
        verifyVerdict(QStringLiteral("check-number-texts"), dir.path(),
                      QStringLiteral("scripts/number-texts-allowed.txt:2"));
    }
};

QTEST_GUILESS_MAIN(TstCheckNumberTexts)
#include "tst_check_number_texts.moc"

// The check run by scripts/test that typed amounts are read by one rule, on a
// small tree of its own: one planted file a row, and what the check names.
#include "support/planted_tree.h"

#include <QTest>

// Runs as a data-driven test: plantedFiles_data() fills a table, and Qt then calls plantedFiles()
// once a row, which hands the row's path, source text and expected answer to verifyPlanted(). The
// planted sources are text and are not compiled here, so they can use names that nothing declares.
// Rows share no state, and their order does not matter. Many come in pairs that differ in one
// thing, such as the folder, the direction of a replacement or where a variable got its value, so
// a change to the check has to keep both halves true.
class TstCheckTypedAmounts : public QObject
{
    Q_OBJECT
private slots:
    // Qt pairs this with plantedFiles() by the _data suffix; renaming one without the other leaves
    // the test without its rows.
    void plantedFiles_data()
    {
        // The order of the columns is the order in which each row streams its values, and the
        // names are what QFETCH looks up.
        QTest::addColumn<QString>("file");
        // Qt compares a streamed value's type with its column's. A bare literal is taken as a
        // QString, which suits the last column's "" but not this one, hence the QByteArray around
        // each source.
        QTest::addColumn<QByteArray>("text");
        // Empty when the check passes; else the file and line it must name.
        QTest::addColumn<QString>("named");
        const QString widget = QStringLiteral("src/features/alpha/widgets/amount_cell.cpp");
        const QString vm = QStringLiteral("src/features/alpha/vm/alpha_vm.cpp");
        QTest::newRow("a field's text with toDouble")
            << widget << QByteArray("bool ok = false;\nconst double v = m_edit->text().toDouble(&ok);\n") << widget + ":2";
        // Here the text is the reader's argument, not the object it is called on.
        QTest::newRow("a locale's reader")
            << vm << QByteArray("double f(const QString &t)\n{\n    return QLocale().toDouble(t);\n}\n") << vm + ":3";
        // The variant is built from a text on the spot, so the call counts; the rows on animations
        // and choices call the same kind of reader on a QVariant and pass.
        QTest::newRow("a text held in a variant")
            << widget << QByteArray("const double v = QVariant(text).toDouble();\n") << widget + ":1";
        QTest::newRow("a private comma replacement")
            << QStringLiteral("src/ponude/screens/beta_screen.cpp")
            << QByteArray("QString t = text;\nt.replace(QLatin1Char(','), QLatin1Char('.'));\n")
            << QStringLiteral("src/ponude/screens/beta_screen.cpp:2");
        // The same replacement with string arguments instead of characters.
        QTest::newRow("a comma replaced by a text")
            << vm << QByteArray("s.replace(QStringLiteral(\",\"), QStringLiteral(\".\"));\n") << vm + ":1";
        QTest::newRow("the plain decimal reader")
            << vm << QByteArray("return tesmor::parseDecimal(QStringView(t));\n") << vm + ":1";
        QTest::newRow("the C library in a form")
            << QStringLiteral("src/features/alpha/models/alpha_form.cpp") << QByteArray("x = std::stod(s.toStdString());\n")
            << QStringLiteral("src/features/alpha/models/alpha_form.cpp:1");
        QTest::newRow("the file rule in a widget")
            << QStringLiteral("src/app/widgets/gamma.cpp") << QByteArray("auto v = tesmor::parseLooseNumber(text());\n")
            << QStringLiteral("src/app/widgets/gamma.cpp:1");
        QTest::newRow("the shell") << QStringLiteral("src/glavni.cpp") << QByteArray("float f = t.toFloat();\n")
                                   << QStringLiteral("src/glavni.cpp:1");
        // A folder below widgets is held to the same rule as widgets itself.
        QTest::newRow("a widget of a subfolder")
            << QStringLiteral("src/features/alpha/widgets/parts/cell.cpp")
            << QByteArray("int a;\nconst double v = std::strtod(p, nullptr);\n")
            << QStringLiteral("src/features/alpha/widgets/parts/cell.cpp:2");

        // The ways around the rule found in the code before it was tightened.
        QTest::newRow("a field's text with toInt")
            << widget << QByteArray("const int n = m_qty->text().toInt();\n") << widget + ":1";
        QTest::newRow("a field's text held, then toLongLong")
            << widget << QByteArray("const QString t = tesmor::trim(m_qty->text());\nbool ok = false;\n"
                                    "const qint64 n = t.toLongLong(&ok);\n")
            << widget + ":3";
        QTest::newRow("a feature's helper reading a typed count")
            << QStringLiteral("src/features/alpha/utils/order_logic.cpp")
            << QByteArray("std::optional<qint64> whole(const QString &text)\n{\n    const QString t = tesmor::trim(text);\n"
                          "    bool ok = false;\n    const qint64 v = t.toLongLong(&ok);\n    return v;\n}\n")
            << QStringLiteral("src/features/alpha/utils/order_logic.cpp:5");
        QTest::newRow("a feature's painter reading a typed price")
            << QStringLiteral("src/naljepnice/utils/label_preview_painter.cpp")
            << QByteArray("QString t = text;\nt.replace(u',', u'.');\nreturn tesmor::parseDecimal(QStringView(t));\n")
            << QStringLiteral("src/naljepnice/utils/label_preview_painter.cpp:2");
        QTest::newRow("a variant's value<double>")
            << widget << QByteArray("const double p = m_price->property(\"value\").value<double>();\n")
            << widget + ":1";
        QTest::newRow("a text named like an animation's value")
            << widget << QByteArray("const QString v = m_edit->text();\nconst double d = v.toDouble();\n")
            << widget + ":2";
        QTest::newRow("an animation's name reused for a text")
            << widget << QByteArray("auto f = [](const QVariant &v) { return v.toDouble(); };\n"
                                    "QString v = m_edit->text();\nconst double d = v.toDouble();\n")
            << widget + ":3";

        QTest::newRow("a locale reading a whole number")
            << vm << QByteArray("int f(const QString &q)\n{\n    return QLocale(QLocale::Croatian).toInt(q);\n}\n")
            << vm + ":3";
        // Four lines of onEdited(), 70 blank ones, then the signature on 75, the brace on 76 and
        // the read on 77. The gap keeps the assignment far from the read, so looking at nearby
        // lines is not enough.
        QTest::newRow("a member given a field's text elsewhere in its file")
            << widget
            << QByteArray("void Cell::onEdited()\n{\n    m_typed = m_edit->text();\n}\n"
                          + QByteArray(70, '\n')
                          + "int Cell::pieces() const\n{\n    return m_typed.toInt();\n}\n")
            << widget + ":77";
        // The counterpart of the row above: a member is also read with toInt(), but its value came
        // from r.idText and not from a field.
        QTest::newRow("a member holding a server's number")
            << widget << QByteArray("void Cell::set(const Row &r)\n{\n    m_id = r.idText;\n    m_key = m_id.toInt();\n}\n")
            << "";
        // Holding shown() in a QString is fine while it is only displayed; the later row that
        // calls toInt() on such a text is named.
        QTest::newRow("the typed readers")
            << widget << QByteArray("const auto v = tesmor::TypedAmount(m_edit->text()).value();\n"
                                    "const auto p = m_price.askedPrice();\nm_field->setText(m_qty.shown());\n"
                                    "const QString shown = m_qty.shown();\nm_label->setText(shown);\n")
            << "";
        QTest::newRow("a file's reader under the type")
            << QStringLiteral("src/features/alpha/data/alpha_parser.cpp")
            << QByteArray("return tesmor::readTypedPrice(cell, tesmor::PointBeforeThree::refused).value;\n") << "";
        // What the type cannot hold: the rule under it called on a field's
        // text, and an amount's shown text made a QString again and read.
        QTest::newRow("the rule under the type in a widget")
            << widget << QByteArray("const auto p = tesmor::readTypedPrice(m_edit->text(), tesmor::PointBeforeThree::refused);\n")
            << widget + ":1";
        QTest::newRow("an amount's shown text held, then toInt")
            << vm << QByteArray("int Alpha::pieces() const\n{\n    const QString t = m_qty.shown();\n    return t.toInt();\n}\n")
            << vm + ":4";
        QTest::newRow("an amount's shown text made a text and read")
            << vm << QByteArray("return QString(m_qty.shown()).toLongLong();\n") << vm + ":1";
        // Three shapes pass: a QVariant parameter, currentValue() and endValue().
        QTest::newRow("an animation's value")
            << widget << QByteArray("connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {\n"
                                    "    m_t = v.toDouble();\n});\nconst double t = m_anim->currentValue().toDouble();\n"
                                    "if (m_a->endValue().toDouble() != 1) {}\n")
            << "";
        QTest::newRow("a choice's value and a model's role")
            << widget << QByteArray("sp.onChanged = [this](const QVariant &v) { setMode(Mode(v.toInt())); };\n"
                                    "const int align = index.data(Qt::TextAlignmentRole).toInt();\n")
            << "";
        // toInt() on pieces cut from a parameter passes here, while the helper in the same folder
        // that reads its whole trimmed parameter is named.
        QTest::newRow("a date's parts in a feature's helper")
            << QStringLiteral("src/features/alpha/utils/alpha_dates.cpp")
            << QByteArray("std::optional<QDate> day(const QString &iso)\n{\n"
                          "    return QDate(iso.left(4).toInt(), iso.mid(5, 2).toInt(), 1);\n}\n")
            << "";
        // parseLooseNumber() passes in a view model but is named in a widget, so the folder
        // decides.
        QTest::newRow("a view model reading a file's cells")
            << vm << QByteArray("return tesmor::parseLooseNumber(cell).value_or(0.0);\n") << "";
        // Point to comma writes a number out; the rows that are named replace a comma with a
        // point.
        QTest::newRow("a decimal point written as a comma")
            << widget << QByteArray("s = QString::number(v, 'f', 2).replace(u'.', u',');\n") << "";
        QTest::newRow("a file parser") << QStringLiteral("src/features/alpha/data/alpha_parser.cpp")
                                       << QByteArray("t.replace(u',', u'.');\nreturn t.toDouble(&ok);\n") << "";
        QTest::newRow("the shared readers")
            << QStringLiteral("src/utils/typed_amount.cpp") << QByteArray("const double v = plain.toDouble(&ok);\n") << "";
        // Both forbidden forms stand in a comment, so a plain text search over the file would fail
        // this row.
        QTest::newRow("a comment") << vm << QByteArray("// Not text.toDouble(&ok), nor replace(u',', u'.').\n") << "";
    }
    void plantedFiles()
    {
        // QFETCH finds a column by the variable's name and needs the same type, so these three
        // lines change together with the addColumn calls.
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, named);
        verifyPlanted(QStringLiteral("check-typed-amounts"), file, text, named);
    }
};

// Provides main() with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstCheckTypedAmounts)
#include "tst_check_typed_amounts.moc"

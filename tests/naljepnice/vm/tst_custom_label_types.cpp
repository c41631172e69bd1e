// The label types editor: the size fields, what is refused, what an add and
// a delete write and log, stored entries that do not read, a delete pressed
// on a row that has moved, and a store that cannot be written.
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "naljepnice/vm/custom_label_types_state.h"
#include "support/canned_answers.h"
#include "support/test_env.h"

#include <QFile>
#include <QTest>

namespace {

// One editor state with the preferences, test server and audit logger it works on. The order of
// the members matters: C++ builds them as declared and destroys them in reverse, so the server
// exists before the client that takes its address, and the state goes first, while the snack list
// its callback writes to is still alive.
struct Fixture
{
    TestEnv env;
    TestServer server;
    CannedAnswers canned{server};
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    UserActivityLogger logger{*client, *env.prefs};
    QStringList snacks;
    // Must stay last: make() hands out the logger and captures the snack list, so both have to be
    // built before it runs.
    std::unique_ptr<CustomLabelTypesState> state = make(*env.prefs);

    Fixture()
    {
        // The constructor body runs after all members are built, so the first state has loaded its
        // empty list before the user id and the log answer are set.
        env.prefs->setInt(QStringLiteral("user_id"), 7);
        canned.answer("/logs/create.php", Json{{"ok", true}});
    }
    // Builds a state over the given preferences and loads it at once, as a newly opened editor
    // would. The callback captures this fixture, so the state must not outlive it.
    std::unique_ptr<CustomLabelTypesState> make(Preferences &prefs)
    {
        auto s = std::make_unique<CustomLabelTypesState>(prefs, logger, [this](const QString &m, bool error) {
            // One list keeps both text and kind: a success stays bare, while an error gets "E:" in
            // front. A test comparing the plain text therefore also proves that it was not said as
            // an error.
            snacks << (error ? QStringLiteral("E:") : QString()) + m;
        });
        s->_loadCustomLabelTypes();
        return s;
    }
    QStringList names() const
    {
        QStringList out;
        for (const CustomLabelType &t : state->customLabelTypes())
            out << t.name();
        return out;
    }
    // Reads the preferences afresh instead of asking the state, so a test can tell a list that
    // changed only in memory from one that was written. A missing key counts as an empty list.
    QStringList storedNames() const
    {
        QStringList out;
        for (const QString &e : env.prefs->getStringList(CustomLabelTypesState::kStoreKey).value_or(QStringList()))
            out << CustomLabelType::fromJsonText(e).name();
        return out;
    }
    // "action_type|module|action|details|document_type" of every audit entry.
    QStringList audits() const
    {
        QStringList out;
        for (const RecordedRequest &r : server.requests()) {
            if (r.path != "/public/logs/create.php")
                continue;
            // A parameter that was not sent becomes an empty text, so the joined entry keeps its
            // five places and the comparison shows which one is missing.
            auto v = [&r](const char *k) {
                const auto it = r.params.find(k);
                return it == r.params.end() ? QString() : QString::fromStdString(it->second);
            };
            out << QStringList{v("action_type"), v("module"), v("action"), v("details"), v("document_type")}.join(u'|');
        }
        return out;
    }
};

// The five texts as a user would type them: name, width, height, horizontal margin, vertical
// margin. They stay text so that tests can pass input that is no number.
LabelTypeFields fields(const char *name, const char *w, const char *h, const char *mh, const char *mv)
{
    return {QString::fromUtf8(name), QString::fromUtf8(w), QString::fromUtf8(h), QString::fromUtf8(mh),
            QString::fromUtf8(mv)};
}
// For names that are built rather than written out, such as one of 61 characters.
LabelTypeFields fields(const QString &name, const char *w, const char *h, const char *mh, const char *mv)
{
    LabelTypeFields f = fields("", w, h, mh, mv);
    f.name = name;
    return f;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name runs once per row. Tests that need a state build their own Fixture, so nothing
// carries over between rows.
class TstCustomLabelTypes : public QObject
{
    Q_OBJECT
private slots:
    void decimalField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value"); // -1: no number
        QTest::newRow("comma") << "52,5" << 52.5;
        QTest::newRow("point, blanks") << " 52.5 " << 52.5;
        QTest::newRow("whole") << "20" << 20.0;
        // With a comma present the point only groups thousands, so this is 1234.5, while the lone
        // point in " 52.5 " is the decimal one.
        QTest::newRow("point and comma") << "1.234,5" << 1234.5;
        QTest::newRow("empty") << "  " << -1.0;
        QTest::newRow("letters") << "5mm" << -1.0;
        QTest::newRow("not finite") << "inf" << -1.0;
    }
    void decimalField()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const std::optional<double> v = CustomLabelTypesState::parseDecimalField(text);
        // An absent value turns into the -1 of the table. That works because no row expects a real
        // -1.
        QCOMPARE(v.value_or(-1), value);
    }

    void addsATypeFromTheFields()
    {
        Fixture f;
        // The blanks around the name are dropped and "40,5" is read as 40.5; the checks below
        // follow this one add through the list, the store, the row text, the snack bar and the
        // audit log.
        QVERIFY(await(f.state->_addLabelType(fields(" Polica ", "40,5", "20", "0", "5"))));
        QCOMPARE(f.names(), QStringList{"Polica"});
        const CustomLabelType added = f.state->customLabelTypes().first();
        QCOMPARE(added, CustomLabelType(QStringLiteral("Polica"), 40.5, 20, 0, 5));
        // Compares the stored text itself, because other readers depend on its form: whole sizes
        // keep a decimal, so 20 is written as 20.0.
        QCOMPARE(f.env.prefs->getStringList(CustomLabelTypesState::kStoreKey),
                 QStringList{QStringLiteral(R"({"name":"Polica","width":40.5,"height":20.0,"horizontalMargin":0.0,"verticalMargin":5.0})")});
        // The row on screen uses the decimal comma and drops needless zeros: 40.5 becomes "40,5"
        // and 20 becomes "20". The audit entry below keeps the point and writes 20.0.
        QCOMPARE(CustomLabelTypesState::sizeLine(added), QString::fromUtf8("Š: 40,5 mm, V: 20 mm  •  Rub H: 0 mm, Rub V: 5 mm"));
        QCOMPARE(f.snacks, QStringList{"Naljepnica spremljena."});
        // The log request may reach the server after the add has finished, so this polls instead
        // of comparing once.
        QTRY_COMPARE(f.audits(), QStringList{QString::fromUtf8("create|Naljepnice|Kreiran novi tip naljepnice|Naziv: Polica, "
                                                               "Širina: 40.5 mm, Visina: 20.0 mm, Rub H: 0.0 mm, Rub V: "
                                                               "5.0 mm|label_type")});
        // A name that exists already, a built-in one included, is accepted.
        QVERIFY(await(f.state->_addLabelType(fields("F-01", "38", "21,2", "10", "10"))));
        QVERIFY(await(f.state->_addLabelType(fields("Polica", "30", "15", "0", "0"))));
        QCOMPARE(f.storedNames(), (QStringList{"Polica", "F-01", "Polica"}));
    }

    void sizeLines_data()
    {
        QTest::addColumn<CustomLabelType>("type");
        QTest::addColumn<QString>("line");
        QTest::newRow("F-01") << CustomLabelType::f01() << QString::fromUtf8("Š: 38 mm, V: 21,2 mm  •  Rub H: 10 mm, Rub V: 10 mm");
        // At most three decimals are shown: 0.12345 becomes "0,123", while 2.25 keeps its two.
        // Thousands are grouped with a point.
        QTest::newRow("thousands, three decimals")
            << CustomLabelType(QStringLiteral("x"), 1234.5, 0.12345, 0.1, 2.25)
            << QString::fromUtf8("Š: 1.234,5 mm, V: 0,123 mm  •  Rub H: 0,1 mm, Rub V: 2,25 mm");
    }
    void sizeLines()
    {
        QFETCH(CustomLabelType, type);
        QFETCH(QString, line);
        QCOMPARE(CustomLabelTypesState::sizeLine(type), line);
    }

    // Each refusal names the field and its rule.
    void refusesWhatDoesNotRead_data()
    {
        QTest::addColumn<LabelTypeFields>("input");
        QTest::addColumn<QString>("said");
        // Two rules, two endings: a width or height must be above 0, a margin may be 0.
        const QString width = QString::fromUtf8("upiši broj veći od 0, npr. 38 ili 21,2.");
        const QString margin = QString::fromUtf8("upiši broj 0 ili veći, npr. 10 ili 4,5.");
        QTest::newRow("width 0") << fields("A", "0", "20", "0", "0")
                                 << QString::fromUtf8("Širina (mm): „0“ nije dobar broj, ") + width;
        QTest::newRow("height below 0") << fields("A", "10", "-2", "0", "0")
                                        << QString::fromUtf8("Visina (mm): „-2“ nije dobar broj, ") + width;
        QTest::newRow("margin -1") << fields("A", "10", "20", "-1", "0")
                                   << QString::fromUtf8("Horizontalni rub (mm): „-1“ nije dobar broj, ") + margin;
        // With nothing typed there is no text to quote, so the message goes from the field's name
        // straight to the rule.
        QTest::newRow("an empty field") << fields("A", "10", "20", "0", "")
                                        << QString::fromUtf8("Vertikalni rub (mm): ") + margin;
        // Only two digits stand between the point and the comma, so the point cannot be grouping.
        // The text is refused rather than read as 123.4.
        QTest::newRow("grouping out of place") << fields("A", "1.23,4", "20", "0", "0")
                                               << QString::fromUtf8("Širina (mm): „1.23,4“ nije dobar broj, ") + width;
        QTest::newRow("letters") << fields("A", "10", "abc", "0", "0")
                                 << QString::fromUtf8("Visina (mm): „abc“ nije dobar broj, ") + width;
        QTest::newRow("blank name") << fields("  ", "10", "20", "0", "0") << QString::fromUtf8("Naziv naljepnice: upiši naziv.");
        // One character past the limit of 60; the sizes are good, so the name is the only reason
        // to refuse.
        QTest::newRow("name past its limit") << fields(QString(61, u'N'), "10", "20", "0", "0")
                                             << QString::fromUtf8("Naziv naljepnice je predug: najviše 60 znakova.");
        QTest::newRow("not a number") << fields("A", "nan", "20", "0", "0")
                                      << QString::fromUtf8("Širina (mm): „nan“ nije dobar broj, ") + width;
    }
    void refusesWhatDoesNotRead()
    {
        QFETCH(LabelTypeFields, input);
        QFETCH(QString, said);
        Fixture f;
        QVERIFY(!await(f.state->_addLabelType(input)));
        QVERIFY(f.state->customLabelTypes().isEmpty());
        // The key must not exist at all: a refused add does not even write an empty list.
        QVERIFY(!f.env.prefs->contains(CustomLabelTypesState::kStoreKey));
        // A refusal, said as an error.
        QCOMPARE(f.snacks, QStringList{QStringLiteral("E:") + said});
        // The snack bar and _fieldProblem have to give the same words for the same input.
        QCOMPARE(CustomLabelTypesState::_fieldProblem(input), said);
    }

    // Sizes that read but make no usable sheet: a label too small to read,
    // or more labels on a sheet than a print can take (sizes typed in
    // metres). The smallest and the fullest sheets allowed are accepted.
    void refusesAbsurdSizes_data()
    {
        QTest::addColumn<LabelTypeFields>("input");
        QTest::addColumn<QString>("message"); // empty: accepted
        const QString tooSmall = QString::fromUtf8("Naljepnica mora biti barem 3 × 3 mm");
        QTest::newRow("0,1 x 0,1 mm") << fields("Sitna", "0,1", "0,1", "0", "0") << tooSmall;
        // The F-01 label, 38 × 21,2 mm with margins of 10 mm, with each size divided by 1000.
        QTest::newRow("typed in metres") << fields("Metri", "0,038", "0,0212", "0,01", "0,01") << tooSmall;
        // Both sides need 3 mm; the height of 40 does not make up for a width of 2.
        QTest::newRow("narrow but tall") << fields("Traka", "2", "40", "0", "0") << tooSmall;
        // 210 / 3 gives 70 columns and 297 / 3 gives 99 rows, so 70 × 99 = 6930 labels, over the
        // limit of 3000.
        QTest::newRow("3 x 3 mm: 6.930 a sheet")
            << fields("Mrvica", "3", "3", "0", "0") << QString::fromUtf8("Na list bi stalo 6.930 naljepnica, a najviše može 3.000.");
        // 210 / 5 gives 42 columns and 297 / 5 gives 59 whole rows: 42 × 59 = 2478, within the
        // limit.
        QTest::newRow("5 x 5 mm: 2.478 a sheet") << fields("Mala", "5", "5", "0", "0") << QString();
        const QString none = QString::fromUtf8("Na list A4 (210 × 297 mm) ne stane nijedna naljepnica ovih mjera");
        QTest::newRow("larger than the sheet") << fields("Ogromna", "5000", "5000", "0", "0") << none;
        QTest::newRow("wider than the sheet") << fields("Traka", "211", "20", "0", "0") << none;
        // A horizontal margin of 200 mm leaves at most 10 of the sheet's 210 mm, too little for a
        // label 38 mm wide.
        QTest::newRow("margins wider than half the sheet") << fields("Rub", "38", "21,2", "200", "10") << none;
        // Exactly 210 × 297 mm still fits: one column, one row. The sheet's own size is inside the
        // bounds.
        QTest::newRow("a whole sheet is one label") << fields("A4", "210", "297", "0", "0") << QString();
    }
    void refusesAbsurdSizes()
    {
        QFETCH(LabelTypeFields, input);
        QFETCH(QString, message);
        Fixture f;
        // Makes sure the refusal comes from the check against the sheet and not from a field that
        // does not read.
        QVERIFY(CustomLabelTypesState::_validate(input)); // every field reads
        const bool added = await(f.state->_addLabelType(input));
        QCOMPARE(added, message.isEmpty());
        QCOMPARE(f.state->customLabelTypes().size(), message.isEmpty() ? 1 : 0);
        if (!message.isEmpty()) {
            QVERIFY(!f.env.prefs->contains(CustomLabelTypesState::kStoreKey));
            QCOMPARE(f.snacks.size(), 1);
            // Only the start is compared, so the table need not spell out each sentence to its
            // end.
            QVERIFY2(f.snacks[0].startsWith("E:" + message), qPrintable(f.snacks[0]));
        }
    }

    // A stored entry that does not read is left out; the others survive the
    // next write, which heals the stored list for the label maker.
    void brokenStoredEntryIsLeftOut()
    {
        Fixture f;
        // Four entries: A and C are good, B has its width as text and lacks the other sizes, and
        // the lone brace is not JSON.
        f.env.prefs->setStringList(CustomLabelTypesState::kStoreKey,
                                   {CustomLabelType(QStringLiteral("A"), 10, 10, 0, 0).toJsonText(),
                                    QStringLiteral(R"({"name":"B","width":"10"})"), QStringLiteral("{"),
                                    CustomLabelType(QStringLiteral("C"), 20, 20, 0, 0).toJsonText()});
        // The fixture's own state loaded before these entries were stored, so a new one has to be
        // made to read them.
        f.state = f.make(*f.env.prefs);
        QCOMPARE(f.names(), (QStringList{"A", "C"}));
        QVERIFY(await(f.state->_addLabelType(fields("D", "5", "5", "0", "0"))));
        // The add writes the whole list held in memory, so the four stored entries become three
        // and the two broken ones are gone.
        QCOMPARE(f.storedNames(), (QStringList{"A", "C", "D"}));
    }

    // A delete removes the type its row showed, never the one that moved
    // into its place, and nothing beyond the end.
    void deletesTheTypeItWasPressedFor()
    {
        Fixture f;
        for (const char *n : {"A", "B", "C"})
            QVERIFY(await(f.state->_addLabelType(fields(n, "10", "10", "0", "0"))));
        // Kept as a copy, because after the first delete row 1 holds C and B can no longer be read
        // from the list.
        const CustomLabelType b = f.state->customLabelTypes().at(1);
        await(f.state->_deleteLabel(1, b));
        QCOMPARE(f.storedNames(), (QStringList{"A", "C"}));
        // Row 1 now holds C, which differs from the type passed in, so nothing is removed. The
        // index alone would have deleted C.
        await(f.state->_deleteLabel(1, b)); // a second press on the same row
        await(f.state->_deleteLabel(5, b));
        QCOMPARE(f.storedNames(), (QStringList{"A", "C"}));
        await(f.state->_deleteLabel(0, f.state->customLabelTypes().at(0)));
        // C has moved up to row 0, so the row is read again for this call.
        await(f.state->_deleteLabel(0, f.state->customLabelTypes().at(0)));
        // Deleting the last type leaves an empty list under the key. A removed key would give no
        // value and fail here.
        QCOMPARE(f.env.prefs->getStringList(CustomLabelTypesState::kStoreKey), QStringList());
        // Three adds and three deletes that took effect; the two presses that removed nothing are
        // not logged.
        QTRY_COMPARE(f.audits().size(), 6);
        QStringList deletes = f.audits().filter(QStringLiteral("delete|"));
        deletes.sort(); // sent one by one, they may arrive in any order
        QCOMPARE(deletes, (QStringList{"delete|Naljepnice|Obrisan tip naljepnice|Naziv: A|label_type",
                                       "delete|Naljepnice|Obrisan tip naljepnice|Naziv: B|label_type",
                                       "delete|Naljepnice|Obrisan tip naljepnice|Naziv: C|label_type"}));
        QCOMPARE(f.snacks.size(), 3); // one per add, none for a delete
    }

    // A store that cannot be written: the list on screen has changed, but no
    // audit entry and no snack bar claim a success; the failure is said.
    void failedWriteIsNoSuccess()
    {
        Fixture f;
        QTemporaryDir dir;
        // A plain file stands where the path below needs a folder, so creating the preferences
        // file fails whatever rights the user running the test has.
        QFile blocker(dir.filePath(QStringLiteral("datoteka")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Preferences unwritable(dir.filePath(QStringLiteral("datoteka/mapa/preferences.json")));
        f.state = f.make(unwritable);
        QVERIFY(!await(f.state->_addLabelType(fields("A", "10", "10", "0", "0"))));
        // The list changes before the result of the write is known and is not rolled back when the
        // write fails.
        QCOMPARE(f.names(), QStringList{"A"});
        QCOMPARE(f.snacks.size(), 1);
        QVERIFY2(f.snacks[0].startsWith(QStringLiteral("E:Naljepnica nije spremljena: ")), qPrintable(f.snacks[0]));
        // The failure path has to clear the busy mark too, not just the successful one.
        QVERIFY(!f.state->busy());
        QVERIFY(f.audits().isEmpty());
    }
};

// Starts a QCoreApplication without a GUI, which gives the awaits and the polling checks their
// event loop. The .moc include after it is needed because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TstCustomLabelTypes)
#include "tst_custom_label_types.moc"

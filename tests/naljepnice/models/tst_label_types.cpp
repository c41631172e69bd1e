// Label sheet types: value equality, the stored JSON form and its failures,
// the list of all types and the lookup by name; the enumerations' texts.
#include "naljepnice/models/custom_label_type.h"
#include "naljepnice/models/grid_options.h"
#include "naljepnice/models/label_input_mode.h"
#include "utils/json_utils.h"

#include <QSet>
#include <QTest>
#include <cmath>
#include <limits>

// Checks the sheet type as a plain value, from comparison through its stored JSON text to the
// lists it is looked up in. The built-in F-01 and F-22 serve as known values, and custom types are
// made in place to differ in one member or share a name. Reading a stored type either gives back
// an equal value or throws LabelTypeError. The tests share no state, so they can run in any order
// or alone.
class TstLabelTypes : public QObject
{
    Q_OBJECT
private slots:
    void equalityIsByValue()
    {
        const CustomLabelType a(QStringLiteral("Polica"), 40.5, 20, 0, 5);
        QCOMPARE(a, CustomLabelType(QStringLiteral("Polica"), 40.5, 20, 0, 5));
        // A tenth of a millimetre in the last margin, or the case of one letter in the name, is
        // enough to make two types differ.
        QVERIFY(a != CustomLabelType(QStringLiteral("Polica"), 40.5, 20, 0, 5.1));
        QVERIFY(a != CustomLabelType(QStringLiteral("polica"), 40.5, 20, 0, 5));
        QCOMPARE(qHash(a), qHash(CustomLabelType(QStringLiteral("Polica"), 40.5, 20, 0, 5)));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const CustomLabelType withNan(QStringLiteral("N"), nan, 20, 0, 5);
        // NaN is unequal to itself, so a type holding one cannot be found again by value, not even
        // by the same object.
        QVERIFY(withNan != withNan);
        // A selected built-in finds itself in a list built anew.
        QVERIFY(naljepnice::allLabelTypes({}).contains(CustomLabelType::f22()));
        // The set keeps one entry only if equal types also hash alike; a member that counted in
        // one and not in the other would break this.
        QCOMPARE(QSet<CustomLabelType>({CustomLabelType::f01(), CustomLabelType::f01()}).size(), 1);
    }

    void jsonWritesRealsAndReadsAnyNumber()
    {
        const CustomLabelType a(QStringLiteral("Polica"), 38, 21.2, 0, 5);
        // Whole sizes are written with a decimal, 38 as 38.0, while the second reading below also
        // takes plain integers such as 38.
        QCOMPARE(a.toJsonText(),
                 QStringLiteral("{\"name\":\"Polica\",\"width\":38.0,\"height\":21.2,\"horizontalMargin\":0.0,"
                                "\"verticalMargin\":5.0}"));
        QCOMPARE(CustomLabelType::fromJsonText(a.toJsonText()), a);
        QCOMPARE(CustomLabelType::fromJsonText(QStringLiteral(
                     "{\"name\":\"P\",\"width\":38,\"height\":21,\"horizontalMargin\":0,\"verticalMargin\":5}")),
                 CustomLabelType(QStringLiteral("P"), 38, 21, 0, 5));
    }

    // Each row breaks one thing. A missing, null or wrongly typed member must throw and not be
    // read as 0 or as converted text.
    void brokenEntriesDoNotRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not JSON") << "{name";
        QTest::newRow("not an object") << "[1,2]";
        QTest::newRow("missing size") << "{\"name\":\"P\",\"width\":1,\"height\":1,\"horizontalMargin\":0}";
        QTest::newRow("null size") << "{\"name\":\"P\",\"width\":null,\"height\":1,\"horizontalMargin\":0,\"verticalMargin\":0}";
        QTest::newRow("size as text") << "{\"name\":\"P\",\"width\":\"38\",\"height\":1,\"horizontalMargin\":0,\"verticalMargin\":0}";
        QTest::newRow("name as number") << "{\"name\":1,\"width\":1,\"height\":1,\"horizontalMargin\":0,\"verticalMargin\":0}";
    }
    void brokenEntriesDoNotRead()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(LabelTypeError, CustomLabelType::fromJsonText(text));
        // One broken entry stops the whole list, the valid ones included.
        const QStringList stored{CustomLabelType::f01().toJsonText(), text};
        QVERIFY_THROWS_EXCEPTION(LabelTypeError, naljepnice::decodeLabelTypes(stored));
    }

    void builtInsComeFirstAndWinByName()
    {
        // This type borrows a built-in's name with other sizes. Both stay in the list, and
        // firstNamed returns the earlier one, so the built-in 52.5 x 30 is found and not the 10 x
        // 10.
        const CustomLabelType mine(QStringLiteral("F-22"), 10, 10, 0, 0);
        const QList<CustomLabelType> all = naljepnice::allLabelTypes({mine});
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0], CustomLabelType::f01());
        QCOMPARE(all[1], CustomLabelType(QStringLiteral("F-22"), 52.5, 30, 0, 10));
        QCOMPARE(all[2], mine);
        QCOMPARE(*naljepnice::firstNamed(all, QStringLiteral("F-22")), CustomLabelType::f22());
        QVERIFY(!naljepnice::firstNamed(all, QStringLiteral("nema")));
    }

    void enumerationTexts()
    {
        QCOMPARE(toString(GridOption::thinGrid), QStringLiteral("GridOption.thinGrid"));
        QCOMPARE(gridOptionName(GridOption::noGrid), QStringLiteral("noGrid"));
        QCOMPARE(gridOptionFromName(u"thickGrid"), std::optional<GridOption>(GridOption::thickGrid));
        // The lookup is case sensitive, and an unknown name gives nullopt, not a default grid.
        QCOMPARE(gridOptionFromName(u"ThickGrid"), std::nullopt);
        QCOMPARE(gridStrokeWidth(GridOption::thinGrid), 0.5);
        QCOMPARE(gridStrokeWidth(GridOption::thickGrid), 1.0);
        QCOMPARE(toString(LabelInputMode::multipleRows), QStringLiteral("LabelInputMode.multipleRows"));
        QCOMPARE(toString(LabelInputMode::multiline), QStringLiteral("LabelInputMode.multiline"));
    }
};

// No widget or window is made here, so the main without a GUI application is enough.
QTEST_GUILESS_MAIN(TstLabelTypes)
#include "tst_label_types.moc"

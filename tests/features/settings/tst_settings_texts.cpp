// The short texts of the settings hub and the schedule editor, the e-mail
// checks and the schedule edits, as tables of cases.
#include "features/settings/utils/schedule_edits.h"
#include "features/settings/utils/settings_texts.h"
#include "utils/email_check.h"

#include <QTest>

using namespace settings_texts;

// Checks the settings texts, the e-mail helpers and the schedule edits as plain functions, with no
// server and no view model. Where a slot has a partner ending in _data, Qt Test runs the partner
// first and then the slot once per row, and QFETCH reads the row's columns by name, so the names
// and types must match. The slots share no members. What they do share is the process time zone,
// which initTestCase sets before the tables run.
class TstSettingsTexts : public QObject
{
    Q_OBJECT
private slots:
    // The expected local times are Zagreb clock times, one hour ahead of UTC in winter and two in
    // summer. Without this they would depend on the machine's own zone. tzset makes the C library
    // read the changed variable.
    void initTestCase() { qputenv("TZ", "Europe/Zagreb"); tzset(); }

    // Bit 0 is Monday and bit 6 is Sunday, so 65 = 1 + 64 gives "Pon, Ned". The masks 127, 31 and
    // 96 have a short text of their own; other runs of days, such as 30 and 62, are listed day by
    // day and not as a range.
    void daysShort_data()
    {
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("full");
        QTest::newRow("127") << qint64(127) << "Svaki dan" << "Svaki dan";
        QTest::newRow("31") << qint64(31) << "Pon–Pet" << "Ponedjeljak, Utorak, Srijeda, Četvrtak, Petak";
        QTest::newRow("96") << qint64(96) << "Vikend" << "Subota, Nedjelja";
        QTest::newRow("0") << qint64(0) << "—" << "Nijedan dan nije odabran";
        QTest::newRow("64") << qint64(64) << "Ned" << "Nedjelja";
        QTest::newRow("65") << qint64(65) << "Pon, Ned" << "Ponedjeljak, Nedjelja";
        QTest::newRow("62") << qint64(62) << "Uto, Sri, Čet, Pet, Sub" << "Utorak, Srijeda, Četvrtak, Petak, Subota";
        QTest::newRow("30") << qint64(30) << "Uto, Sri, Čet, Pet" << "Utorak, Srijeda, Četvrtak, Petak";
        QTest::newRow("21") << qint64(21) << "Pon, Sri, Pet" << "Ponedjeljak, Srijeda, Petak";
        // Bit 7 stands for no day, so this mask reads the same as 0.
        QTest::newRow("128 above Sunday") << qint64(128) << "—" << "Nijedan dan nije odabran";
        // 159 = 128 + 31: the extra bit has to be dropped before the mask is compared with 31, or
        // the short text would become a list.
        QTest::newRow("159") << qint64(159) << "Pon–Pet" << "Ponedjeljak, Utorak, Srijeda, Četvrtak, Petak";
    }
    void daysShort()
    {
        QFETCH(qint64, mask);
        QFETCH(QString, text);
        QFETCH(QString, full);
        QCOMPARE(daysShortFromMask(mask), text);
        // The long label spells out Monday to Friday and the weekend where the short text has a
        // name for them; 127 is the one mask here with the same text in both.
        QCOMPARE(selectedDaysLabel(mask), full);
    }

    void shortTexts()
    {
        // The times are given out of order to show that the text sorts them.
        QCOMPARE(timesShort({QStringLiteral("19:05"), QStringLiteral("07:10")}), QStringLiteral("07:10 · 19:05"));
        QCOMPARE(timesShort({}), QStringLiteral("—"));
        const QString s44(44, u'a');
        // 48 characters with the blanks, 45 without: the length that counts is the trimmed one.
        const QString s45 = QStringLiteral("  ") + QString(45, u'b') + QStringLiteral(" ");
        QCOMPARE(shortTpl(s44), s44);
        // One character over the limit of 44 cuts the text to 43 and adds the ellipsis, so the
        // result is again 44 long.
        QCOMPARE(shortTpl(s45), QString(43, u'b') + QStringLiteral("…"));
        QCOMPARE(shortTpl(std::nullopt), QStringLiteral("—"));
        QCOMPARE(shortTpl(QStringLiteral(" \t")), QStringLiteral("—"));
    }

    // A stamp without a zone is read as UTC. An empty "local" column marks a text that must not
    // parse, and utcStamps takes its expectation from that.
    void utcStamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("local"); // empty: not read
        QTest::newRow("winter, database form") << "2026-03-02 18:00:00" << "02.03.2026. 19:00";
        QTest::newRow("winter, ISO with Z") << "2026-03-02T18:00:00Z" << "02.03.2026. 19:00";
        QTest::newRow("summer") << "2026-07-01 18:00:00" << "01.07.2026. 20:00";
        // 20:00 at +02:00 is 18:00 UTC, which is 20:00 again on the Zagreb summer clock. Ignoring
        // the offset would give 22:00.
        QTest::newRow("offset") << "2026-07-01T20:00:00+02:00" << "01.07.2026. 20:00";
        // The minute is cut and not rounded: 59.9 seconds do not turn 19:00 into 19:01.
        QTest::newRow("fraction dropped") << "2026-03-02T18:00:59.900Z" << "02.03.2026. 19:00";
        // The added hour moves the day, the month and the year, so the date has to be taken after
        // the conversion.
        QTest::newRow("new year across midnight") << "2025-12-31 23:30:00" << "01.01.2026. 00:30";
        QTest::newRow("blank") << "  " << "";
        QTest::newRow("words") << "sutra navecer" << "";
    }
    void utcStamps()
    {
        QFETCH(QString, text);
        QFETCH(QString, local);
        const auto at = parseDbUtc(text);
        QCOMPARE(at.has_value(), !local.isEmpty());
        if (at)
            QCOMPARE(formatHrLocal(*at), local);
        QCOMPARE(nextRunLabelLocal(true, text), local.isEmpty() ? QStringLiteral("—") : local);
        // Being paused is decided before the stamp matters, so this text also holds for the rows
        // that cannot be read.
        QCOMPARE(nextRunLabelLocal(false, text), QStringLiteral("— (pauzirano)"));
    }

    void formatInTable_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("30 s") << qint64(30) << "sad";
        QTest::newRow("past") << qint64(-600) << "sad";
        QTest::newRow("59 min") << qint64(59 * 60) << "za 59min";
        QTest::newRow("60 min") << qint64(60 * 60) << "za 1h";
        // 125 * 60 + 59 = 7559 seconds hold 125 whole minutes, which is 2 h 5 min; the 59 seconds
        // are dropped. In the row above, the minutes are zero and are left out.
        QTest::newRow("125 min") << qint64(125 * 60 + 59) << "za 2h 5min";
    }
    void formatInTable()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        // A fixed "now" is passed in, so the result does not depend on the clock during the run.
        const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
        QCOMPARE(formatIn(now.addSecs(seconds), now), text);
    }

    // hasAt asks for no more than an @ in the text, while isValid looks at the whole address. The
    // rows with false and true are the ones where the two differ.
    void emails_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("hasAt");
        QTest::newRow("plain") << " ana@shop.hr " << true << true;
        QTest::newRow("no point after @") << "ana@shop" << false << true;
        QTest::newRow("blank inside") << "ana marić@shop.hr" << false << true;
        QTest::newRow("two @") << "a@b@c.hr" << false << true;
        QTest::newRow("only @") << "@" << false << true;
        QTest::newRow("no @") << "ana.shop.hr" << false << false;
        QTest::newRow("empty") << "   " << false << false;
        QTest::newRow("no-break space inside") << QString::fromUtf8("ana\u00a0x@shop.hr") << false << true;
    }
    void emails()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, hasAt);
        QCOMPARE(tesmor::email::isValid(text), valid);
        QCOMPARE(tesmor::email::hasAt(text), hasAt);
    }

    void replyToListNormalised()
    {
        const QStringList dirty = {QStringLiteral(" Zeta@Shop.hr "), QStringLiteral("bez-majmuna"), QStringLiteral("  "),
                                   QStringLiteral("ana@shop.hr"), QStringLiteral("ZETA@shop.hr")};
        // Trimming and lower case come before the comparison, so both spellings of Zeta become one
        // entry. The blank text and the one without an @ are dropped, and the rest is sorted.
        QCOMPARE(tesmor::email::uniqSortedLower(dirty), (QStringList{"ana@shop.hr", "zeta@shop.hr"}));
    }

    void presetsKeepNameAndRecipients()
    {
        // The active flag, the grace minutes and the day sent for start with values no preset
        // gives, so a field the preset forgot to set would show. The name, recipients, id and next
        // run must come through unchanged.
        DailySalesSchedule paused;
        paused.id = 4;
        paused.name = QStringLiteral("Moj");
        paused.isActive = false;
        paused.timezone = QStringLiteral("Europe/Zagreb");
        paused.recipients = {QStringLiteral("a@b.hr")};
        paused.nextRunAtUtc = QStringLiteral("2026-03-02 18:00:00");
        paused.graceMinutes = 9;
        paused.sendFor = QStringLiteral("yesterday");
        struct Row
        {
            schedule_edits::Preset preset;
            qint64 mask;
            QStringList times;
        };
        const QList<Row> rows = {{schedule_edits::Preset::daily19, 127, {"19:00"}},
                                 {schedule_edits::Preset::monFri19, 31, {"19:00"}},
                                 {schedule_edits::Preset::twiceDaily, 127, {"07:10", "19:05"}}};
        for (const Row &r : rows) {
            // Each row starts from the same paused schedule, so one preset cannot lean on the
            // result of the one before.
            const DailySalesSchedule s = schedule_edits::applyPreset(paused, r.preset);
            QVERIFY(s.isActive);
            QCOMPARE(s.daysMask, r.mask);
            QCOMPARE(s.times, r.times);
            QCOMPARE(s.sendFor, QStringLiteral("today"));
            QCOMPARE(s.graceMinutes, qint64(3));
            QCOMPARE(s.name, paused.name);
            QCOMPARE(s.recipients, paused.recipients);
            QCOMPARE(s.id, paused.id);
            QCOMPARE(s.nextRunAtUtc, paused.nextRunAtUtc);
        }
    }

    void timesMerge()
    {
        DailySalesSchedule s;
        s.times = {QStringLiteral("19:00"), QStringLiteral("07:00"), QStringLiteral("19:00")}; // as the server sent them
        // Adding a time also tidies what was already there: the list comes back sorted and the
        // second 19:00 is gone.
        s = schedule_edits::addTime(s, QTime(6, 30));
        QCOMPARE(s.times, (QStringList{"06:30", "07:00", "19:00"}));
        s = schedule_edits::addTime(s, QTime(7, 0));
        QCOMPARE(s.times, (QStringList{"06:30", "07:00", "19:00"}));
        s = schedule_edits::editTime(s, QStringLiteral("06:30"), QTime(19, 0)); // merges into one chip
        QCOMPARE(s.times, (QStringList{"07:00", "19:00"}));
        // Appended directly to get a duplicate past the edits. removeTime must then take out both
        // copies of 07:00.
        s.times << QStringLiteral("07:00");
        s = schedule_edits::removeTime(s, QStringLiteral("07:00"));
        QCOMPARE(s.times, (QStringList{"19:00"}));
    }

    // An hour or minute that is not a number is replaced on its own, by 19 or by 0, and the other
    // part is kept. A minute out of range or a third part discards the whole text for 19:00, so
    // "10:75" does not keep its 10.
    void pickerStart_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QTime>("start");
        QTest::newRow("plain") << "07:10" << QTime(7, 10);
        QTest::newRow("hour not a number") << "xx:15" << QTime(19, 15);
        QTest::newRow("minute not a number") << "08:yy" << QTime(8, 0);
        QTest::newRow("hour out of range") << "25:00" << QTime(19, 0);
        QTest::newRow("minute out of range") << "10:75" << QTime(19, 0);
        QTest::newRow("three parts") << "10:00:00" << QTime(19, 0);
    }
    void pickerStart()
    {
        QFETCH(QString, slot);
        QFETCH(QTime, start);
        QCOMPARE(schedule_edits::pickerStart(slot), start);
    }

    void recipientsAddWithCaseRemoveWithout()
    {
        DailySalesSchedule s;
        s = schedule_edits::addRecipient(s, QStringLiteral(" ana@shop.hr "));
        s = schedule_edits::addRecipient(s, QStringLiteral("Ana@Shop.hr"));
        s = schedule_edits::addRecipient(s, QStringLiteral("ana@shop.hr"));
        s = schedule_edits::addRecipient(s, QStringLiteral("Bob@shop.hr"));
        // Adding trims and drops an exact duplicate, but treats another case as another address.
        // The order goes by character code, so capitals come before small letters.
        QCOMPARE(s.recipients, (QStringList{"Ana@Shop.hr", "Bob@shop.hr", "ana@shop.hr"}));
        // Removing ignores case, so one call takes away both spellings of Ana.
        s = schedule_edits::removeRecipient(s, QStringLiteral("ANA@SHOP.HR"));
        QCOMPARE(s.recipients, (QStringList{"Bob@shop.hr"}));
    }

    // The position is held between 1 and 15: 0 is raised to 1 and 40 lowered to 15.
    void graceSlider()
    {
        QCOMPARE(schedule_edits::graceSliderPosition(0), 1);
        QCOMPARE(schedule_edits::graceSliderPosition(7), 7);
        QCOMPARE(schedule_edits::graceSliderPosition(40), 15);
    }
};

// The slots need no window, so a core application is enough. The moc output is included below
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TstSettingsTexts)
#include "tst_settings_texts.moc"

// What the list and the details show of a form: the sort, the card's
// title and subtitle, the "—" rules of the detail rows, the sorted chips.
#include "servisni_obrazac/utils/servis_texts.h"

#include <QTest>

using namespace servis;

namespace {

// The customer's name is copied from the maker, so sorting by device and by customer must give the
// same order. It is taken from the form's field because the argument has already been moved from.
// The day sets which form is newer.
ServisForm device(qint64 id, QString maker, QString model, int day)
{
    ServisForm f;
    f.id = id;
    f.proizvodjac = std::move(maker);
    f.model = std::move(model);
    f.ime = f.proizvodjac;
    f.datumPredaje = QDateTime(QDate(2025, 3, day), QTime(0, 0));
    return f;
}

// Reduces rows to their ids, so a failed comparison shows the order at once.
QList<qint64> idsOf(const QList<ServisForm> &rows)
{
    QList<qint64> out;
    for (const ServisForm &f : rows)
        out << f.id;
    return out;
}

} // namespace

class TstServisTexts : public QObject
{
    Q_OBJECT
private slots:
    void sort_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<qint64>>("order");
        // 1 "zeta" (day 1), 2 "Čelik" (2), 3 "šaraf" (3), 4 "" (4), 5 "alfa" (5),
        // 6 "ZETA " (6): equal to 1 once trimmed and lower-cased.
        QTest::newRow("by device: š, č before z; equal texts newest first; empty last")
            << "uredaj" << QList<qint64>{3, 2, 6, 1, 5, 4};
        QTest::newRow("by customer") << "korisnik" << QList<qint64>{3, 2, 6, 1, 5, 4};
        // Newest first: the ids rise with the days, so the order is 6 down to 1.
        QTest::newRow("by date") << "datum" << QList<qint64>{6, 5, 4, 3, 2, 1};
        // A key that is not known is no error; it falls back to the order by date.
        QTest::newRow("unknown key sorts by date") << "x" << QList<qint64>{6, 5, 4, 3, 2, 1};
    }
    void sort()
    {
        QFETCH(QString, key);
        QFETCH(QList<qint64>, order);
        // The rows are given in the order 1 to 6, which none of the expected results has, so a
        // sort that does nothing fails. Texts run downwards: š, č, z, a, then the empty one; the
        // trimmed "ZETA " ties with "zeta" and wins by its later day.
        const QList<ServisForm> rows{device(1, QStringLiteral("zeta"), QString(), 1),
                                     device(2, QStringLiteral("Čelik"), QString(), 2),
                                     device(3, QStringLiteral("šaraf"), QString(), 3),
                                     device(4, QString(), QString(), 4),
                                     device(5, QStringLiteral("alfa"), QString(), 5),
                                     device(6, QStringLiteral("ZETA "), QString(), 6)};
        QCOMPARE(idsOf(sortForms(rows, key)), order);
    }

    void cardTexts()
    {
        ServisForm f;
        // With neither maker nor model the title falls back to a general one, while the subtitle
        // just stays empty.
        QCOMPARE(cardTitle(f), QStringLiteral("Servisni obrazac"));
        QCOMPARE(cardSubtitle(f), QString());
        f.model = QStringLiteral(" B12 ");
        f.ime = QStringLiteral(" Ana");
        f.serijskiBroj = QStringLiteral(" SN1 ");
        // The maker is empty, so the model stands alone, trimmed and without a leading blank.
        QCOMPARE(cardTitle(f), QStringLiteral("B12"));
        // The phone number is still empty and drops out with its bullet; once it is set below it
        // goes between the name and the serial number.
        QCOMPARE(cardSubtitle(f), QStringLiteral("Ana • SN: SN1"));
        f.msisdn = QStringLiteral("091");
        QCOMPARE(cardSubtitle(f), QStringLiteral("Ana • 091 • SN: SN1"));
        QCOMPARE(warrantyText(f), QStringLiteral("Van garancije"));
        f.jamstvo = true;
        QCOMPARE(warrantyText(f), QStringLiteral("U garanciji"));
    }

    void detailRules()
    {
        ServisForm f;
        f.datumPredaje = QDateTime(QDate(2025, 3, 5), QTime(14, 0));
        f.email = QStringLiteral("  "); // blanks stay blanks
        // Joining label and value into one text lets a single comparison check the labels, the
        // values and the order of the rows.
        QStringList values;
        for (const auto &[label, value] : detailRows(f))
            values << label + QStringLiteral("=") + value;
        QCOMPARE(values, (QStringList{"Datum predaje=05.03.2025.", "Prodajno mjesto=—", "Korisnik=—", "E-mail=  ",
                                      "Telefon=—", "Serijski broj=—", "Garancija=Ne", "Datum kupnje=—"}));
        f.jamstvo = true;
        f.datumKupnje = QDateTime(QDate(2024, 12, 1), QTime(0, 0));
        // With only a last name the customer is that name alone, trimmed, without the blank that
        // would join it to a first name.
        f.prezime = QStringLiteral("Kos ");
        // The positions below follow the list above: 2 is the customer, 6 the warranty and 7 the
        // purchase date.
        const auto rows = detailRows(f);
        QCOMPARE(rows[2].second, QStringLiteral("Kos"));
        QCOMPARE(rows[6].second, QStringLiteral("Da"));
        QCOMPARE(rows[7].second, QStringLiteral("01.12.2024."));

        // A text block of blanks and line breaks becomes a dash, unlike the e-mail row above,
        // which keeps its blanks.
        QCOMPARE(textBlock(QStringLiteral(" \n ")), QStringLiteral("—"));
        QCOMPARE(textBlock(QStringLiteral(" Ne radi ")), QStringLiteral("Ne radi"));
        // The chips come back in alphabetical order, not in the order in which they were given.
        QCOMPARE(sortedChips({"TIPKE", "KUĆIŠTE", "BATERIJA", "OSTALO", "RUČKA", "KABEL"}),
                 (QStringList{"BATERIJA", "KABEL", "KUĆIŠTE", "OSTALO", "RUČKA", "TIPKE"}));
    }
};

QTEST_GUILESS_MAIN(TstServisTexts)
#include "tst_servis_texts.moc"

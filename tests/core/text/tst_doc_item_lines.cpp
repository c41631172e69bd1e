// The walk of a document's item table over its text: which line is a row,
// the rest of a wrapped name, a line of the page, a sum or a discount. The
// lines a tester found glued into item names (a page's title that carries
// its number, a sum, a discount, a section's title, a footer) are the page's
// or sums; a wrapped name's end under its row still joins it.
#include "core/text/doc_item_lines.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTest>

namespace dl = tesmor::docparse::lines;

namespace {

std::function<bool(const std::string &)> by(const QString &pattern)
{
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    return [re](const std::string &line) { return QString::fromStdString(line).contains(re); };
}

// Each line's role as a letter: o outside, r row, n a name's rest, p the
// page's, s a sum, i ignored, u unread, e the end.
QString rolesOf(const QString &text)
{
    const dl::TextLines lines = dl::textLinesOf(text.toStdString());
    const dl::LineTests tests{
        .row = by(QStringLiteral("^\\d+\\s+\\S+\\s.*\\s[\\d.]+,\\d{2}$")),
        .header = by(QStringLiteral("^Rb\\s")),
        .end = {},
        .ignore = {},
        .totals = by(QString::fromUtf8(dl::kBaseTotal) + u'|' + QString::fromUtf8(dl::kVatTotal) + u'|' +
                     QString::fromUtf8(dl::kGrandTotal)),
        .carryOver = by(QString::fromUtf8(dl::kCarryOver)),
        .pageMark = by(QString::fromUtf8(dl::kPageMark)),
        .sum = by(QString::fromUtf8(dl::kSumLine)),
        .headed = true};
    QString roles(qsizetype(lines.lines.size()), u'?');
    dl::walkItems(lines, tests, [&](size_t i, dl::LineRole role) {
        static const char letters[] = "ornpsiue";
        roles[qsizetype(i)] = QLatin1Char(letters[int(role)]);
    });
    return roles;
}

} // namespace

class TstDocItemLines : public QObject
{
    Q_OBJECT

private slots:
    void roles_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("roles");
        const QString heading = QString::fromUtf8("Rb Šifra Naziv JMJ Količina Cijena Iznos");
        const QString row1 = QStringLiteral("1 KT-3133 LED panel 60x60 40W KOM 10 579,47 5.794,70");
        const QString row2 = QStringLiteral("2 KT-3134 Sklopnik 25A 4P KOM 10 292,84 2.928,40");
        QTest::newRow("a page's title holding its number, under the page's last row")
            << QStringList{heading, row1, QStringLiteral("PONUDA br. 77/2026 stranica 2 od 3"), heading, row2,
                           QStringLiteral("Osnovica: 8.723,10")}
            << "orpprE";
        QTest::newRow("a sum, a discount and the title of a services table")
            << QStringList{heading, row1, QStringLiteral("Zbroj materijala: 5.794,70"), QStringLiteral("Rabat 5 %: -289,74"),
                           QStringLiteral("Usluge"), QString::fromUtf8("Šifra Opis usluge JMJ Količina Cijena Iznos"),
                           QStringLiteral("2 US-01 Montaža instalacije SAT 12 35,00 420,00"),
                           QStringLiteral("Osnovica: 5.924,96")}
            << "orsspprE";
        QTest::newRow("a wrapped name's end under its row")
            << QStringList{heading, row1, QString::fromUtf8("s priborom za montažu (komplet)"), row2,
                           QStringLiteral("Osnovica: 8.723,10")}
            << "ornrE";
        QTest::newRow("a footer set apart on every page")
            << QStringList{heading, row1, QString(), QStringLiteral("Elektro Slavonija d.o.o. · www.elektro-slavonija.hr"),
                           heading, row2, QStringLiteral("Osnovica: 8.723,10"), QString(),
                           QStringLiteral("Elektro Slavonija d.o.o. · www.elektro-slavonija.hr")}
            << "orpprEo";
        QTest::newRow("a footer set apart on every page, the heading printed once")
            << QStringList{heading, row1, QString(), QStringLiteral("Elektro Slavonija d.o.o. · www.elektro-slavonija.hr"),
                           QString(), row2, QStringLiteral("Osnovica: 8.723,10"), QString(),
                           QStringLiteral("Elektro Slavonija d.o.o. · www.elektro-slavonija.hr")}
            << "orprEo";
        // The same end of a name under the last row of two pages is still
        // that name's, not a line the pages repeat.
        QTest::newRow("a name's end under the last row of each page")
            << QStringList{heading, row1, QString::fromUtf8("s priborom za montažu (komplet)"), heading, row2,
                           QString::fromUtf8("s priborom za montažu (komplet)"), QStringLiteral("Osnovica: 8.723,10")}
            << "ornprnE";
        QTest::newRow("a line set apart under a row is no name's rest")
            << QStringList{heading, row1, QString(), QString::fromUtf8("Napomena uz isporuku"), row2,
                           QStringLiteral("Osnovica: 8.723,10")}
            << "orurE";
    }
    void roles()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, roles);
        // "E": the end, every line after it outside.
        QCOMPARE(rolesOf(lines.join(u'\n')), QString(roles).replace(u'E', u'e'));
    }
};

QTEST_GUILESS_MAIN(TstDocItemLines)
#include "tst_doc_item_lines.moc"

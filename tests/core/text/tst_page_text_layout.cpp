// The text of a page built from where its words stand: a table's row is one
// line with its wrapped name joined (printed under, around or over its
// figures), a heading printed over two lines is one line, figures of
// neighbouring columns stay apart, a row's cells come number, code, name and
// unit first whatever the supplier's order, and a line far under the table
// is set apart by a blank line.
#include "core/text/page_text_layout.h"

#include <QStringList>
#include <QTest>

using tesmor::docparse::PageWord;

namespace {

// A page written cell by cell: each text at its left edge (or right edge,
// for right-aligned figures) and line; a line is 10 points tall, a word's
// letters 5 points wide, a blank 2.
class Page
{
public:
    void at(double x, double y, const QString &text, bool right = false)
    {
        const double width = 5 * text.size();
        double left = right ? x - width : x;
        for (const QString &word : text.split(u' ')) {
            m_words << PageWord{word, QRectF(left, y, 5 * word.size(), 10)};
            left += 5 * word.size() + 2;
        }
    }
    QList<PageWord> words() const { return m_words; }

private:
    QList<PageWord> m_words;
};

// The columns: Rb at 20, Šifra at 45, Naziv at 110, JMJ at 330, figures
// right-aligned at 400 (quantity), 470 (price) and 550 (amount).
void heading(Page &p, double y)
{
    p.at(20, y, QStringLiteral("Rb"));
    p.at(45, y, QString::fromUtf8("Šifra"));
    p.at(150, y, QStringLiteral("Naziv"));
    p.at(330, y, QStringLiteral("JMJ"));
    p.at(400, y, QString::fromUtf8("Količina"), true);
    p.at(470, y, QStringLiteral("Cijena"), true);
    p.at(550, y, QStringLiteral("Iznos"), true);
}
void figures(Page &p, double y, int rb, const QString &code, const QString &qty, const QString &price,
             const QString &amount)
{
    p.at(20, y, QString::number(rb));
    p.at(45, y, code);
    p.at(330, y, QStringLiteral("KOM"));
    p.at(400, y, qty, true);
    p.at(470, y, price, true);
    p.at(550, y, amount, true);
}

QStringList textLines(const QList<PageWord> &words)
{
    return tesmor::docparse::documentTextOfPages({words}).split(u'\n');
}

} // namespace

class TstPageTextLayout : public QObject
{
    Q_OBJECT

private slots:
    // Names wrapped onto two and three lines, with the row's figures beside
    // the first line, in the middle of the lines, or with rows printed
    // without room between them; the next row is never given a line of
    // the row above.
    void wrappedNamesJoinTheirRow_data()
    {
        QTest::addColumn<double>("pitch");   // from one row's top to the next's, past its name's lines
        QTest::addColumn<bool>("centred");   // figures in the middle of the name's lines
        QTest::addColumn<int>("wrapLines");
        QTest::newRow("two lines, figures at the first") << 14.0 << false << 2;
        QTest::newRow("three lines, figures at the first") << 14.0 << false << 3;
        QTest::newRow("two lines, figures in the middle") << 14.0 << true << 2;
        QTest::newRow("three lines, figures in the middle") << 14.0 << true << 3;
        QTest::newRow("no room between rows") << 10.0 << false << 3;
    }
    void wrappedNamesJoinTheirRow()
    {
        QFETCH(double, pitch);
        QFETCH(bool, centred);
        QFETCH(int, wrapLines);
        const QStringList parts{QStringLiteral("Sklopnik za vanjsku"), QString::fromUtf8("montažu s nosačem"),
                                QStringLiteral("i brtvom IP65")};
        Page p;
        heading(p, 40);
        double y = 40 + pitch + 4;
        for (int rb = 1; rb <= 3; ++rb) {
            const int lines = rb == 2 ? wrapLines : 1;
            for (int k = 0; k < lines; ++k)
                p.at(110, y + k * 10, rb == 2 ? parts[k] : QStringLiteral("Kabel %1").arg(rb));
            const double figuresAt = centred ? y + (lines - 1) * 5.0 : y;
            figures(p, figuresAt, rb, QStringLiteral("KT-%1").arg(rb), QStringLiteral("10"), QStringLiteral("1 250,00"),
                    QStringLiteral("12 500,00"));
            y += (lines - 1) * 10 + pitch;
        }
        const QString name = parts.mid(0, wrapLines).join(u' ');
        QCOMPARE(textLines(p.words()),
                 (QStringList{QString::fromUtf8("Rb\tŠifra\tNaziv\tJMJ\tKoličina\tCijena\tIznos"),
                              QStringLiteral("1\tKT-1\tKabel 1\tKOM\t10\t1 250,00\t12 500,00"),
                              QStringLiteral("2\tKT-2\t%1\tKOM\t10\t1 250,00\t12 500,00").arg(name),
                              QStringLiteral("3\tKT-3\tKabel 3\tKOM\t10\t1 250,00\t12 500,00")}));
    }

    // A heading over two lines ("Jed." over "cijena") is one line, read the
    // same on every page; figures of neighbouring columns are cells of their
    // own ("10" and "250,00" never one grouped number); a row's cells come
    // number, code, name and unit first; a line far under the table (a
    // footer) and the next page stand apart.
    void headingsColumnsAndRoom()
    {
        Page p;
        p.at(20, 40, QStringLiteral("Poz."));
        p.at(45, 35, QString::fromUtf8("Kataloški"));
        p.at(50, 45, QStringLiteral("br."));
        p.at(150, 40, QStringLiteral("Naziv robe"));
        p.at(330, 40, QStringLiteral("Jed."));
        p.at(400, 40, QString::fromUtf8("Količina"), true);
        p.at(470, 35, QStringLiteral("Jed."), true);
        p.at(470, 45, QStringLiteral("cijena"), true);
        p.at(550, 40, QStringLiteral("Iznos"), true);
        figures(p, 60, 1, QStringLiteral("ES20035"), QStringLiteral("10"), QStringLiteral("250,00"), QStringLiteral("2 500,00"));
        p.at(110, 60, QString::fromUtf8("Razdjelnik nadžbukni"));
        p.at(20, 780, QStringLiteral("Elektro Slavonija d.o.o. · www.elektro-slavonija.hr"));
        const QList<PageWord> first = p.words();

        // Page two: the columns in the supplier's own order (name first,
        // unit after the quantity).
        Page q;
        q.at(20, 40, QStringLiteral("Naziv"));
        q.at(250, 40, QString::fromUtf8("Šifra"));
        q.at(360, 40, QString::fromUtf8("Količina"), true);
        q.at(380, 40, QStringLiteral("JMJ"));
        q.at(470, 40, QStringLiteral("Cijena"), true);
        q.at(550, 40, QStringLiteral("Iznos"), true);
        q.at(20, 60, QStringLiteral("Kabel NYM-J 3x1,5"));
        q.at(250, 60, QStringLiteral("KT-3100"));
        q.at(360, 60, QStringLiteral("100"), true);
        q.at(380, 60, QStringLiteral("M"));
        q.at(470, 60, QStringLiteral("0,89"), true);
        q.at(550, 60, QStringLiteral("89,00"), true);

        const QStringList text = tesmor::docparse::documentTextOfPages({first, q.words()}).split(u'\n');
        QCOMPARE(text, (QStringList{QString::fromUtf8("Poz.\tKataloški br.\tNaziv robe\tJed.\tKoličina\tJed. cijena\tIznos"),
                                    QString::fromUtf8("1\tES20035\tRazdjelnik nadžbukni\tKOM\t10\t250,00\t2 500,00"),
                                    QString(),
                                    QStringLiteral("Elektro Slavonija d.o.o. · www.elektro-slavonija.hr"),
                                    QString(),
                                    QString::fromUtf8("Šifra\tNaziv\tJMJ\tKoličina\tCijena\tIznos"),
                                    QStringLiteral("KT-3100\tKabel NYM-J 3x1,5\tM\t100\t0,89\t89,00")}));
    }

    // Each cell goes to the column it stands under, wherever its heading
    // stands over it: a unit printed left of "JMJ" beside a name that fills
    // its column is the unit's, figures right of their headings are theirs,
    // and a note a blank away from the amount is a cell of its own, written
    // after the figures. A name over three lines around its row's code is
    // the row's, the rows printed a line apart; the next page's row under
    // the heading printed again reads the same.
    void cellsGoToTheColumnTheyStandUnder()
    {
        const auto page = [](int first) {
            Page p;
            p.at(45, 40, QString::fromUtf8("Šifra"));
            p.at(150, 40, QStringLiteral("Naziv"));
            p.at(330, 40, QStringLiteral("JMJ"));
            p.at(400, 40, QStringLiteral("Kol."), true);
            p.at(470, 40, QStringLiteral("Cijena"), true);
            p.at(550, 40, QStringLiteral("Iznos"), true);
            p.at(600, 40, QStringLiteral("Napomena"));
            for (int r = 0; r < 2; ++r) {
                const double y = 56 + r * 34;
                p.at(110, y, QStringLiteral("Kabelska uvodnica M%1").arg(first + r));
                p.at(20, y + 10, QStringLiteral("KL-%1").arg(first + r));
                p.at(110, y + 10, QStringLiteral("brtvom, siva RAL 7035,"));
                p.at(300, y + 10, QStringLiteral("PAK"));
                p.at(420, y + 10, QStringLiteral("1"), true);
                p.at(490, y + 10, QStringLiteral("40,08"), true);
                p.at(565, y + 10, QStringLiteral("40,08"), true);
                p.at(567, y + 10, QStringLiteral("rok 5 dana"));
                p.at(110, y + 20, QStringLiteral("pakiranje 10 komada"));
            }
            return p.words();
        };
        const auto row = [](int n) {
            return QStringLiteral("KL-%1\tKabelska uvodnica M%1 brtvom, siva RAL 7035, pakiranje 10 komada\tPAK\t1\t40,08\t"
                                  "40,08\trok 5 dana")
                .arg(n);
        };
        const QString heading = QString::fromUtf8("Šifra\tNaziv\tJMJ\tKol.\tCijena\tIznos\tNapomena");
        QCOMPARE(tesmor::docparse::documentTextOfPages({page(16), page(18)}).split(u'\n'),
                 (QStringList{heading, row(16), row(17), QString(), heading, row(18), row(19)}));
    }

    // A row a page break cuts: its figures and the first line of its name
    // end the page, the rest of the name stands under the heading printed
    // again; it is the row's, never the next row's, and no line of the
    // page (its footer) joins it.
    void aRowCutByAPageBreakGoesOn()
    {
        Page p;
        heading(p, 40);
        figures(p, 58, 1, QStringLiteral("KT-1"), QStringLiteral("10"), QStringLiteral("1,00"), QStringLiteral("10,00"));
        p.at(110, 58, QStringLiteral("Kabel 1"));
        figures(p, 72, 2, QStringLiteral("KT-2"), QStringLiteral("10"), QStringLiteral("2,00"), QStringLiteral("20,00"));
        p.at(110, 72, QStringLiteral("Sklopnik za vanjsku"));
        p.at(110, 82, QString::fromUtf8("montažu s nosačem"));
        figures(p, 96, 3, QStringLiteral("KT-3"), QStringLiteral("10"), QStringLiteral("3,00"), QStringLiteral("30,00"));
        p.at(110, 96, QStringLiteral("Sklopnik za vanjsku"));
        p.at(20, 780, QStringLiteral("Stranica 1/2"));
        Page q;
        heading(q, 40);
        q.at(110, 58, QString::fromUtf8("montažu s nosačem"));
        q.at(110, 68, QStringLiteral("i brtvom IP65"));
        figures(q, 82, 4, QStringLiteral("KT-4"), QStringLiteral("10"), QStringLiteral("4,00"), QStringLiteral("40,00"));
        q.at(110, 82, QStringLiteral("Kabel 4"));
        const QString h = QString::fromUtf8("Rb\tŠifra\tNaziv\tJMJ\tKoličina\tCijena\tIznos");
        QCOMPARE(tesmor::docparse::documentTextOfPages({p.words(), q.words()}).split(u'\n'),
                 (QStringList{h, QStringLiteral("1\tKT-1\tKabel 1\tKOM\t10\t1,00\t10,00"),
                              QString::fromUtf8("2\tKT-2\tSklopnik za vanjsku montažu s nosačem\tKOM\t10\t2,00\t20,00"),
                              QString::fromUtf8("3\tKT-3\tSklopnik za vanjsku montažu s nosačem i brtvom IP65\tKOM\t10\t3,00\t30,00"),
                              QString(), QStringLiteral("Stranica 1/2"), QString(), h, QString(),
                              QStringLiteral("4\tKT-4\tKabel 4\tKOM\t10\t4,00\t40,00")}));
    }

    // Lines of other kinds stay lines of their own, never in a row: a sum
    // and a discount printed in the name's column with an amount, a
    // section's title, a page's title spread over the table's width.
    void otherLinesStayApart()
    {
        Page p;
        p.at(20, 20, QStringLiteral("PONUDA br. 77/2026"));
        p.at(300, 20, QStringLiteral("stranica 2 od 3"));
        heading(p, 40);
        figures(p, 54, 34, QStringLiteral("KT-3133"), QStringLiteral("10"), QStringLiteral("579,47"), QStringLiteral("5.794,70"));
        // A font's ligature is written as its letters.
        p.at(110, 54, QString::fromUtf8("LED panel 60x60 40W reﬂektor"));
        p.at(110, 66, QStringLiteral("Zbroj materijala:"));
        p.at(550, 66, QStringLiteral("5.794,70"), true);
        p.at(110, 78, QStringLiteral("Rabat 5 %:"));
        p.at(550, 78, QStringLiteral("-289,74"), true);
        p.at(20, 92, QStringLiteral("Usluge"));
        QCOMPARE(textLines(p.words()),
                 (QStringList{QStringLiteral("PONUDA br. 77/2026\tstranica 2 od 3"),
                              QString::fromUtf8("Rb\tŠifra\tNaziv\tJMJ\tKoličina\tCijena\tIznos"),
                              QStringLiteral("34\tKT-3133\tLED panel 60x60 40W reflektor\tKOM\t10\t579,47\t5.794,70"),
                              QStringLiteral("Zbroj materijala:\t5.794,70"), QStringLiteral("Rabat 5 %:\t-289,74"),
                              QStringLiteral("Usluge")}));
    }
};

QTEST_GUILESS_MAIN(TstPageTextLayout)
#include "tst_page_text_layout.moc"

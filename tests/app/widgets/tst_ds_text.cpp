// The one text widget in both boxes the screens rely on: their size wishes,
// where lines break and get cut, and the emboss.
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/ds_text.h"

#include <QBoxLayout>
#include <QImage>
#include <QTest>
#include <cmath>
#include <memory>

namespace {
const QString kLong = QStringLiteral("Ukupna maloprodaja i veleprodaja za odabrani period po danima");

QImage render(QWidget &w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xFFE6ECF5));
    w.render(&img);
    return img;
}

// The rows of a picture with dark ink, as bands of text (first and last row).
QList<std::pair<int, int>> inkBands(const QImage &img)
{
    QList<std::pair<int, int>> bands;
    for (int y = 0; y < img.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < img.width() && !ink; ++x)
            ink = qGray(img.pixel(x, y)) < 128;
        if (!ink)
            continue;
        if (!bands.isEmpty() && bands.last().second >= y - 4) // accents stay with their line
            bands.last().second = y;
        else
            bands << std::pair{y, y};
    }
    return bands;
}
} // namespace

class TstDsText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        TesmorMaterialTheme::install(false);
    }

    // The padded box is the tight one with a 1 px frame all round; its line
    // height follows the style; only the tight box keeps a fixed height.
    void sizeWishesOfEachBox()
    {
        DsText tight(QStringLiteral("Prodaja"), 14, 500, {});
        DsText padded(QStringLiteral("Prodaja"), TesmorTextStyle{14, 500, QColor()}, DsText::Box::padded);
        QCOMPARE(padded.sizeHint(), tight.sizeHint() + QSize(2, 2));
        QCOMPARE(padded.minimumSizeHint().height(), tight.minimumSizeHint().height() + 2);
        QCOMPARE(tight.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(padded.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
        // A long tight text may shrink to 24 px and cut itself.
        DsText longTight(kLong, 14, 500, {});
        QCOMPARE(longTight.minimumSizeHint().width(), 24);

        // 20 px at a line height of 1.5: 30 px lines, 32 px with the frame.
        DsText title(QStringLiteral("Dnevna prodaja"), TesmorTextStyle{20, 700, QColor(), 0, 1.5}, DsText::Box::padded);
        QCOMPARE(title.sizeHint().height(), 32);
        QVERIFY(!title.hasHeightForWidth());
    }

    void heightGrowsByWholeLines_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("lines");
        QTest::newRow("unlimited") << 0 << 3;
        QTest::newRow("two at most") << 2 << 2;
        QTest::newRow("one") << 1 << 1;
    }
    void heightGrowsByWholeLines()
    {
        QFETCH(int, maxLines);
        QFETCH(int, lines);
        // Three words that fit one to a line at the chosen width.
        const QString text = QStringLiteral("Prodaja Prodaja Prodaja");
        const QFontMetricsF fm(TesmorMaterialTheme::font(14, 400));
        const int width = int(std::ceil(fm.horizontalAdvance(QStringLiteral("Prodaja")))) + 4;
        QVERIFY(fm.horizontalAdvance(QStringLiteral("Prodaja Prodaja")) > width);

        // 14 px at 1.25: 17.5 px lines, rounded up to 18, and the 2 px frame.
        DsText padded(text, TesmorTextStyle{14, 400, QColor(), 0, 1.25}, DsText::Box::padded);
        padded.setMaxLines(maxLines);
        QCOMPARE(padded.heightForWidth(width + 2), lines * 18 + 2);
        QCOMPARE(padded.shownLines(width).size(), lines);

        DsText tight(text, 14, 400, {});
        tight.setMaxLines(maxLines);
        QCOMPARE(tight.shownLines(width).size(), lines);
        // The tight box reserves at least the lines it draws.
        if (maxLines != 1)
            QVERIFY(tight.heightForWidth(width) >= int(std::ceil(lines * fm.lineSpacing())));
        QCOMPARE(tight.hasHeightForWidth(), maxLines != 1);
        QCOMPARE(tight.sizePolicy().hasHeightForWidth(), maxLines != 1);
    }

    void linesAreCutWhereRoomRunsOut_data()
    {
        QTest::addColumn<bool>("padded");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("tight, one line") << false << 1 << 120 << 1 << true;
        QTest::newRow("padded, one line") << true << 1 << 120 << 1 << true;
        QTest::newRow("tight, two of many") << false << 2 << 120 << 2 << true;
        QTest::newRow("padded, two of many") << true << 2 << 120 << 2 << true;
        QTest::newRow("tight, all fit") << false << 2 << 1000 << 1 << false;
        QTest::newRow("padded, unlimited") << true << 0 << 120 << -1 << false;
    }
    void linesAreCutWhereRoomRunsOut()
    {
        QFETCH(bool, padded);
        QFETCH(int, maxLines);
        QFETCH(int, width);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        const auto t = padded ? std::make_unique<DsText>(kLong, TesmorTextStyle{14, 500, QColor()}, DsText::Box::padded)
                              : std::make_unique<DsText>(kLong, 14, 500, ColorFn());
        t->setMaxLines(maxLines);
        const QStringList shown = t->shownLines(width);
        if (lines > 0)
            QCOMPARE(shown.size(), lines);
        else
            QVERIFY(shown.size() > 3);
        QCOMPARE(shown.last().endsWith(QChar(0x2026)), cut);
        const QFontMetricsF fm(TesmorMaterialTheme::font(14, 500));
        for (const QString &l : shown)
            QVERIFY2(fm.horizontalAdvance(l) <= width, qPrintable(l));
        if (!cut) // nothing lost: every word is shown
            QCOMPARE(shown.join(QLatin1Char(' ')), kLong);
    }

    // A word longer than the line: the padded box breaks it, the tight box
    // keeps it whole on its line.
    void longWordBreaksOnlyInThePaddedBox()
    {
        const QString text = QStringLiteral("Elektroinstalacijskimaterijal kabel");
        DsText padded(text, TesmorTextStyle{14, 500, QColor()}, DsText::Box::padded);
        padded.setMaxLines(0);
        const QStringList broken = padded.shownLines(60);
        QVERIFY(broken.size() > 3);
        QCOMPARE(broken.join(QString()).remove(QLatin1Char(' ')), QStringLiteral("Elektroinstalacijskimaterijalkabel"));
        const QFontMetricsF fm(TesmorMaterialTheme::font(14, 500));
        for (const QString &l : broken)
            QVERIFY2(fm.horizontalAdvance(l) <= 60, qPrintable(l));
        DsText tight(text, 14, 500, {});
        tight.setMaxLines(0);
        QCOMPARE(tight.shownLines(60), QStringList({QStringLiteral("Elektroinstalacijskimaterijal"), QStringLiteral("kabel")}));
    }

    // A text's own line breaks end its lines in both boxes (a help text of
    // formulas, one per line), and the height counts them.
    void ownLineBreaksEndLines()
    {
        const QString text = QStringLiteral("Prosjek = zbroj / broj\nMedijan = srednja vrijednost\n\nZnačenje: tipično");
        const QStringList expected{QStringLiteral("Prosjek = zbroj / broj"), QStringLiteral("Medijan = srednja vrijednost"),
                                   QString(), QStringLiteral("Značenje: tipično")};
        DsText tight(text, 14, 500, {});
        tight.setMaxLines(0);
        QCOMPARE(tight.shownLines(600), expected);
        const QFontMetricsF fm(TesmorMaterialTheme::font(14, 500));
        QVERIFY(tight.heightForWidth(600) >= int(std::ceil(4 * fm.lineSpacing())));
        DsText padded(text, TesmorTextStyle{14, 500, QColor()}, DsText::Box::padded);
        padded.setMaxLines(0);
        QCOMPARE(padded.shownLines(600), expected);
    }

    // A padded text of several lines, at the height it asks for, paints every
    // line inside it: the dialogs' messages lost their last line.
    void everyMeasuredLineIsPainted()
    {
        const QString text = QStringLiteral("Želite li izbrisati import:\nQMR_promet_2025_03.csv\n\n"
                                            "Ovo briše i sve stavke iz tog importa.");
        DsText t(text, TesmorTextStyle{13.5, 600, QColor(Qt::black), 0, 1.35}, DsText::Box::padded);
        t.setMaxLines(0);
        const int width = 420;
        t.resize(width, t.heightForWidth(width));
        const QImage img = render(t);
        const auto bands = inkBands(img);
        QCOMPARE(bands.size(), 3); // the blank line has no ink
        // The last line whole: its glyphs reach below the middle of its slot
        // and stop above the widget's edge.
        QVERIFY2(bands.last().second < img.height() - 1, qPrintable(QString::number(bands.last().second)));
        QVERIFY(bands.last().second - bands.last().first >= 8);
    }

    // A tight text of several lines laid out by a box gets the height it
    // measures for its width and paints every line whole: held at its one-line
    // size hint it showed only the middle of two lines (the wipe dialog's first
    // paragraph). Beside a taller control, lines that need less room start at
    // the top of the row, where the one-line box stood.
    void tightLinesGetTheirMeasuredHeightInALayout_data()
    {
        QTest::addColumn<bool>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        const QString wipe = QStringLiteral("Obrisat ce se Daily Sales podaci: manual sales, visitors, email log, "
                                            "schedule runovi i po izboru QMR daily.");
        QTest::newRow("dialog column: two lines") << false << wipe << 2;
        QTest::newRow("row beside a button: two lines") << true << wipe << 2;
        QTest::newRow("row beside a button: one line at the top") << true << QStringLiteral("Greška") << 1;
    }
    void tightLinesGetTheirMeasuredHeightInALayout()
    {
        QFETCH(bool, row);
        QFETCH(QString, text);
        QFETCH(int, lines);
        QWidget host;
        auto *t = new DsText(text, 13.5, 400, [](const QWidget *) { return QColor(Qt::black); });
        t->setMaxLines(4);
        auto *other = new QWidget; // a field below, or a 60 px button beside
        other->setFixedSize(row ? 60 : 100, row ? 60 : 30);
        QBoxLayout *box = row ? static_cast<QBoxLayout *>(new QHBoxLayout(&host)) : new QVBoxLayout(&host);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(t, 1);
        box->addWidget(other);
        const int width = row ? 460 : 400;
        host.resize(width, host.heightForWidth(width));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(int(t->shownLines(t->width()).size()), lines);
        QVERIFY2(t->height() >= t->heightForWidth(t->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(t->height()).arg(t->heightForWidth(t->width()))));
        const QImage img = render(*t);
        const auto bands = inkBands(img);
        QCOMPARE(int(bands.size()), lines);
        QVERIFY(bands.first().first > 0);
        QVERIFY2(bands.last().second < img.height() - 1, qPrintable(QString::number(bands.last().second)));
        const double lineSpacing = QFontMetricsF(TesmorMaterialTheme::font(13.5, 400)).lineSpacing();
        QVERIFY2(bands.last().second < lines * lineSpacing, qPrintable(QString::number(bands.last().second)));
    }

    void embossedPaintDiffersFromFlat()
    {
        for (DsText::Box box : {DsText::Box::tight, DsText::Box::padded}) {
            DsText t(QStringLiteral("Prodaja"), TesmorTextStyle{20, 700, QColor()}, box);
            t.resize(t.sizeHint() + QSize(8, 8));
            const QImage flat = render(t);
            t.setDepth(3);
            const QImage embossed = render(t);
            QVERIFY(flat != embossed);
            t.setDepth(0);
            QCOMPARE(render(t), flat);
        }
    }
};

QTEST_MAIN(TstDsText)
#include "tst_ds_text.moc"

// The PDF layout layer: wrapping, the line limit, cutting and shrinking,
// rows and flows, page breaks between table rows, the repeated header, the
// two passes' page count and a block taller than a page.
#include "core/fonts/fonts.h"
#include "core/pdf/pdf_document.h"

#include <poppler-qt6.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTest>

using namespace pdf;

namespace {
// The same family goes into the nodes under test and into the widths the tests measure themselves;
// with two different fonts the comparisons would mean nothing.
QString family() { return tesmor::loadDocumentFaces({}); }

// Metrics of the PDF device, as the layout measures.
struct PdfMetrics
{
    // Declared before the writer, so it is destroyed after it: the writer holds a pointer to this
    // buffer.
    QBuffer sink;
    std::unique_ptr<QPdfWriter> writer;
    PdfMetrics()
    {
        sink.open(QIODevice::WriteOnly);
        writer = std::make_unique<QPdfWriter>(&sink);
        // At 72 dots per inch one device unit is one point, so measured widths compare directly
        // with the layout's.
        writer->setResolution(72);
    }
    // Holds a bare pointer to the writer, so the result must not outlive this object.
    Metrics metrics() const { return {writer.get()}; }
    // The width of the text on one line, unwrapped. The default size of 10 is the same as
    // textNode()'s.
    double advance(const QString &t, double size = 10) const
    {
        return QFontMetricsF(TextStyle::of(family(), size).font, writer.get()).horizontalAdvance(t);
    }
};

// Lays out one node on an A4 body (559.28 pt wide) and answers it.
template <typename N> std::shared_ptr<N> laidOut(std::shared_ptr<N> node, double width = 200)
{
    // The document is gone when the function returns, but the node is shared with the caller and
    // keeps its lines, sizes and offsets. The width is set on the box and on the row's cell, so
    // the node is laid out in exactly that width.
    PdfDocument doc;
    doc.margins = QMarginsF(18, 16, 18, 16);
    auto box = std::make_shared<PdfBox>(node);
    box->fixedWidth(width);
    auto row = std::make_shared<PdfRow>();
    row->add(box, Sizing::fixed(width));
    doc.body.push_back(row);
    doc.layout();
    return node;
}

// A maxLines of 0 means no limit.
std::shared_ptr<PdfText> textNode(const QString &t, PdfText::Fit fit = PdfText::Fit::Wrap, int maxLines = 0,
                                  double size = 10)
{
    return std::make_shared<PdfText>(t, TextStyle::of(family(), size), HAlign::Left, fit, maxLines);
}

// Makes rows + 1 rows: row 0 is the header "Glava", and "R1" to the last one are counted by the
// tests. The text is 9 pt, so with a minimum height of 20 a row is 20 pt high, which the page sums
// in tableBreaks() rely on.
std::shared_ptr<PdfTable> table(int rows, double rowHeight, bool repeat)
{
    auto t = std::make_shared<PdfTable>(std::vector<Sizing>{Sizing::fixed(60), Sizing::flex()});
    t->header(1, repeat).lines(0.4, Qt::gray);
    for (int i = 0; i <= rows; ++i) {
        PdfTable::Row r;
        r.minHeight = rowHeight;
        r.cells.push_back(text(i == 0 ? QStringLiteral("Glava") : QStringLiteral("R%1").arg(i),
                               TextStyle::of(family(), 9)));
        t->addRow(r);
    }
    return t;
}
} // namespace

class TstPdfLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { tesmor::ensureFonts(); }

    // Pictographs typed into a document (a return's note, an item's name)
    // print as their glyphs, left, centred, right or justified; without the
    // fix they were blank gaps (their font's glyphs are bitmaps the PDF
    // writer left out). A symbol of the basic plane stays text. Each is
    // printed alone on a page and the page read back as a picture: what the
    // pictograph's place holds is marked (ink or colour), and the text
    // around it is still text.
    void pictographsPrint_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("align");
        QTest::addColumn<bool>("coloured"); // the glyph has colour, not only ink
        QTest::newRow("bulb") << QStringLiteral("💡") << int(HAlign::Left) << true;
        QTest::newRow("plug, centred") << QStringLiteral("🔌") << int(HAlign::Center) << false;
        // The thumb with its skin tone and the flag below are two code points each that have to
        // print as one picture.
        QTest::newRow("thumb with a skin tone, right") << QStringLiteral("👍🏽") << int(HAlign::Right) << true;
        QTest::newRow("flag, justified") << QStringLiteral("🇭🇷") << int(HAlign::Justify) << true;
        QTest::newRow("lightning stays text") << QStringLiteral("⚡") << int(HAlign::Left) << false;
    }
    void pictographsPrint()
    {
        QFETCH(QString, mark);
        QFETCH(int, align);
        QFETCH(bool, coloured);
        // Justified text spreads only lines that wrap: the mark is on the first of two.
        const QString words = QStringLiteral("Napomena ") + mark + QStringLiteral(" svjetlo") +
                              (align == int(HAlign::Justify) ? QStringLiteral(" i još malo teksta do kraja retka") : QString());
        PdfDocument doc;
        doc.margins = QMarginsF(18, 16, 18, 16);
        auto box = std::make_shared<PdfBox>(std::make_shared<PdfText>(words, TextStyle::of(family(), 24), HAlign(align)));
        // At 24 pt the longer justified text has to wrap in 300 pt, while 420 pt is meant for the
        // shorter text on one line.
        box->fixedWidth(align == int(HAlign::Justify) ? 300 : 420);
        auto row = std::make_shared<PdfRow>();
        row->add(box, Sizing::fixed(align == int(HAlign::Justify) ? 300 : 420));
        doc.body.push_back(row);
        doc.layout();
        auto pdfDoc = Poppler::Document::loadFromData(doc.render());
        QVERIFY(pdfDoc);
        std::unique_ptr<Poppler::Page> page = pdfDoc->page(0);
        // An empty rectangle asks for the text of the whole page.
        const QString text = page->text(QRectF());
        QVERIFY2(text.contains(QStringLiteral("Napomena")) && text.contains(QStringLiteral("svjetlo")), qPrintable(text));
        // The mark's place: between the two words' boxes on the page.
        QRectF before, after;
        for (const auto &box : page->textList()) {
            if (box->text() == QStringLiteral("Napomena"))
                before = box->boundingBox();
            if (box->text().startsWith(QStringLiteral("svjetlo")))
                after = box->boundingBox();
        }
        // A word that was not found leaves its rectangle invalid. The order of the edges also
        // makes sure that there is a gap between the words to look into.
        QVERIFY(before.isValid() && after.isValid() && after.left() > before.right());
        const double dpi = 144;
        const QImage shot = page->renderToImage(dpi, dpi);
        // Text boxes are in points, 72 to the inch, and the picture has 144 pixels to the inch, so
        // k is 2: an edge at 100 pt is at pixel 200.
        const double k = dpi / 72;
        // Two pixels are left out at either side, so the edges of the neighbouring letters are not
        // taken for the mark.
        const QRect gap = QRectF(QPointF(before.right() * k + 2, before.top() * k),
                                 QPointF(after.left() * k - 2, before.bottom() * k))
                              .toAlignedRect();
        int ink = 0, colour = 0;
        // QRect's bottom() and right() are the last pixels inside it, hence the <= in both loops.
        for (int y = gap.top(); y <= gap.bottom(); ++y)
            for (int x = gap.left(); x <= gap.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The comparisons add 0 or 1, and one pixel may count in both sums. Pure red has
                // lightness 127 and full saturation, so it is ink and colour; a pale yellow of
                // 255, 230, 150 has lightness 202 and saturation 105, so it is colour alone. The
                // limit on value keeps near-black pixels, whose hue says little, out of the
                // colour.
                ink += c.lightness() < 200;
                colour += c.hsvSaturation() > 80 && c.value() > 60;
            }
        // At least about a fiftieth of the gap has to be marked: for 60 by 50 pixels that is more
        // than 60 of 3000.
        QVERIFY2(ink + colour > gap.width() * gap.height() / 50, qPrintable(QStringLiteral("%1 marked of %2").arg(ink + colour).arg(gap.width() * gap.height())));
        if (coloured)
            QVERIFY2(colour > 10, qPrintable(QString::number(colour)));
    }

    void wrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        const QString words = QStringLiteral("Kabel PP-Y tri puta jedan i pol za kućne instalacije i razvod");
        QTest::newRow("one short line") << "Kabel" << 0;
        QTest::newRow("many words wrap") << QString(words + u' ' + words) << 0;
        QTest::newRow("limited to two") << QString(words + u' ' + words) << 2;
        QTest::newRow("line breaks kept") << "a\nb\nc" << 0;
        // Without a space there is nowhere to wrap, so the word itself has to be cut between
        // letters.
        QTest::newRow("a word wider than the line") << QString(80, u'W') << 0;
    }
    // Greedy wrapping: every line fits, and the next line's first word would
    // not have fitted on it; the line limit cuts the rest.
    void wrapping()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        const PdfMetrics pm;
        auto t = laidOut(textNode(text, PdfText::Fit::Wrap, maxLines), 200);
        const QStringList lines = t->lines();
        // The text of the limited row needs more than two lines at this width, so the limit is
        // reached exactly.
        if (maxLines > 0)
            QCOMPARE(lines.size(), maxLines);
        if (text.contains(u'\n'))
            QCOMPARE(lines, text.split(u'\n'));
        for (int i = 0; i < lines.size(); ++i) {
            QVERIFY2(pm.advance(lines[i]) <= 200, qPrintable(lines[i]));
            // Lines that end at a line break in the text are left out: they are short because of
            // the break, not because the next word did not fit.
            if (i + 1 < lines.size() && !text.contains(u'\n')) {
                // In the row of W's a line has no spaces, so what would have come next is a single
                // letter, joined to the line without a space.
                const QString next = lines[i + 1].contains(u' ') ? lines[i + 1].section(u' ', 0, 0)
                                                                  : lines[i + 1].left(1);
                const QString joined = lines[i] + (text.contains(u' ') ? QStringLiteral(" ") : QString()) + next;
                QVERIFY2(pm.advance(joined) > 200, qPrintable(joined));
            }
        }
        // Joining the lines again has to give the text back, so wrapping loses and adds nothing.
        // For "a\nb\nc" both sides become "abc". With a line limit the rest is cut off and there
        // is nothing to compare.
        if (maxLines == 0)
            QCOMPARE(lines.join(text.contains(u' ') ? QStringLiteral(" ") : QString()).remove(u'\n'),
                     QString(text).replace(u'\n', QString(text.contains(u' ') ? QStringLiteral(" ") : QString())));
        // The block is as high as its lines together, with no extra space between or around them:
        // three lines are three times the font's height.
        QCOMPARE(t->height(), lines.size() * QFontMetricsF(TextStyle::of(family(), 10).font, pm.writer.get()).height());
    }

    void shrinkNeverEnlarges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shrunk");
        QTest::newRow("fits: scale 1") << "Tesmor" << false;
        QTest::newRow("too wide: scaled down") << QString(60, u'M') << true;
    }
    void shrinkNeverEnlarges()
    {
        QFETCH(QString, text);
        QFETCH(bool, shrunk);
        auto t = laidOut(textNode(text, PdfText::Fit::Shrink, 1, 13), 150);
        QCOMPARE(t->lines().size(), 1);
        if (shrunk) {
            QVERIFY(t->scale() < 1);
            const PdfMetrics pm;
            QVERIFY(std::fabs(t->naturalWidth(pm.metrics()) * t->scale() - 150) < 0.5);
        } else {
            QCOMPARE(t->scale(), 1.0);
        }
    }

    void clipKeepsOneLine()
    {
        auto t = laidOut(textNode(QString(60, u'M'), PdfText::Fit::Clip, 1), 100);
        QCOMPARE(t->lines().size(), 1);
        // The node takes the width it was given, not that of the longer text.
        QCOMPARE(t->width(), 100.0);
        auto empty = laidOut(textNode(QString(), PdfText::Fit::Clip, 1), 100);
        QVERIFY(empty->height() > 0); // an empty line keeps its height
    }

    void rowsAndFlows()
    {
        auto row = std::make_shared<PdfRow>();
        // A fixed cell of 40 and two flexible ones that share the rest 1 to 3, with 10 between
        // neighbours.
        row->add(std::make_shared<PdfSpace>(40, 10), Sizing::fixed(40))
            .add(std::make_shared<PdfSpace>(0, 30), Sizing::flex(1))
            .add(std::make_shared<PdfSpace>(0, 5), Sizing::flex(3))
            .gap(10);
        laidOut(row, 300);
        const auto kids = row->children();
        QCOMPARE(kids[1].offset.x(), 50.0);
        QCOMPARE(kids[1].node->width(), 60.0); // (300 − 40 − 20) / 4
        // 40 + 10 + 60 + 10. The last cell gets the remaining 180 and ends at 300.
        QCOMPARE(kids[2].offset.x(), 120.0);
        // The row is as high as its highest cell, not the sum of them.
        QCOMPARE(row->height(), 30.0);

        auto flow = std::make_shared<PdfFlow>(16, 0);
        for (int i = 0; i < 3; ++i)
            flow->add(std::make_shared<PdfSpace>(80, 10));
        laidOut(flow, 200);
        // The second item starts at 80 + 16 and ends at 176. A third one on the same line would
        // end at 272, over the 200 available, so it starts a new line directly below, at 10.
        QCOMPARE(flow->children()[1].offset, QPointF(96, 0));
        QCOMPARE(flow->children()[2].offset, QPointF(0, 10)); // wrapped
        QCOMPARE(flow->height(), 20.0);
    }

    void tableBreaks_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::newRow("header once") << false;
        QTest::newRow("header repeated") << true;
    }
    void tableBreaks()
    {
        QFETCH(bool, repeat);
        PdfDocument doc;
        doc.margins = QMarginsF(18, 16, 18, 16);
        // Gets the page's number, counted from 1, and the total, which is not known until the
        // pages have been broken.
        doc.footer = [](int page, int count) {
            return text(QStringLiteral("Stranica %1 od %2").arg(page).arg(count), TextStyle::of(family(), 9));
        };
        // Moves the table down, so that the first page holds fewer rows than the second and the
        // two are reckoned apart.
        doc.body.push_back(vspace(100));
        doc.body.push_back(table(100, 20, repeat));
        doc.layout();
        const double body = doc.bodyHeight();
        // 20 pt rows: the first page holds (body − 100 − 20) / 20 rows after the gap and the header.
        const int firstPage = int((body - 100 - 20) / 20);
        // A row that does not fit whole moves on, so the division is rounded down. With a body of
        // 780 the first page would take 660 / 20 = 33 rows and the second 38 with a repeated
        // header or 39 without.
        const int perPage = int((body - (repeat ? 20 : 0)) / 20);
        // An item's rows run from first up to, but not including, last, and the header is not
        // among them; withHeader tells of it instead.
        QCOMPARE(doc.pages()[0].items.back().last - doc.pages()[0].items.back().first, firstPage);
        QCOMPARE(doc.pages()[1].items[0].last - doc.pages()[1].items[0].first, perPage);
        QCOMPARE(doc.pages()[1].items[0].withHeader, repeat);
        int rows = 0;
        for (const auto &p : doc.pages())
            for (const auto &it : p.items)
                if (it.first >= 0)
                    rows += it.last - it.first;
        QCOMPARE(rows, 100);

        auto pdfDoc = Poppler::Document::loadFromData(doc.render());
        QCOMPARE(pdfDoc->numPages(), doc.pageCount());
        const QString second = pdfDoc->page(1)->text(QRectF());
        QCOMPARE(second.contains(QStringLiteral("Glava")), repeat);
        QVERIFY(second.contains(QStringLiteral("Stranica 2 od %1").arg(doc.pageCount())));
    }

    // A row taller than a page goes on over pages, each cell from where its
    // last piece ended, cut only between its own lines (two cells of
    // different line heights), never below a page's body; the header goes
    // with the row's first piece, and starts every later page when it repeats.
    void tallRowsGoOnOverPages_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("firstRow");
        QTest::newRow("after a row, header once") << false << false;
        QTest::newRow("after a row, header repeated") << true << false;
        QTest::newRow("the first row, header once") << false << true;
        QTest::newRow("the first row, header repeated") << true << true;
    }
    void tallRowsGoOnOverPages()
    {
        QFETCH(bool, repeat);
        QFETCH(bool, firstRow);
        PdfDocument doc;
        doc.margins = QMarginsF(18, 16, 18, 16);
        // The table starts partway down the first page, so the tall row's first piece has less
        // room than the later ones.
        doc.body.push_back(vspace(300));
        auto t = std::make_shared<PdfTable>(std::vector<Sizing>{Sizing::fixed(120), Sizing::flex()});
        t->header(1, repeat).lines(0.4, Qt::gray);
        const auto addRow = [&](NodePtr a, NodePtr b) {
            PdfTable::Row r;
            r.cells = {std::move(a), std::move(b)};
            t->addRow(std::move(r));
        };
        // lines("L", 3) gives L1, L2 and L3 on separate lines; the numbers let the text read back
        // be checked for gaps and order.
        const auto lines = [](const QString &prefix, int n) {
            QStringList out;
            for (int i = 1; i <= n; ++i)
                out << prefix + QString::number(i);
            return out.join(u'\n');
        };
        addRow(text(QStringLiteral("Glava"), TextStyle::of(family(), 9)), text(QStringLiteral("Opis"), TextStyle::of(family(), 9)));
        if (!firstRow)
            addRow(text(QStringLiteral("prvi"), TextStyle::of(family(), 9)), text(QStringLiteral("red"), TextStyle::of(family(), 9)));
        // The padding is part of this cell's height, and its 9 pt lines do not line up with the 14
        // pt lines beside it. The two cells therefore have to be cut at heights of their own.
        auto boxed = std::make_shared<PdfBox>(text(lines(QStringLiteral("L"), 90), TextStyle::of(family(), 9)));
        boxed->padding(QMarginsF(4, 3, 4, 3));
        addRow(boxed, text(lines(QStringLiteral("D"), 70), TextStyle::of(family(), 14)));
        addRow(text(QStringLiteral("zadnji"), TextStyle::of(family(), 9)), text(QStringLiteral("red"), TextStyle::of(family(), 9)));
        doc.body.push_back(t);
        doc.layout();
        QVERIFY(doc.pageCount() >= 3);

        // Row 0 is the header, so the tall row is number 1, or 2 with the short row before it.
        const int tallRow = firstRow ? 1 : 2;
        // For each cell, how far down from its top the pieces so far have printed it.
        std::vector<double> reached(2, 0.0);
        int pieces = 0;
        for (int page = 0; page < doc.pageCount(); ++page)
            for (const auto &it : doc.pages()[size_t(page)].items) {
                // An item without cellFrom holds whole rows; one with it is a piece of a single
                // row.
                if (it.node != t.get() || it.cellFrom.empty())
                    continue;
                QCOMPARE(it.first, tallRow);
                double h = 0;
                for (size_t c = 0; c < 2; ++c) {
                    QCOMPARE(it.cellFrom[c], reached[c]); // goes on where it ended
                    // Equal when a cell has nothing left, or nothing that fits, while the other
                    // goes on.
                    QVERIFY(it.cellTo[c] >= it.cellFrom[c]);
                    reached[c] = it.cellTo[c];
                    // The piece is as high as the taller of its two slices, and that is what has
                    // to fit on the page.
                    h = std::max(h, it.cellTo[c] - it.cellFrom[c]);
                }
                // The first piece has the header above it only when no other row came between;
                // later pieces begin a page, so there it depends on repeat alone.
                const bool expectHeader = pieces == 0 ? firstRow : repeat;
                QCOMPARE(it.withHeader, expectHeader);
                // The small allowance is for rounding in the sums of line heights.
                QVERIFY(it.y + (it.withHeader ? t->rowHeight(0) : 0) + h <= doc.bodyHeight() + 1e-6);
                ++pieces;
            }
        QVERIFY(pieces >= 3);
        // Both cells have been printed down to their full height, so no remainder is left behind
        // on the last piece.
        QCOMPARE(reached[0], t->cellHeight(tallRow, 0));
        QCOMPARE(reached[1], t->cellHeight(tallRow, 1));

        // Read back: every line of both cells once, in order, and the last row after them.
        auto pdfDoc = Poppler::Document::loadFromData(doc.render());
        QString all;
        // The line break keeps a page's last word from running into the next page's first one,
        // which would hide both from the \b in the pattern.
        for (int i = 0; i < pdfDoc->numPages(); ++i)
            all += pdfDoc->page(i)->text(QRectF()) + u'\n';
        for (const QString &prefix : {QStringLiteral("L"), QStringLiteral("D")}) {
            const int n = prefix == u"L" ? 90 : 70;
            QList<int> seen;
            for (const auto &m : QRegularExpression(QStringLiteral("\\b%1(\\d+)\\b").arg(prefix)).globalMatch(all))
                seen << m.captured(1).toInt();
            QList<int> expected;
            for (int i = 1; i <= n; ++i)
                expected << i;
            QCOMPARE(seen, expected);
        }
        QVERIFY(all.indexOf(QStringLiteral("zadnji")) > all.indexOf(QStringLiteral("D70")));
        // A repeated header is printed once on every page that holds a piece, so the count equals
        // the pieces. It also shows that the closing row needed no further page.
        QCOMPARE(all.count(QStringLiteral("Glava")), repeat ? pieces : 1);
    }

    // A cell that cannot be cut (a box of a fixed height) taller than a page
    // still cannot be printed.
    void anUncutTallCellFails()
    {
        PdfDocument doc;
        auto t = std::make_shared<PdfTable>(std::vector<Sizing>{Sizing::flex()});
        PdfTable::Row r;
        auto box = std::make_shared<PdfBox>(text(QStringLiteral("a\nb"), TextStyle::of(family(), 9)));
        // An A4 page is about 842 pt high, so 900 cannot fit even on an empty one. The two short
        // lines inside do not help, as it is the box's fixed height that counts.
        box->fixedHeight(900);
        r.cells = {box};
        t->addRow(std::move(r));
        doc.body.push_back(t);
        QVERIFY_THROWS_EXCEPTION(LayoutError, doc.layout());
    }

    void blocksMoveWholeOrFail()
    {
        PdfDocument doc;
        doc.margins = QMarginsF(18, 16, 18, 16);
        // 700 + 200 is more than a page holds, so the box is not split but starts the second page,
        // at the top of its body.
        doc.body.push_back(vspace(700));
        auto box = std::make_shared<PdfBox>(vspace(200));
        doc.body.push_back(box);
        doc.layout();
        QCOMPARE(doc.pageCount(), 2);
        QCOMPARE(doc.pages()[1].items[0].y, 0.0);

        PdfDocument tall;
        // Moving to a new page cannot help a block of 900 pt, so layout() throws before anything
        // is rendered.
        tall.body.push_back(std::make_shared<PdfBox>(vspace(900)));
        QVERIFY_THROWS_EXCEPTION(LayoutError, tall.layout());
    }
};

QTEST_MAIN(TstPdfLayout)
#include "tst_pdf_layout.moc"

// The PDF layout layer: wrapping, the line limit, cutting and shrinking,
// rows and flows, page breaks between table rows, the repeated header, the
// two passes' page count and a block taller than a page.
#include "core/fonts/fonts.h"
#include "core/pdf/pdf_document.h"

#include <poppler-qt6.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QTest>

using namespace pdf;

namespace {
QString family() { return tesmor::loadDocumentFaces({}); }

// Metrics of the PDF device, as the layout measures.
struct PdfMetrics
{
    QBuffer sink;
    std::unique_ptr<QPdfWriter> writer;
    PdfMetrics()
    {
        sink.open(QIODevice::WriteOnly);
        writer = std::make_unique<QPdfWriter>(&sink);
        writer->setResolution(72);
    }
    Metrics metrics() const { return {writer.get()}; }
    double advance(const QString &t, double size = 10) const
    {
        return QFontMetricsF(TextStyle::of(family(), size).font, writer.get()).horizontalAdvance(t);
    }
};

// Lays out one node on an A4 body (559.28 pt wide) and answers it.
template <typename N> std::shared_ptr<N> laidOut(std::shared_ptr<N> node, double width = 200)
{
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

std::shared_ptr<PdfText> textNode(const QString &t, PdfText::Fit fit = PdfText::Fit::Wrap, int maxLines = 0,
                                  double size = 10)
{
    return std::make_shared<PdfText>(t, TextStyle::of(family(), size), HAlign::Left, fit, maxLines);
}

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

    void wrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        const QString words = QStringLiteral("Kabel PP-Y tri puta jedan i pol za kućne instalacije i razvod");
        QTest::newRow("one short line") << "Kabel" << 0;
        QTest::newRow("many words wrap") << QString(words + u' ' + words) << 0;
        QTest::newRow("limited to two") << QString(words + u' ' + words) << 2;
        QTest::newRow("line breaks kept") << "a\nb\nc" << 0;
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
        if (maxLines > 0)
            QCOMPARE(lines.size(), maxLines);
        if (text.contains(u'\n'))
            QCOMPARE(lines, text.split(u'\n'));
        for (int i = 0; i < lines.size(); ++i) {
            QVERIFY2(pm.advance(lines[i]) <= 200, qPrintable(lines[i]));
            if (i + 1 < lines.size() && !text.contains(u'\n')) {
                const QString next = lines[i + 1].contains(u' ') ? lines[i + 1].section(u' ', 0, 0)
                                                                  : lines[i + 1].left(1);
                const QString joined = lines[i] + (text.contains(u' ') ? QStringLiteral(" ") : QString()) + next;
                QVERIFY2(pm.advance(joined) > 200, qPrintable(joined));
            }
        }
        if (maxLines == 0)
            QCOMPARE(lines.join(text.contains(u' ') ? QStringLiteral(" ") : QString()).remove(u'\n'),
                     QString(text).replace(u'\n', QString(text.contains(u' ') ? QStringLiteral(" ") : QString())));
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
        QCOMPARE(t->width(), 100.0);
        auto empty = laidOut(textNode(QString(), PdfText::Fit::Clip, 1), 100);
        QVERIFY(empty->height() > 0); // an empty line keeps its height
    }

    void rowsAndFlows()
    {
        auto row = std::make_shared<PdfRow>();
        row->add(std::make_shared<PdfSpace>(40, 10), Sizing::fixed(40))
            .add(std::make_shared<PdfSpace>(0, 30), Sizing::flex(1))
            .add(std::make_shared<PdfSpace>(0, 5), Sizing::flex(3))
            .gap(10);
        laidOut(row, 300);
        const auto kids = row->children();
        QCOMPARE(kids[1].offset.x(), 50.0);
        QCOMPARE(kids[1].node->width(), 60.0); // (300 − 40 − 20) / 4
        QCOMPARE(kids[2].offset.x(), 120.0);
        QCOMPARE(row->height(), 30.0);

        auto flow = std::make_shared<PdfFlow>(16, 0);
        for (int i = 0; i < 3; ++i)
            flow->add(std::make_shared<PdfSpace>(80, 10));
        laidOut(flow, 200);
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
        doc.footer = [](int page, int count) {
            return text(QStringLiteral("Stranica %1 od %2").arg(page).arg(count), TextStyle::of(family(), 9));
        };
        doc.body.push_back(vspace(100));
        doc.body.push_back(table(100, 20, repeat));
        doc.layout();
        const double body = doc.bodyHeight();
        // 20 pt rows: the first page holds (body − 100 − 20) / 20 rows after the gap and the header.
        const int firstPage = int((body - 100 - 20) / 20);
        const int perPage = int((body - (repeat ? 20 : 0)) / 20);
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

    void blocksMoveWholeOrFail()
    {
        PdfDocument doc;
        doc.margins = QMarginsF(18, 16, 18, 16);
        doc.body.push_back(vspace(700));
        auto box = std::make_shared<PdfBox>(vspace(200));
        doc.body.push_back(box);
        doc.layout();
        QCOMPARE(doc.pageCount(), 2);
        QCOMPARE(doc.pages()[1].items[0].y, 0.0);

        PdfDocument tall;
        tall.body.push_back(std::make_shared<PdfBox>(vspace(900)));
        QVERIFY_THROWS_EXCEPTION(LayoutError, tall.layout());
    }
};

QTEST_MAIN(TstPdfLayout)
#include "tst_pdf_layout.moc"

// The chart base carries a chart of any feature: a chart of plain values, with
// no period report, gets hover, reveal, measured labels and the empty text.
#include "app/widgets/charts/report_chart_base.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// A bar per value, as a feature outside the daily report would draw it.
class ValuesChart : public ReportChartBase
{
public:
    void setValues(const QList<double> &values, const QStringList &labels = {})
    {
        m_values = values;
        m_labels = labels;
        restartReveal();
    }
    double shownProgress() const { return progress(); }

    QString emptyText() const override { return m_values.isEmpty() ? QStringLiteral("Nema podataka") : QString(); }
    QList<ChartTipLine> tooltipFor(int index) const override
    {
        if (index < 0 || index >= m_values.size())
            return {};
        return {ChartTipLine{ChartTipSpan{QString::number(m_values[index]), Qt::red}}};
    }
    QList<ChartAxisLabel> bottomAxisLabels() const override
    {
        const int n = int(m_labels.size());
        return placeAxisLabels(m_labels, [&](int i) { return spaceAroundCenter(0, width(), i, n); }, height() - 20, 1);
    }

protected:
    int indexAt(const QPointF &pos) const override
    {
        const int n = int(m_values.size());
        if (n == 0 || pos.x() < 0 || pos.x() >= width())
            return -1;
        return int(pos.x() / width() * n);
    }
    QPointF tooltipAnchor(int index) const override
    {
        return {spaceAroundCenter(0, width(), index, int(m_values.size())), height() / 2.0};
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (!emptyText().isEmpty()) {
            paintEmpty(p, emptyText());
            return;
        }
        if (hoverIndex() >= 0)
            paintTooltip(p, hoverIndex(), rect(), true);
    }

private:
    QList<double> m_values;
    QStringList m_labels;
};

QImage grab(QWidget &w)
{
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    w.render(&img);
    return img;
}

} // namespace

class TstReportChartBase : public QObject
{
    Q_OBJECT
private slots:
    void newDataDropsHoverAndEasesInOnlyWhenShown()
    {
        ValuesChart hidden;
        hidden.resize(300, 200);
        hidden.setValues({1, 2, 3});
        // A chart nobody sees jumps to its end state.
        QCOMPARE(hidden.shownProgress(), 1.0);

        ValuesChart shown;
        shown.resize(300, 200);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        shown.setValues({1, 2, 3});
        shown.setHoverIndex(2);
        shown.setValues({4, 5});
        QCOMPARE(shown.hoverIndex(), -1);
        QCOMPARE(shown.shownProgress(), 0.0);
        QTRY_COMPARE(shown.shownProgress(), 1.0);
    }

    void pointerPicksTheItemUnderIt()
    {
        ValuesChart chart;
        chart.resize(300, 200);
        chart.setValues({1, 2, 3});
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QTest::mouseMove(&chart, QPoint(250, 100)); // third of three 100 px slots
        QTRY_COMPARE(chart.hoverIndex(), 2);
        QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(20, 100));
        QCOMPARE(chart.hoverIndex(), 0);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&chart, &leave);
        QCOMPARE(chart.hoverIndex(), -1);
    }

    void tooltipAndEmptyTextArePainted()
    {
        ValuesChart chart;
        chart.resize(300, 200);
        chart.setValues({1, 2, 3});
        const QImage plain = grab(chart);
        chart.setHoverIndex(1);
        QVERIFY(grab(chart) != plain);
        chart.setHoverIndex(-1);
        QCOMPARE(grab(chart), plain);

        chart.setValues({});
        QCOMPARE(chart.emptyText(), QStringLiteral("Nema podataka"));
        QVERIFY(grab(chart) != plain);
    }

    void bottomLabelsStayWholeAndApart()
    {
        ValuesChart chart;
        chart.resize(220, 200);
        QStringList labels;
        for (int i = 0; i < 30; ++i)
            labels << QStringLiteral("Oznaka %1").arg(i);
        chart.setValues(QList<double>(30, 1.0), labels);
        const QList<ChartAxisLabel> shown = chart.bottomAxisLabels();
        QVERIFY(shown.size() > 1);
        QVERIFY(shown.size() < 30);
        QCOMPARE(shown.first().text, labels.first());
        for (int i = 0; i < shown.size(); ++i) {
            QVERIFY2(QRectF(chart.rect()).contains(shown[i].rect), qPrintable(shown[i].text));
            if (i > 0)
                QVERIFY(shown[i - 1].rect.right() + 6 <= shown[i].rect.left());
        }
    }
};

QTEST_MAIN(TstReportChartBase)
#include "tst_report_chart_base.moc"

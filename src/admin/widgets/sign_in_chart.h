#pragma once
#include "app/widgets/charts/report_chart_base.h"

#include <QDate>
#include <array>

// The week's sign-ins: a smoothed line with a dot per day and a shaded area
// beneath, weekday labels ending with today, a tooltip per day.
class SignInChart : public ReportChartBase
{
    Q_OBJECT
public:
    explicit SignInChart(QWidget *parent = nullptr);
    // [0] six days before `today` .. [6] today.
    void setData(const std::array<qint64, 7> &counts, QDate today);

    QList<ChartTipLine> tooltipFor(int index) const override;
    QList<ChartAxisLabel> bottomAxisLabels() const override { return m_labels; }
    QStringList dayLabels() const;
    QRectF plotRect() const;
    QPointF pointAt(int index) const;

protected:
    int indexAt(const QPointF &pos) const override;
    QPointF tooltipAnchor(int index) const override { return pointAt(index); }
    void paintEvent(QPaintEvent *) override;

private:
    double maxY() const;
    std::array<qint64, 7> m_counts{};
    QDate m_today;
    mutable QList<ChartAxisLabel> m_labels;
};

// The documents of one type shared among users: segments in proportion,
// each with its user's colour and a tooltip.
class DocumentBar : public QWidget
{
    Q_OBJECT
public:
    struct Segment
    {
        int flex = 1;
        QColor colour;
        QString tooltip;
    };
    explicit DocumentBar(QList<Segment> segments, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {300, 22}; }
    // The rectangle of segment i.
    QRectF segmentRect(int i) const;
    const QList<Segment> &segments() const { return m_segments; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;

private:
    QRectF track() const;
    QList<Segment> m_segments;
};

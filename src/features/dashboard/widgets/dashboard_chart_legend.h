#pragma once
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// The small legend card of the dashboard's charts: two dots with their
// labels. The visitors chart's legend lies over a blur of the chart beneath
// it (`backdrop` paints what lies there) and fades in and out with the series.
class DashboardChartLegend : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QString firstLabel, secondLabel;
        std::function<QColor(const QWidget *)> firstColor, secondColor; // alpha included
        // Paints the parent's own drawing (no children) into a painter.
        std::function<void(QPainter &)> backdrop;
    };
    DashboardChartLegend(Look look, QWidget *parent);

    QSize sizeHint() const override;
    // Shown (opacity 1) or faded out (0); `animate` fades over 180 ms.
    void setShown(bool shown, bool animate);
    double opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Look m_look;
    double m_opacity = 1;
    QVariantAnimation *m_fade = nullptr;
};

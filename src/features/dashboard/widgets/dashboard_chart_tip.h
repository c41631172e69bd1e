#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

// The tooltip card of the dashboard's charts: "Dan: …", two series rows with
// their dots and values, and the total. It lets every pointer event through
// to the chart beneath; the widget is larger than the card by its shadow.
class DashboardChartTip : public QWidget
{
    Q_OBJECT
public:
    struct Row
    {
        QColor dot;
        QString label;
        QString value;
    };
    struct Content
    {
        QString day;
        Row first, second;
        QString total;
    };
    struct Look
    {
        double width = 210;
        int shadowAlpha = 20;
        int totalAlpha = 230;
    };
    DashboardChartTip(Look look, QWidget *parent);

    void setContent(const Content &c);
    const Content &content() const { return m_content; }
    // Puts the card's top-left corner at `p` of the parent.
    void placeCard(QPointF p);
    // The card in the parent's coordinates.
    QRectF cardGeometry() const;
    double cardHeight() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int margin() const;
    Look m_look;
    Content m_content;
};

#pragma once
#include <QImage>
#include <QWidget>

// The page under every screen: a tinted wash, two coloured glows, a
// diagonal sheen, a vignette and a fine noise; the child fills it. Nothing
// here takes pointer input from the child.
class TesmorSoftBackground : public QWidget
{
    Q_OBJECT
public:
    explicit TesmorSoftBackground(QWidget *child = nullptr, QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    // The blue glow's radius in pixels for a window whose shorter side is S.
    static double glowRadius(double shorterSide, bool dark);
    // Paints all layers into `r`; `windowShorterSide` decides the glow size.
    static void paint(QPainter &p, const QRectF &r, bool dark, double windowShorterSide);
    // The grid points of the noise that get a square (same for every paint).
    static QList<QPointF> noisePoints(const QSizeF &size);

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    QWidget *m_child = nullptr;
    QImage m_cache;
    QString m_cacheKey;
};

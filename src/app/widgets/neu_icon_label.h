/*
 * Holds an icon's text, size, colour and emboss settings, which the widget reads whenever it
 * paints.
 */
#pragma once
#include <QColor>
#include <QWidget>

// A soft-embossed icon glyph, centred in its box.
class NeuIconLabel : public QWidget
{
    Q_OBJECT
public:
    NeuIconLabel(const QString &icon, double size, const QColor &color, QWidget *parent = nullptr);
    void setIcon(const QString &icon);
    void setColor(const QColor &c);
    void setDepth(double d);
    void setSurfaceIntensity(double si);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_icon;
    double m_size;
    // Left invalid, it means the theme's accent at paint time.
    QColor m_color;
    double m_depth = 2;
    double m_si = 0.25;
};

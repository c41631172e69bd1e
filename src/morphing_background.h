#pragma once
#include <QColor>
#include <QList>
#include <QWidget>

class QVariantAnimation;

// A full-size diagonal gradient whose two colours drift between two palettes
// and back, without end, under a faint dark glaze.
class MorphingBackground : public QWidget
{
    Q_OBJECT
public:
    MorphingBackground(QList<QColor> colorsA, QList<QColor> colorsB, int durationMs = 5000,
                       QWidget *parent = nullptr);
    ~MorphingBackground() override;

    // The gradient's start and end colours at curved time t (0..1).
    static std::pair<QColor, QColor> colorsAt(const QList<QColor> &a, const QList<QColor> &b, double t);
    // Ease-in-out-sine of the controller's value.
    static double curve(double v);
    // Paints the picture at curved time t.
    static void paint(QPainter &p, const QRectF &r, const QList<QColor> &a, const QList<QColor> &b, double t);

    double curvedValue() const { return m_t; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<QColor> m_a, m_b;
    QVariantAnimation *m_anim;
    double m_t = 0;
};

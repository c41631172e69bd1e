#pragma once
#include <QColor>
#include <QWidget>

class QVariantAnimation;

// An indeterminate soft-shadow progress bar: a segment in the accent colour
// that runs across the track once per cycle (3 s, ease-in-out, not reversing).
class NeuProgressIndeterminate : public QWidget
{
    Q_OBJECT
public:
    explicit NeuProgressIndeterminate(QWidget *parent = nullptr);

    void setBarHeight(double h);
    void setAccent(const QColor &c);
    void setDepth(double d);     // depth of the track; 0 lies flat
    void setCorner(double r);
    void setCycleMs(int ms);
    double phase() const { return m_phase; } // 0..1 within the cycle

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    double m_height = 10;
    QColor m_accent;
    double m_depth = 0;
    double m_corner = 10;
    double m_phase = 0;
    QVariantAnimation *m_anim;
};

#pragma once
#include "app/widgets/ds_color.h"

#include <QWidget>

class QVariantAnimation;

// A turning arc that says "loading": a square of `size`, the arc `stroke`
// wide in `color` (default: the theme's secondary colour). It turns only
// while shown.
class DsSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit DsSpinner(double size, double stroke = 3, ColorFn color = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    double m_size;
    double m_stroke;
    ColorFn m_color;
    double m_angle = 0;
    QVariantAnimation *m_anim;
};

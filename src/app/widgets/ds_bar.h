#pragma once
#include "app/widgets/ds_color.h"

#include <QWidget>

// A rounded bar of one colour (the accent mark of a card header).
class DsBar : public QWidget
{
    Q_OBJECT
public:
    DsBar(QSize size, ColorFn color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ColorFn m_color;
};

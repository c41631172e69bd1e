#pragma once
#include "app/widgets/ds_color.h"

#include <QWidget>

// A glyph of the icon font, centred in a square box.
class DsIcon : public QWidget
{
    Q_OBJECT
public:
    DsIcon(const QString &name, double size, ColorFn color, QWidget *parent = nullptr);
    void setIcon(const QString &name);
    QString icon() const { return m_name; }
    void setColor(ColorFn c);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    double m_size;
    ColorFn m_color;
};

#pragma once
#include "app/widgets/ds_color.h"

#include <QWidget>

// The small status capsule of the entry cards: icon and text on a faint tint
// of the colour in a slightly sunken, fully rounded capsule.
class NeuPill : public QWidget
{
    Q_OBJECT
public:
    NeuPill(const QString &text, const QString &icon, ColorFn color, QWidget *parent = nullptr);
    void set(const QString &text, const QString &icon, ColorFn color);
    QString text() const { return m_text; }
    QString icon() const { return m_icon; }
    QColor color() const { return m_color(this); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text, m_icon;
    ColorFn m_color;
};

#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

// A raised 42 × 42 tile tinted with a colour, holding one icon in that colour:
// the badge at the head of import and chart cards.
class IconTile : public QWidget
{
    Q_OBJECT
public:
    IconTile(const QString &icon, const QColor &color, QWidget *parent = nullptr);
    void setIcon(const QString &icon);
    void setColor(const QColor &c);

    QRectF faceRect() const;
    QColor fillColor() const;
    QColor iconColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    QString m_icon;
    QColor m_color;
};

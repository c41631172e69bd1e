#pragma once
#include "app/widgets/ds_color.h"

#include <QFont>
#include <QWidget>

// One or more lines of text in the "Kanit" family, cut with an ellipsis.
class DsText : public QWidget
{
    Q_OBJECT
public:
    DsText(const QString &text, double size, int weight, ColorFn color, QWidget *parent = nullptr);
    void setText(const QString &t);
    QString text() const { return m_text; }
    void setColor(ColorFn c);
    void setAlignment(Qt::Alignment a);
    void setMaxLines(int n);
    void setLetterSpacing(double px);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont font() const;
    QString m_text;
    double m_size;
    int m_weight;
    double m_spacing = 0;
    ColorFn m_color;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
    int m_maxLines = 1;
};

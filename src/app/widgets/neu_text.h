#pragma once
#include "app/theme/tesmor_material_theme.h"

#include <QWidget>

// Soft-embossed text: a light edge to the top left, a dark one to the bottom
// right, in the theme's emboss colours. Without an explicit colour the text
// takes TesmorTokens::text.
class NeuText : public QWidget
{
    Q_OBJECT
public:
    explicit NeuText(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &t);
    QString text() const { return m_text; }
    void setTextStyle(const TesmorTextStyle &s); // an invalid colour means TesmorTokens::text
    void setDepth(double d);
    void setSurfaceIntensity(double si);
    void setAlignment(Qt::Alignment a);
    void setMaxLines(int n); // 0 = unlimited; lines beyond are cut with an ellipsis
    // Without an explicit colour: TesmorTokens::text with this alpha
    // (read at paint time, so a theme switch recolours the text).
    void setTextAlpha(int alpha);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString elided(int width) const;

    QString m_text;
    TesmorTextStyle m_style;
    double m_depth = 2;
    double m_si = 0.25;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
    int m_maxLines = 1;
    int m_textAlpha = 255;
};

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
    QColor m_color;
    double m_depth = 2;
    double m_si = 0.25;
};

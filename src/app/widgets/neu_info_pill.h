#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

// One label/value pair of an info pill; the value is already formatted.
struct InfoRow
{
    QString label;
    QString value;
    bool emphasis = false; // value in the accent colour; a single chip's default icon
};

// Label/value chips that size themselves to their texts: one row gives one
// wide chip with an icon, several rows equal chips that wrap onto lines.
class NeuInfoPill : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        QList<InfoRow> rows;
        std::optional<QColor> accent;           // default: the scheme's secondary colour
        std::optional<QColor> lightShadowColor; // default: the accent
        int lightShadowAlpha = 140;             // clamped to 0..255
        QString icon;                           // single chip; empty: by emphasis
        std::optional<double> valueFontSize;    // single chip; default 14.8
    };
    explicit NeuInfoPill(Params p, QWidget *parent = nullptr);
    const Params &params() const { return m_p; }

    // Width of the text on one line in the default "Kanit" face at `px`.
    static double _textWidth(const QString &text, double px);
    // The face width of the chips: one row (190..380) or several (220..520),
    // `k` being the text scale factor.
    static double chipWidth(const QList<InfoRow> &rows, std::optional<double> valueFontSize, double k = 1.0);
    // The chips' faces, in row order, in this widget's coordinates.
    QList<QRectF> chipFaces() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place(int width);
    Params m_p;
    QList<QWidget *> m_chips;
};

#pragma once
#include <QMargins>
#include <QString>
#include <QWidget>

class QVariantAnimation;

// Tint and shimmer alphas of the skeleton at animation value v (0..1),
// after the ease-in-out curve: A = 10 + 8·t, S = 16 + 12·t, rounded.
struct TesmorSkeletonShades
{
    int tint;
    int shimmer;
    static TesmorSkeletonShades at(double v);
};

// An animated placeholder card whose bars and badge breathe between two shades.
class TesmorSkeletonCard : public QWidget
{
    Q_OBJECT
public:
    explicit TesmorSkeletonCard(double height = 260, QMargins padding = QMargins(14, 14, 14, 14), double corner = 16,
                                double titleBarWidth = 190, double titleBarHeight = 14,
                                QString icon = QStringLiteral("auto_graph"), QWidget *parent = nullptr);
    ~TesmorSkeletonCard() override;

    double innerPanelHeight() const; // height - 82, never below 0
    // Scale of the two bottom bars so that they fit the inner panel.
    double barScale() const;
    TesmorSkeletonShades shades() const;
    QVariantAnimation *animation() const { return m_c; }
    QSize sizeHint() const override;
    static int shadowMargin();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_height;
    QMargins m_padding;
    double m_corner;
    double m_titleBarWidth, m_titleBarHeight;
    QString m_icon;
    QVariantAnimation *m_c;
};

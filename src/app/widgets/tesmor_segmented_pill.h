#pragma once
#include <QColor>
#include <array>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class QVariantAnimation;

struct TesmorSegment
{
    QVariant value;
    QString label;
    QString icon; // empty: none
};

struct TesmorSegmentedPillParams
{
    QList<TesmorSegment> segments;
    QVariant value; // the selected value
    std::function<void(const QVariant &)> onChanged;
    QColor accent;
    double corner = 14;
    bool expand = false;
};

// A 40 px bar of segments, one of them selected (sunk). A click on another
// segment reports its value; the caller answers with new params.
class TesmorSegmentedPill : public QWidget
{
    Q_OBJECT
public:
    explicit TesmorSegmentedPill(const TesmorSegmentedPillParams &p, QWidget *parent = nullptr);
    void setParams(const TesmorSegmentedPillParams &p);
    const TesmorSegmentedPillParams &params() const { return m_p; }

    // Widths of the segments: their natural widths, or with `expand` an equal
    // share of `total` less the 1 px dividers between them.
    static QList<double> segmentWidths(const QList<double> &natural, bool expand, double total);
    // Corner radii (top-left, top-right, bottom-right, bottom-left) of segment i of n.
    static std::array<double, 4> segmentCorners(int i, int n, double corner);
    // Depth of a segment by state.
    static double segmentDepth(bool selected, bool hovered, bool pressed);

    int hoverIndex() const { return m_hover; }
    int pressedIndex() const { return m_pressed; }
    QRectF faceRect() const;
    QRectF segmentRect(int i) const;
    double naturalWidth(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    int indexAt(const QPointF &p) const;
    void setHover(int i);
    void setPressed(int i);
    void animateDepths();
    double margin() const;

    TesmorSegmentedPillParams m_p;
    int m_hover = -1;
    int m_pressed = -1;
    QList<double> m_fromDepth, m_depth;
    QVariantAnimation *m_anim;
};

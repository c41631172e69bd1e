#pragma once
#include "app/widgets/pressable_parts.h"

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
// segment, or Space or Enter on it, reports its value; the caller answers
// with new params. Each segment is a stop of the keyboard's (PressableParts).
class TesmorSegmentedPill : public PressableParts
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

    int hoverIndex() const { return hoveredPart(); }
    int pressedIndex() const { return pressedPart(); }
    QRectF faceRect() const;
    QRectF segmentRect(int i) const;
    double naturalWidth(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    int partCount() const override { return int(m_p.segments.size()); }
    QRectF partRect(int i) const override { return segmentRect(i); }
    bool partActive(int) const override { return bool(m_p.onChanged); }
    void partPressed(int i) override;
    int preferredPart() const override;
    void onPartsViewState() override { animateDepths(); }

private:
    void animateDepths();
    double margin() const;

    TesmorSegmentedPillParams m_p;
    QList<double> m_fromDepth, m_depth;
    QVariantAnimation *m_anim;
};

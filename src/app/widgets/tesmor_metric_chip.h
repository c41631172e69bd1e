#pragma once
#include "app/widgets/neu_tap_surface.h"

#include <QColor>
#include <QString>
#include <functional>

enum class TesmorMetricChipStyle { subtle, solid };
QString toString(TesmorMetricChipStyle s); // "TesmorMetricChipStyle.subtle", ...

struct TesmorMetricChipParams
{
    QString label;
    QString icon; // empty: none
    bool selected = false;
    std::function<void()> onTap; // none: the chip is inactive
    QColor color;
    double radius = 12;
    TesmorMetricChipStyle style = TesmorMetricChipStyle::subtle;
    bool showIndicator = true;
    bool hoverable = true;
    bool liftOnHover = true;
};

// A small selectable chip: filter, tab, series toggle or legend entry. The
// selection comes from the caller, who answers a tap by setting new params.
class TesmorMetricChip : public NeuTapSurface
{
    Q_OBJECT
public:
    explicit TesmorMetricChip(const TesmorMetricChipParams &p, QWidget *parent = nullptr);
    void setParams(const TesmorMetricChipParams &p);
    const TesmorMetricChipParams &params() const { return m_p; }

    // The depth the chip's current flags call for.
    double targetDepth() const;
    QColor fillColor() const;

    // Depth by state, as a pure rule.
    static double depthFor(bool enabled, bool selected, bool pressed, bool hoverLift);

private:
    TesmorMetricChipParams m_p;
    QWidget *m_content;
};

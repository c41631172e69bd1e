#pragma once
#include "app/theme/neu_style.h"
#include "app/widgets/tesmor_pressable.h"

#include <optional>

// A square tile showing one icon: raised on a soft-shadow surface, or flat on
// a tinted fill. Tappable when given onTap. A raised tile's widget is larger
// than `size` by its shadow extent on every side; a tinted one is exactly
// `size` square.
class NeuIconBox : public TesmorPressable
{
    Q_OBJECT
public:
    struct Params
    {
        QString icon;
        double size = 40;
        double iconSize = 20;
        double corner = 12;
        bool tinted = false;
        NeuShape shape = NeuShape::flat;
        std::optional<QColor> tintColor;   // default: the scheme's secondary colour
        std::optional<QColor> iconColor;   // default: TesmorTokens::accent
        std::optional<QColor> borderColor; // default: TesmorTokens::stroke
        double borderWidth = 1;
        std::function<void()> onTap;
        QString tooltip;
    };

    explicit NeuIconBox(Params p, QWidget *parent = nullptr);
    const Params &params() const { return m_p; }
    int shadowExtent() const;
    QRectF tileRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_p;
};

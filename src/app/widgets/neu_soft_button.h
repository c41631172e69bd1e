#pragma once
#include "app/theme/neu_style.h"
#include "app/widgets/tesmor_pressable.h"

#include <QMargins>
#include <optional>

// A small soft-shadow push button with an icon and/or a label: the close
// buttons, "Odustani", the help button, the back button. Colours left unset
// follow the theme at paint time.
class NeuSoftButton : public TesmorPressable
{
    Q_OBJECT
public:
    struct Params
    {
        QString label;
        QString icon;
        double iconSize = 18;
        std::optional<QColor> fg; // icon and label; default on-surface with fgAlpha
        int fgAlphaDark = 200, fgAlphaLight = 200;
        double labelSize = 14;
        int labelWeight = 600;
        double letterSpacing = 0;
        QMargins padding{12, 10, 12, 10};
        double corner = 12;
        double depth = 0;
        bool strokeBorder = false;      // border TesmorTokens::stroke
        std::optional<NeuBorder> border; // explicit border (wins over strokeBorder)
        std::optional<QColor> fill;      // default: the soft-shadow base colour
        double intensity = -1;           // <0: the theme's
        double surfaceIntensity = 0.25;
        std::optional<QColor> shadowLight, shadowDark;
        double gap = 8;
        QString tooltip;
        std::function<void()> onPressed;
    };
    explicit NeuSoftButton(Params p, QWidget *parent = nullptr);
    const Params &params() const { return m_p; }
    // A new caption (a busy text), the size following it.
    void setLabel(const QString &label);
    QRectF faceRect() const;
    int shadowExtent() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The label as drawn: cut with "…" where the button was given less width
    // than it asked for (a long address in a narrow row), whole otherwise.
    QString shownLabel() const;
    // Where the icon and the shown label are drawn; inside faceRect().
    QRectF contentRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // The tooltip: the whole label first while it is cut.
    void updateTooltip();
    Params m_p;
    bool m_labelCut = false;
};

#pragma once
#include "app/widgets/tesmor_pressable.h"

#include <optional>

class NeuProgressIndeterminate;
class QVariantAnimation;

// The large (52 high) soft-shadow push button for the main action of a
// dialog or form. Disabled without onPressed; `loading` only swaps the
// content for an indeterminate bar (a loading button with an action still
// fires it).
class NeuPrimaryButton : public TesmorPressable
{
    Q_OBJECT
public:
    struct Params
    {
        QString label;
        std::function<void()> onPressed;
        bool loading = false;
        QString icon; // empty: none
        bool highlight = false;
        std::optional<QColor> accent; // default: the scheme's secondary colour
    };
    static constexpr double height = 52;

    explicit NeuPrimaryButton(Params p, QWidget *parent = nullptr);
    const Params &params() const { return m_p; }

    QColor accentColor() const;
    QColor captionColor() const;
    QColor fillColor() const;
    QColor borderColor() const;
    double restingDepth() const; // depth when not hovered or pressed
    double currentDepth() const { return m_depth; }
    int shadowExtent() const;
    QRectF faceRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void onViewState() override;
    void resizeEvent(QResizeEvent *) override;

private:
    double targetDepth() const;
    Params m_p;
    double m_depth = 0;
    QVariantAnimation *m_anim;
    NeuProgressIndeterminate *m_bar = nullptr;
};

#pragma once
#include "app/widgets/tesmor_pressable.h"

class QVariantAnimation;

enum class TesmorButtonVariant { solid, tonal, glass };
QString toString(TesmorButtonVariant v); // "TesmorButtonVariant.solid", ...

// The small (34 high) glassy action button: three looks, hover glow, press
// scale and a busy spinner.
class TesmorPrimaryButton : public TesmorPressable
{
    Q_OBJECT
public:
    struct Params
    {
        QString label;
        std::function<void()> onPressed;
        QString icon;
        bool loading = false;
        QColor color = QColor(0xE5, 0x4F, 0x12);
        TesmorButtonVariant variant = TesmorButtonVariant::solid;
        QString tooltip;
    };
    static constexpr int height = 34;

    explicit TesmorPrimaryButton(Params p, QWidget *parent = nullptr);
    const Params &params() const { return m_p; }

    // True when onPressed is given and loading is false.
    bool _enabled() const { return isActive(); }
    // Readable caption colour on a solid fill of `c`.
    static QColor _fgFor(const QColor &c);
    static double relativeLuminance(const QColor &c);

    struct Look
    {
        QColor top, bottom, border;
        double borderWidth;
        QColor caption, icon;
    };
    // The gradient, border and text colours for a state (h = hovered), on a
    // dark or a light page.
    static Look look(TesmorButtonVariant v, bool enabled, const QColor &c, bool hovered, bool dark = true);
    double scale() const { return m_scale; }
    QRectF faceRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool blocked() const override { return m_p.loading; }
    void onViewState() override;
    void paintEvent(QPaintEvent *) override;

private:
    Params m_p;
    double m_scale = 1.0;
    QVariantAnimation *m_scaleAnim;
    QTimer *m_spin = nullptr;
};

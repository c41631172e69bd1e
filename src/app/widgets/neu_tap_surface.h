#pragma once
#include "app/widgets/neu_surface.h"

#include <functional>

// A soft-shadow surface that reacts to the pointer: it tracks hover and
// press, calls its tap action on a release over its face, and restyles itself
// (animated) from its state function whenever one of those flags changes.
// Without a tap action it is inactive: it ignores the pointer, shows the arrow
// cursor and, unless told otherwise, is drawn at opacity 0.55.
class NeuTapSurface : public NeuSurface
{
    Q_OBJECT
public:
    using StateStyle = std::function<NeuStyle(const NeuTapSurface *)>;

    explicit NeuTapSurface(QWidget *parent = nullptr);

    void setStateStyle(StateStyle f);
    void restyle(); // recomputes the style from the current flags

    void setOnTap(std::function<void()> f);
    bool active() const { return bool(m_onTap); }
    bool hovered() const { return m_hovered; }
    bool pressed() const { return m_pressed; }

    // Whether hovering is tracked at all (chips may turn it off).
    void setHoverable(bool on);
    // Whether an inactive surface fades to 0.55 (the default) or stays opaque.
    void setDimWhenInactive(bool on);
    double opacity() const;

    // Tests drive the state machine without a real pointer.
    void simulateEnter() { setHovered(true); }
    void simulateLeave() { setHovered(false); setPressed(false); }

signals:
    void stateChanged();

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void setHovered(bool on);
    void setPressed(bool on);
    void applyActive();

    StateStyle m_fn;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_hoverable = true;
    bool m_dim = true;
};

// Applies the inactive look shared by every control: opacity 0.55 when
// `active` is false, 1 otherwise (animated over `ms` when > 0).
void tesmorSetInactiveOpacity(QWidget *w, bool active, int ms = 0);
// The opacity last set by tesmorSetInactiveOpacity (1 when never set).
double tesmorOpacity(const QWidget *w);

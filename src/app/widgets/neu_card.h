#pragma once
#include <QMargins>
#include <QWidget>
#include <optional>

class NeuSurface;

// The standard raised card around a block of content, with an optional
// coloured glow under it. The widget reserves room for the shadow and the
// glow around the face.
class NeuCard : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        QMargins padding{16, 16, 16, 16};
        std::optional<QColor> glowColor;
        double glowStrength = 0;
        double corner = 16;
    };
    NeuCard(QWidget *child, Params p, QWidget *parent = nullptr);
    explicit NeuCard(QWidget *child, QWidget *parent = nullptr) : NeuCard(child, Params(), parent) {}

    NeuSurface *surface() const { return m_surface; }
    // The glow's shadow: alpha 50 x s and blur 22 x s with s clamped to 0..1.2;
    // nullopt when there is no glow.
    struct Glow
    {
        QColor color;
        double blur;
    };
    std::optional<Glow> glow() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    Params m_p;
    NeuSurface *m_surface;
};

// A raised row card with an error-coloured border and fill (an item being
// removed).
class NeuRowCard : public QWidget
{
    Q_OBJECT
public:
    explicit NeuRowCard(QWidget *child, QWidget *parent = nullptr);
    NeuSurface *surface() const { return m_surface; }

private:
    NeuSurface *m_surface;
};

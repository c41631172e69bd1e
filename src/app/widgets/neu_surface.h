#pragma once
#include "app/theme/neu_style.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

class QPainter;
class QPainterPath;
class QVariantAnimation;
class QVBoxLayout;

// The soft-shadow painter. Shadows are blurred once per (size, corners,
// depth, intensity, colours, pixel ratio) and kept in QPixmapCache, so a
// screen full of equal cards blits one pixmap per card.
namespace NeuPaint {
// Space around the face that a surface of this depth needs for its shadows.
int shadowExtent(double depth);
QPainterPath shapePath(const QRectF &r, const NeuCorners &c);
// Draws the outer shadows (depth > 0), the face, inner shadows (depth < 0)
// and the border of a surface whose face is `face`. `dark` picks the theme's
// shadow colours unless the style replaces them.
void surface(QPainter &p, const QRectF &face, const NeuStyle &s, bool dark);
// The same surface where only `shown` is seen: only the part of the face
// around it is drawn (uncached, its shadows cached by the part's size on a
// grid), so the work and memory follow what is shown, not the face.
void surfacePart(QPainter &p, const QRectF &face, const QRect &shown, const NeuStyle &s, bool dark);
// Text/icon with a soft emboss: a light edge to the top left and a dark one
// to the bottom right, scaled by depth and surface intensity.
void embossedText(QPainter &p, const QRectF &r, int flags, const QString &text, const QFont &font,
                  const QColor &color, double depth, double surfaceIntensity, bool dark);
void embossedIcon(QPainter &p, const QRectF &r, const QString &icon, double size, const QColor &color,
                  double depth, double surfaceIntensity, bool dark);
// A blurred drop shadow of a rounded shape (CSS-like: offset, blur radius,
// spread), cached like the surface shadows.
void boxShadow(QPainter &p, const QRectF &face, const NeuCorners &c, const QColor &color, QPointF offset,
               double blur, double spread = 0);
// Space a boxShadow with this blur and spread needs beyond its shape.
int boxShadowExtent(double blur, double spread = 0);
// Box blur (three passes approximate a Gaussian of sigma ~ radius) of an
// Alpha8 or ARGB32_Premultiplied image, in place.
void blur(QImage &img, int radius);
} // namespace NeuPaint

// A soft-shadow container: paints the surface and holds one child inside
// the inner padding. Style changes animate over 100 ms, linearly. The widget
// is larger than the face by the shadow extent on every side.
class NeuSurface : public QWidget
{
    Q_OBJECT
public:
    explicit NeuSurface(const NeuStyle &style = {}, QWidget *parent = nullptr);

    const NeuStyle &neuStyle() const { return m_to; }
    // The style being drawn right now (between two styles while animating).
    const NeuStyle &currentStyle() const { return m_current; }
    void setNeuStyle(const NeuStyle &style, bool animate = true);
    // Derives the style from the theme: called now and again whenever the
    // palette (light/dark) or the theme controller changes.
    using StyleFunction = std::function<NeuStyle(const QWidget *)>;
    void setStyleFunction(StyleFunction f);

    QMargins padding() const { return m_padding; }
    void setPadding(const QMargins &m);

    // Reserved space for the shadow on each side; -1 (default) derives it
    // from the style's depth. Controls whose depth changes on hover fix it so
    // that the layout does not move.
    void setShadowExtent(int px);
    int shadowExtent() const;

    // The child is reparented into the surface and fills the padded area.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    QRectF faceRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    void updateMargins();

    NeuStyle m_from, m_to, m_current;
    QMargins m_padding;
    int m_extent = -1;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_child;
    QVariantAnimation *m_anim = nullptr;
    StyleFunction m_styleFn;
};

/*
 * Assembles cards, insets and icon tiles, which all pass through dsSurface() with a style function
 * of their own. The style functions here receive the widget as an argument and capture only plain
 * values or colour functions, so none of them holds a widget pointer that could outlive its
 * widget.
 */
#include "app/widgets/ds_surfaces.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_surface.h"

#include <QHBoxLayout>

using tesmor::withAlpha;

QColor neuBase(const QWidget *w) { return TesmorNeuTheme::of(w).baseColor; }

NeuStyle dsStyle(const QWidget *w, double depth, double intensity, double surfaceIntensity, double corner,
                 const QColor &fill, const QColor &border, double borderWidth)
{
    Q_UNUSED(w);
    NeuStyle s;
    s.depth = depth;
    s.intensity = intensity;
    s.surfaceIntensity = surfaceIntensity;
    s.setCorner(corner);
    s.color = fill;
    // A fully transparent border gets width 0, though the border itself stays switched on.
    s.border = {true, border, border.alpha() > 0 ? borderWidth : 0.0};
    s.shape = NeuShape::flat;
    return s;
}

NeuSurface *dsSurface(QWidget *child, const QMargins &padding, std::function<NeuStyle(const QWidget *)> style,
                      QWidget *parent)
{
    // The first style is worked out for the parent, as the surface does not exist yet. The parent
    // may be null, so a style function must cope with a null widget. This call has to come before
    // the move below, which gives the function away.
    auto *s = new NeuSurface(style(parent), parent);
    s->setStyleFunction(std::move(style));
    s->setPadding(padding);
    if (child)
        s->setChild(child);
    return s;
}

NeuSurface *dsIconTile(const QString &icon, double box, double iconSize, ColorFn iconColor,
                       std::function<NeuStyle(const QWidget *)> style, QWidget *parent)
{
    auto *holder = new QWidget;
    auto *lay = new QHBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new DsIcon(icon, iconSize, std::move(iconColor)), 0, Qt::AlignCenter);
    // The holder sets the tile's size, not the icon: a 16-pixel icon in a box of 30 has 7 pixels
    // free on each side.
    holder->setFixedSize(int(box), int(box));
    auto *s = dsSurface(holder, {}, std::move(style), parent);
    s->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return s;
}
NeuSurface *dsCard(QWidget *body, QWidget *parent, int padding)
{
    return dsSurface(body, QMargins(padding, padding, padding, padding),
                     [](const QWidget *w) { return TesmorNeuPlus::style(w, NeuState::raised, 18); }, parent);
}

NeuSurface *dsInset(QWidget *body, const QMargins &padding, double corner, QWidget *parent)
{
    return dsSurface(body, padding, [corner](const QWidget *w) { return TesmorNeuPlus::style(w, NeuState::inset, corner); },
                     parent);
}

QWidget *dsCardHeader(const QString &icon, const QString &title, ColorFn color, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    // The colour function is copied into the style function because that one is kept after this
    // call returns; the icon gets its own copy, so glyph and outline match.
    lay->addWidget(dsIconTile(icon, 30, 16, color, [color](const QWidget *w) {
        const bool dark = TesmorTokens::isDark(w);
        return dsStyle(w, 2.6, 0.85, 0.18, 10, neuBase(w), withAlpha(color(w), dark ? 150 : 130));
    }));
    auto *t = new DsText(title, 16, 600, onSurface(235, 225));
    t->setObjectName(QStringLiteral("CardTitle"));
    t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The stretch gives the title the spare width, so a widget added after it sits at the right
    // end.
    lay->addWidget(t, 1);
    return row;
}

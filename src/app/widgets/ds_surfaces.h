#pragma once
// Soft-shadow surfaces whose style is recomputed from the theme whenever it
// changes: cards, insets and icon tiles.
#include "app/theme/neu_style.h"
#include "app/widgets/ds_color.h"

#include <QColor>
#include <QMargins>
#include <functional>

class NeuSurface;
class QWidget;

// A soft-shadow surface around `child` whose style is recomputed from the
// theme whenever it changes.
NeuSurface *dsSurface(QWidget *child, const QMargins &padding, std::function<NeuStyle(const QWidget *)> style,
                      QWidget *parent = nullptr);
// The soft-shadow base colour of the active theme.
QColor neuBase(const QWidget *w);
// A custom style from the theme's base: depth, intensity, surface intensity,
// corner, fill and a 1-pixel (or `borderWidth`) border.
NeuStyle dsStyle(const QWidget *w, double depth, double intensity, double surfaceIntensity, double corner,
                 const QColor &fill, const QColor &border, double borderWidth = 1.0);

// A square soft-shadow box holding an icon (the icon tiles of card headers).
NeuSurface *dsIconTile(const QString &icon, double box, double iconSize, ColorFn iconColor,
                       std::function<NeuStyle(const QWidget *)> style, QWidget *parent = nullptr);
// A raised card around `body` (the entry and report cards).
NeuSurface *dsCard(QWidget *body, QWidget *parent = nullptr, int padding = 16);
// A card header: a small raised box outlined in `color` with the icon in it,
// then the title on one line. Extra widgets (a pill) can be added to the
// returned row's layout.
QWidget *dsCardHeader(const QString &icon, const QString &title, ColorFn color, QWidget *parent = nullptr);
// A sunk rounded strip around `body`.
NeuSurface *dsInset(QWidget *body, const QMargins &padding, double corner = 14, QWidget *parent = nullptr);

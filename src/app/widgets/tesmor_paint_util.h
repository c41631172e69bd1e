#pragma once
#include "app/theme/neu_style.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// Small shared helpers of the controls in this folder: theme roles by
// brightness, the soft-shadow defaults the controls start from, and text
// painting with the ellipsis rules the controls need.
namespace tesmor::ui {

inline bool dark(const QWidget *w) { return TesmorTokens::isDark(w); }
// The dark or the light value, as the active scheme is.
template <typename T> T dl(const QWidget *w, T darkValue, T lightValue) { return dark(w) ? darkValue : lightValue; }

const TesmorColorScheme &scheme(const QWidget *w);
QColor onSurface(const QWidget *w, int alpha);
QColor onSurface(const QWidget *w, int alphaDark, int alphaLight);
QColor secondary(const QWidget *w);
QColor baseColor(const QWidget *w);      // the soft-shadow theme's base colour
double themeIntensity(const QWidget *w); // clamped to 0..1
double themeDepth(const QWidget *w);     // the soft-shadow theme's depth (already clamped)

// A flat, top-left-lit style with an enabled border, as most surfaces here start.
NeuStyle surfaceStyle(const QColor &fill, double depth, double intensity, double surfaceIntensity,
                      double corner, const QColor &borderColor = QColor(0, 0, 0, 0), double borderWidth = 0);

QFont typeface(double px, int weight, double letterSpacing = 0);

// One line, cut with an ellipsis to the rectangle's width.
void drawElided(QPainter &p, const QRectF &r, const QString &text, const QFont &f, const QColor &c,
                Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// Wraps at word boundaries into at most `maxLines` lines; the last one is
// cut with an ellipsis when text remains. Returns the height used.
double drawWrapped(QPainter &p, const QRectF &r, const QString &text, const QFont &f, const QColor &c, int maxLines,
                   double lineHeight = 0, Qt::Alignment align = Qt::AlignLeft);
// The height drawWrapped would take at this width.
double wrappedHeight(const QString &text, const QFont &f, double width, int maxLines, double lineHeight = 0);
// Height of one line of this font at a line-height multiple (0: the font's own).
double lineHeightPx(const QFont &f, double lineHeight);
double textWidth(const QString &text, const QFont &f);

void drawIcon(QPainter &p, const QRectF &r, const QString &icon, double px, const QColor &c);

} // namespace tesmor::ui

#pragma once
// Colours that the painted pieces read when they paint, so a switch between
// the light and the dark theme shows at once without rebuilding them.
#include <QColor>
#include <functional>

class QWidget;

using ColorFn = std::function<QColor(const QWidget *)>;

// The on-surface text colour at a dark / light alpha.
ColorFn onSurface(int aDark, int aLight);
// A fixed colour at a dark / light alpha.
ColorFn fixedColor(QColor c, int aDark = 255, int aLight = 255);
// The on-surface text colour at one alpha in both themes.
ColorFn textAlpha(int alpha);
// The theme's text and muted text colours.
ColorFn plainText();
ColorFn mutedTextColor();
// The theme's accent.
ColorFn accentColor();
// The colour scheme's error colour.
ColorFn errorColor();

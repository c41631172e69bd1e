#pragma once
#include "app/theme/color_math.h"

#include <QColor>

class QWidget;

// The named colours of the soft-shadow look. Stateless: every token asks
// whether the active colour scheme is dark and answers the dark or the light
// value. The view context may be nullptr (the application palette decides).
class TesmorTokens
{
public:
    static bool isDark(const QWidget *w);

    static QColor bg(const QWidget *w);
    static QColor surface(const QWidget *w);
    static QColor surface2(const QWidget *w);
    static QColor text(const QWidget *w);
    static QColor textMuted(const QWidget *w);
    static QColor stroke(const QWidget *w);
    static QColor neutralBorder(const QWidget *w, int aDark = 18, int aLight = 12);
    static QColor pillBorder(const QWidget *w);
    static QColor pillAccentBorder(const QWidget *w, const QColor &c);
    static QColor tint(const QWidget *w, const QColor &c, int aDark = 16, int aLight = 12);
    static QColor accent(const QWidget *w);
    static QColor iconDanger(const QWidget *w);
    static QColor iconPrimary(const QWidget *w);
    static QColor brandBlueUi(const QWidget *w);
    static QColor brandBlueUiStrong(const QWidget *w);
    static QColor iconBrandBlue(const QWidget *w);
    static QColor iconBrandBlueStrong(const QWidget *w);
    static QColor brandOrangeTint(const QWidget *w);
    static QColor iconBrandOrange(const QWidget *w);
    static QColor iconBrandOrangeStrong(const QWidget *w);
    static QColor iconBrandOrangeMuted(const QWidget *w);
    static QColor base(const QWidget *w);
    static QColor shift1(const QWidget *w);
    static QColor shift2(const QWidget *w);
    static QColor profit(const QWidget *w);
    static QColor vat(const QWidget *w);
    static QColor cost(const QWidget *w);

    // Brand and status colours, the same in both themes.
    static constexpr quint32 brandOrange = 0xFFE54F12;
    static constexpr quint32 brandBlue = 0xFF083E95;
    static constexpr quint32 successGreen = 0xFF2BD36B;
    static constexpr quint32 warningAmber = 0xFFFFB020;
    static constexpr quint32 infoBlue = 0xFF49C7FF;
    static constexpr quint32 deleteRed = 0xFFFF5252;
};

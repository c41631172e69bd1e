#pragma once
#include "app/widgets/ds_color.h"
#include "app/widgets/neu_tap_surface.h"

#include <QString>

class QLineEdit;

// A square soft-shadow push button with one icon and a tooltip, for toolbars.
class NeuIconAction : public NeuTapSurface
{
    Q_OBJECT
public:
    NeuIconAction(const QString &icon, const QString &tooltip, std::function<void()> onPressed, double size = 40,
                  QWidget *parent = nullptr);
    void setIcon(const QString &icon);
    QString icon() const { return m_icon; }
    // The icon's colour, read at each paint; the theme's secondary colour
    // unless set (a destructive action takes the error colour).
    void setIconColor(ColorFn color);
    QColor iconColor() const;
    double targetDepth() const;
    // Shown only while `edit` holds text (a field's "clear" action), keeping
    // its place when hidden so the text does not move.
    void showOnlyWithText(QLineEdit *edit);

private:
    QString m_icon;
    double m_size;
    ColorFn m_iconColor;
};

#pragma once
#include "app/widgets/neu_tap_surface.h"

#include <QString>

// A square soft-shadow push button with one icon and a tooltip, for toolbars.
class NeuIconAction : public NeuTapSurface
{
    Q_OBJECT
public:
    NeuIconAction(const QString &icon, const QString &tooltip, std::function<void()> onPressed, double size = 40,
                  QWidget *parent = nullptr);
    void setIcon(const QString &icon);
    QString icon() const { return m_icon; }
    double targetDepth() const;

private:
    QString m_icon;
    double m_size;
};

#pragma once
#include "app/theme/neu_style.h"
#include "app/theme/tesmor_material_theme.h"

#include <QMargins>
#include <QWidget>
#include <optional>

class TesmorNeuAppBar;
class NeuSurface;

// The screen scaffold: a transparent page with the app bar on top and the
// body below it, or behind it when `extendBodyBehindAppBar`.
class TesmorScreenShell : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        TesmorNeuAppBar *appBar = nullptr;
        QWidget *body = nullptr;
        std::optional<QMargins> padding;
        bool extendBodyBehindAppBar = false;
        bool safeArea = true; // a desktop window has no unsafe insets
    };
    explicit TesmorScreenShell(Params p, QWidget *parent = nullptr);
    TesmorNeuAppBar *appBar() const { return m_p.appBar; }
    QWidget *body() const { return m_p.body; }
    QRect bodyArea() const { return m_bodyHost->geometry(); }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    Params m_p;
    QWidget *m_bodyHost;
    QWidget *m_shadow;
};

// A small soft panel used as a bar inside screens.
class TesmorTopBar : public QWidget
{
    Q_OBJECT
public:
    TesmorTopBar(QWidget *child, std::optional<QMargins> margin = std::nullopt,
                 std::optional<QMargins> padding = std::nullopt, double corner = 14, QWidget *parent = nullptr);
    NeuSurface *surface() const { return m_surface; }

private:
    NeuSurface *m_surface;
};

// The icon-and-title header of a card: a soft box with the icon, a gap and
// the title on one line with an ellipsis.
class TesmorCardHeader : public QWidget
{
    Q_OBJECT
public:
    struct Params
    {
        QString icon;
        QString title;
        std::optional<NeuStyle> boxStyle; // default: raised, corner 10
        std::optional<QColor> iconColor;  // default: TesmorTokens::accent
        std::optional<TesmorTextStyle> titleStyle;
        double boxSize = 30;
        double iconSize = 16;
        double gap = 10;
    };
    explicit TesmorCardHeader(Params p, QWidget *parent = nullptr);
    QRectF boxFace() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    NeuStyle boxStyle() const;
    TesmorTextStyle titleStyle() const;
    Params m_p;
};

#pragma once
// Small painted pieces the daily-sales cards share. They read their colours
// when they paint, so a switch between the light and the dark theme shows at
// once without rebuilding the cards.
#include "app/theme/neu_style.h"

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>


class NeuSurface;

using ColorFn = std::function<QColor(const QWidget *)>;

// The on-surface text colour at a dark / light alpha.
ColorFn onSurface(int aDark, int aLight);
// A fixed colour at a dark / light alpha.
ColorFn fixedColor(QColor c, int aDark = 255, int aLight = 255);

// One or more lines of text in the "Kanit" family, cut with an ellipsis.
class DsText : public QWidget
{
    Q_OBJECT
public:
    DsText(const QString &text, double size, int weight, ColorFn color, QWidget *parent = nullptr);
    void setText(const QString &t);
    QString text() const { return m_text; }
    void setColor(ColorFn c);
    void setAlignment(Qt::Alignment a);
    void setMaxLines(int n);
    void setLetterSpacing(double px);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont font() const;
    QString m_text;
    double m_size;
    int m_weight;
    double m_spacing = 0;
    ColorFn m_color;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
    int m_maxLines = 1;
};

// A glyph of the icon font, centred in a square box.
class DsIcon : public QWidget
{
    Q_OBJECT
public:
    DsIcon(const QString &name, double size, ColorFn color, QWidget *parent = nullptr);
    void setIcon(const QString &name);
    QString icon() const { return m_name; }
    void setColor(ColorFn c);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    double m_size;
    ColorFn m_color;
};

// A rounded bar of one colour (the accent mark of a card header).
class DsBar : public QWidget
{
    Q_OBJECT
public:
    DsBar(QSize size, ColorFn color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ColorFn m_color;
};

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

// The small status capsule of the entry cards: icon and text on a faint tint
// of the colour in a slightly sunken, fully rounded capsule.
class NeuPill : public QWidget
{
    Q_OBJECT
public:
    NeuPill(const QString &text, const QString &icon, ColorFn color, QWidget *parent = nullptr);
    void set(const QString &text, const QString &icon, ColorFn color);
    QString text() const { return m_text; }
    QString icon() const { return m_icon; }
    QColor color() const { return m_color(this); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text, m_icon;
    ColorFn m_color;
};

// Clears a layout, deleting its widgets and nested layouts.
class QLayout;
void clearLayout(QLayout *layout);

// Children flow left to right and wrap onto further lines; each keeps its own
// size hint. Lines are vertically centred, optionally centred horizontally.
class DsWrap : public QWidget
{
    Q_OBJECT
public:
    DsWrap(int spacing, int runSpacing, QWidget *parent = nullptr);
    void addWidget(QWidget *w);
    void clear();
    QList<QWidget *> items() const { return m_items; }
    void setCentered(bool c);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget *> m_items;
    int m_spacing, m_run;
    bool m_centered = false;
};

// A soft-shadow push control: raised at rest, higher while hovered, sunk while
// pressed, flat and at 55 % opacity without an action. Its look (fill, border,
// depths, icon, label, spinner) is configured by the card that uses it.
class DsNeuButton : public QWidget
{
    Q_OBJECT
public:
    struct Depths
    {
        double inactive = 0, pressed = -4, hovered = 5.2, idle = 4.2;
    };
    struct Look
    {
        QString icon;
        double iconSize = 18;
        QString label;
        double labelSize = 13.5;
        double corner = 14;
        Depths depths;
        double intensity = 0.85;
        double surfaceIntensity = 0.18;
        // Colours by state (active or not); default: theme base and stroke.
        std::function<QColor(const QWidget *, bool active)> fill;
        std::function<QColor(const QWidget *, bool active)> border;
        std::function<QColor(const QWidget *, bool active)> iconColor;
        std::function<QColor(const QWidget *, bool active)> labelColor;
        QColor spinnerColor;
        QSize fixedSize; // empty: sized by content
        QMargins padding{14, 10, 14, 10};
    };

    explicit DsNeuButton(Look look, QWidget *parent = nullptr);

    void setAction(std::function<void()> action);
    bool hasAction() const { return bool(m_action); }
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    void setLabel(const QString &label);
    QString label() const { return m_look.label; }
    void setLook(Look look);
    // Active when it has an action and is not loading.
    bool isActive() const { return bool(m_action) && !m_loading; }
    double targetDepth() const;
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void refreshState();
    Look m_look;
    std::function<void()> m_action;
    bool m_loading = false;
    bool m_hovered = false;
    bool m_pressed = false;
    double m_depth = 0;
    class QVariantAnimation *m_anim;
    class QTimer *m_spin;
    int m_spinAngle = 0;
};

// A raised card around `body` (the entry and report cards).
NeuSurface *dsCard(QWidget *body, QWidget *parent = nullptr, int padding = 16);
// A card header: a small raised box outlined in `color` with the icon in it,
// then the title on one line. Extra widgets (a pill) can be added to the
// returned row's layout.
QWidget *dsCardHeader(const QString &icon, const QString &title, ColorFn color, QWidget *parent = nullptr);
// A sunk rounded strip around `body`.
NeuSurface *dsInset(QWidget *body, const QMargins &padding, double corner = 14, QWidget *parent = nullptr);

#pragma once
#include "app/widgets/tesmor_pressable.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// One key figure: the caller formats the value text; the tile only shows it.
struct TesmorKpiItem
{
    QString title;
    QString value;
    QString icon; // icon name
    QColor color;
    std::function<void()> onTap;           // makes the tile tappable
    std::optional<double> width;           // fixed tile width (held within 140..2000)
    std::optional<double> height;          // fixed tile height
    std::optional<double> strength;        // colouring strength, held within 0..1.5
    std::function<QWidget *()> trailing;   // builds the control right of the value
};

struct TesmorKpiWrapOptions
{
    std::optional<double> maxWidth; // none: the window's width
    double minTileWidth = 230;
    double maxTileWidth = 320;
    double spacing = 12;
    double runSpacing = 12;
    QMargins tilePadding{14, 14, 14, 14};
    double strength = 0.6;
    std::optional<double> tileHeight;
};

// One painted tile (a figure or, while loading, a placeholder). Built only by
// TesmorKpiWrap; public so that its geometry can be inspected. A tile with an
// action is pressed by a click on its face, or Space or Enter.
class TesmorKpiTileView : public TesmorPressable
{
    Q_OBJECT
public:
    // `item` none draws the loading placeholder.
    TesmorKpiTileView(std::optional<TesmorKpiItem> item, double width, std::optional<double> height,
                      const QMargins &padding, double defaultStrength, QWidget *parent = nullptr);

    static int shadowMargin();
    QRectF faceRect() const;
    bool isSkeleton() const { return !m_item; }
    bool tappable() const { return m_item && bool(m_item->onTap); }
    double strength() const;
    double railDepth() const;
    QWidget *trailingWidget() const { return m_trailing; }

    QSize sizeHint() const override;
    double faceHeight() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    QRectF pressFace() const override { return faceRect(); }

private:
    QRectF contentRect() const;
    double textColumnHeight(double width) const;
    void placeTrailing();

    std::optional<TesmorKpiItem> m_item;
    double m_width;
    std::optional<double> m_height;
    QMargins m_padding;
    double m_defaultStrength;
    QPointer<QWidget> m_trailing;
};

// A row of key-figure tiles that flows onto further lines on narrow windows.
// Every tile gets the same width, chosen from the available width.
class TesmorKpiWrap : public QWidget
{
    Q_OBJECT
public:
    explicit TesmorKpiWrap(QWidget *parent = nullptr);

    void setItems(const QList<TesmorKpiItem> &items);
    void setLoading(bool loading);
    void setOptions(const TesmorKpiWrapOptions &o);
    // For a wrap its layout gives `layoutWidth`: the tiles' faces share that
    // width less the shadow room at both ends (kept as maxWidth), so a row
    // the width holds is never pushed onto a second line by the shadows.
    void fitWidth(double layoutWidth);
    const TesmorKpiWrapOptions &options() const { return m_opt; }

    // (W - spacing × (n - 1)) / n within the tile bounds.
    double _tileW(int n, double w) const;
    // The width the layout works from (before clamping to 320..2000).
    double givenWidth() const;
    int columnCount() const;
    double tileWidth() const;
    QList<TesmorKpiTileView *> tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool event(QEvent *e) override;

private:
    void rebuild();
    // Places the tiles for a total width; returns the height taken.
    int layoutTiles(int width, bool apply) const;

    QList<TesmorKpiItem> m_items;
    bool m_loading = false;
    TesmorKpiWrapOptions m_opt;
    QList<TesmorKpiTileView *> m_tiles;
};

#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>

// A painted piece (a small raised tile) that sits over a placeholder of its
// face size in some layout but is larger by its shadow's extent, so that the
// shadow is not cut at the placeholder's edges. It lives in `host` (an
// ancestor of the anchor with room around it) and follows the anchor.
class ShadowOverlay : public QWidget
{
public:
    using Painter = std::function<void(QPainter &, const QRectF &face, QWidget *self)>;

    ShadowOverlay(QWidget *anchor, QWidget *host, int extent, Painter paint);
    void sync();

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QPointer<QWidget> m_anchor;
    QWidget *m_host;
    int m_extent;
    Painter m_paint;
};

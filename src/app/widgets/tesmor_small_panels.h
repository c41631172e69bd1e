#pragma once
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class NeuSurface;
class QGraphicsOpacityEffect;

struct MiniInfoRow
{
    QString label;
    QString value;
};

// A small sunk panel with an icon and a few "label: value" lines.
class NeuInfoPillMini : public QWidget
{
    Q_OBJECT
public:
    NeuInfoPillMini(const QString &icon, const QList<MiniInfoRow> &rows, QWidget *parent = nullptr);
    NeuSurface *surface() const { return m_surface; }

private:
    NeuSurface *m_surface;
};

// A small fully rounded badge with an icon and a text in a colour.
class TesmorPill : public QWidget
{
    Q_OBJECT
public:
    TesmorPill(const QString &text, const QString &icon, const QColor &color, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text, m_icon;
    QColor m_color;
};

// An icon in a small raised tile followed by a section title.
class TesmorSectionTitle : public QWidget
{
    Q_OBJECT
public:
    TesmorSectionTitle(const QString &title, const QString &icon, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QRectF tileFace() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_title, m_icon;
};

// Cross-fades its child whenever a different child replaces it (160 ms,
// ease-out); the same child again does not animate.
class TesmorSoftSwitcher : public QWidget
{
    Q_OBJECT
public:
    explicit TesmorSoftSwitcher(QWidget *child = nullptr, int durationMs = 160, QWidget *parent = nullptr);
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }
    bool isAnimating() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_old;
    int m_duration;
    QList<QPointer<QObject>> m_running;
};

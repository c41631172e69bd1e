#pragma once
#include <QColor>
#include <QWidget>
#include <optional>

class NeuSurface;

// The frame of a type-ahead suggestion list: a 6 px gap, then the popup
// surface, its content clipped to the rounded corners and given the list's
// text colours (the muted one for secondary lines is the palette's
// PlaceholderText).
class NeuTypeAheadPopup : public QWidget
{
    Q_OBJECT
public:
    explicit NeuTypeAheadPopup(QWidget *child, double corner = 14, std::optional<QColor> accent = std::nullopt,
                               QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    NeuSurface *surface() const { return m_surface; }

    static QColor textColor(const QWidget *w);
    static QColor iconColor(const QWidget *w);
    static QColor secondaryTextColor(const QWidget *w);

protected:
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void applyColors();
    void applyMask();

    QWidget *m_child;
    QWidget *m_clip;
    NeuSurface *m_surface;
    double m_corner;
    std::optional<QColor> m_accent;
};

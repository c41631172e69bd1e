#pragma once
#include <QColor>
#include <QMargins>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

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

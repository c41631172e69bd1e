#pragma once
#include "app/widgets/tesmor_pressable.h"

#include <QColor>
#include <QMargins>
#include <QSize>
#include <QString>
#include <functional>

// A soft-shadow push control: raised at rest, higher while hovered, sunk while
// pressed, flat and at 55 % opacity without an action. Its look (fill, border,
// depths, icon, label, spinner) is configured by the card that uses it. Its
// press is the pressable base's (PressTracker): the spinner also turns while
// the work of its last press runs.
class DsNeuButton : public TesmorPressable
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
    bool hasAction() const { return m_hasAction; }
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    // The spinner shows: loading, or the work of the last press runs.
    bool showsSpinner() const { return m_loading || isRunning(); }
    void setLabel(const QString &label);
    QString label() const { return m_look.label; }
    void setLook(Look look);
    double targetDepth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void tapped();

protected:
    // Inactive while loading.
    bool blocked() const override { return m_loading; }
    void onViewState() override;
    void paintEvent(QPaintEvent *) override;

private:
    void syncSpinner();
    Look m_look;
    bool m_hasAction = false;
    bool m_loading = false;
    double m_depth = 0;
    class QVariantAnimation *m_anim;
    class QTimer *m_spin;
    int m_spinAngle = 0;
};

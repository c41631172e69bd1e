#pragma once
#include "app/widgets/tesmor_pressable.h"

#include <optional>

class NeuProgressIndeterminate;
class QVariantAnimation;

// The large (52 high) soft-shadow push button for the main action of a
// dialog or form. Disabled without onPressed; `loading` only swaps the
// content for an indeterminate bar (a loading button with an action still
// fires it).
class NeuPrimaryButton : public TesmorPressable
{
    Q_OBJECT
public:
    struct Params
    {
        QString label;
        std::function<void()> onPressed;
        bool loading = false;
        QString icon; // empty: none
        bool highlight = false;
        std::optional<QColor> accent; // default: the scheme's secondary colour
        // The caption while the work of its press runs ("Spremam PDF…"),
        // beside the turning ring; empty: its label stays.
        QString runningLabel;
    };
    static constexpr double height = 52;

    explicit NeuPrimaryButton(Params p, QWidget *parent = nullptr);
    const Params &params() const { return m_p; }

    QColor accentColor() const;
    QColor captionColor() const;
    QColor fillColor() const;
    QColor borderColor() const;
    double restingDepth() const; // depth when not hovered or pressed
    double currentDepth() const { return m_depth; }
    int shadowExtent() const;
    QRectF faceRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // While busy the button takes no input and shows a small turning ring in
    // place of its icon beside `busyLabel`; afterwards its own label and
    // action come back. The work a press started shows the same ring by
    // itself, beside the button's own label (see PressTracker); setBusy is
    // for a caption of its own and for work the button did not start.
    void setBusy(bool busy, const QString &busyLabel = {});
    bool isBusy() const { return m_busy; }
    // Whether the turning ring shows (busy, or the press's work runs).
    bool showsBusy() const { return m_busy || isRunning(); }
    // The caption shown now.
    QString shownLabel() const
    {
        if (m_busy && !m_busyLabel.isEmpty())
            return m_busyLabel;
        return isRunning() && !m_p.runningLabel.isEmpty() ? m_p.runningLabel : m_p.label;
    }

protected:
    bool blocked() const override { return m_busy; }
    void paintEvent(QPaintEvent *) override;
    void onViewState() override;
    void resizeEvent(QResizeEvent *) override;

private:
    double targetDepth() const;
    // Starts or stops the ring as showsBusy() says.
    void syncSpin();
    Params m_p;
    double m_depth = 0;
    QVariantAnimation *m_anim;
    NeuProgressIndeterminate *m_bar = nullptr;
    bool m_busy = false;
    QString m_busyLabel;
    QVariantAnimation *m_spin = nullptr;
    double m_spinAngle = 0;
    bool m_spinShown = false;
};

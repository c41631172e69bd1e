#pragma once
#include "app/widgets/tesmor_pressable.h"

class NeuProgressIndeterminate;
class QGraphicsOpacityEffect;
class QVariantAnimation;

// The main button of the login card: "Prijavi se" with its icon, or, while a
// login runs, "Provjeravam..." beside a small running bar, sunk into the card
// and deaf to input. The two contents cross-fade.
class LoginButton : public TesmorPressable
{
    Q_OBJECT
public:
    static constexpr double height = 52;
    static constexpr int fadeMs = 160;

    explicit LoginButton(std::function<void()> onPressed, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    // The caption of the content that is (or is becoming) shown.
    QString label() const;
    // True while the running bar stands in for the icon.
    bool showsProgress() const;
    int shadowExtent() const;
    QRectF faceRect() const;
    // The face's depth: raised at rest, sunk while pressed or busy.
    double currentDepth() const { return m_depth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool blocked() const override { return m_busy; }
    void onViewState() override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    double restingDepth() const;
    double targetDepth() const;
    QColor accentColor() const;
    void paintContent(QPainter &p, const QRectF &face, bool busy, double opacity);
    void placeBar();

    bool m_busy = false;
    double m_depth = 0;
    double m_fade = 1; // how far the shown content has faded in
    QVariantAnimation *m_depthAnim;
    QVariantAnimation *m_fadeAnim;
    NeuProgressIndeterminate *m_bar;
    QGraphicsOpacityEffect *m_barFx;
};

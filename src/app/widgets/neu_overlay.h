#pragma once
#include "app/widgets/focus_keeper.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

// The window that feedback is shown over: the context's window, else the
// main window, else the active window.
QWidget *neuOverlayHost(const QWidget *context);
// The main window that feedback without a context goes to; the application
// root passes itself in. Held weakly: once it is gone, the active window serves.
void setNeuOverlayMainWindow(QWidget *window);

// The host's picture, blurred: the backdrop of a dialog, taken before the
// dialog covers it. Empty without a host.
QImage neuBlurredSnapshot(QWidget *host, int radius = 10);

// Keeps a widget placed over its host window as the window resizes.
class NeuOverlayPlacer : public QObject
{
    Q_OBJECT
public:
    using Place = std::function<void(QWidget *overlay, const QRect &hostRect)>;
    NeuOverlayPlacer(QWidget *overlay, Place place);
    void placeNow();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QWidget *m_overlay;
    Place m_place;
};

// What a card tells the keys of its layer: the control Enter presses and the
// one Escape presses (nullptr: none). NeuDialog answers its primary action
// and its close button; a layer may also be told directly.
class NeuModalCardKeys
{
public:
    virtual ~NeuModalCardKeys() = default;
    virtual QWidget *defaultControl() const = 0;
    virtual QWidget *escapeControl() const = 0;
};

// A modal layer over the whole host window: a coloured barrier, the card
// centred on it, at least `edge` pixels from every window edge and at most
// `maxWidth` wide. A press on the barrier ends it without a value (when
// `barrierDismissible`). The layer deletes itself once finished.
//
// The keys of every dialog are the layer's: it opens with the focus in the
// card's first field (else on its default control), Tab and Shift+Tab go
// round the card's controls and the focus never leaves the card while the
// layer is the window's topmost, Enter presses the default control, Escape
// ends a layer that a press outside ends (else presses its escape control),
// and once finished the focus goes back to where it was before the layer.
class NeuModalOverlay : public QWidget
{
    Q_OBJECT
public:
    enum Result { None = -1, False = 0, True = 1 };
    // Opens a layer over `host` (a window of its own when null) showing
    // `card`, which it takes over. The one way a layer is made: the function
    // that calls it is a dialog factory the dialog key tests walk, which a
    // layer built any other way (new, make_unique, by value) would escape.
    static NeuModalOverlay *open(QWidget *host, QWidget *card, const QColor &barrier, double maxWidth, int edge,
                                 bool barrierDismissible);
    // A layer taken down with its window still answers (without a value), so
    // that nobody waits for it forever.
    ~NeuModalOverlay() override;
    QWidget *card() const { return m_card; }
    bool isFinished() const { return m_done; }
    bool barrierDismissible() const { return m_dismissible; }

    // The controls Enter and Escape press, where the card does not say.
    void setDefaultControl(QWidget *control);
    void setEscapeControl(QWidget *control);
    QWidget *defaultControl() const;
    QWidget *escapeControl() const;
    // The card's controls that Tab visits, in order.
    QList<QWidget *> focusChain() const;
    // Puts the focus on the card's first field, else on its default control,
    // else on its first control.
    void focusFirstField();
    // The open layer drawn over all others in `window` (any window when null).
    static NeuModalOverlay *topmost(const QWidget *window = nullptr);

    // A picture (usually the blurred window) drawn under the barrier colour.
    void setBackdrop(const QImage &backdrop);
    // Fades the layer in and grows the card from `fromScale` to its size over
    // `ms`. The card works at once; only its picture is animated.
    void animateIn(int ms, double fromScale);
    // 0 while the entrance starts, 1 once it is over (or without one).
    double entranceProgress() const { return m_enter; }

public slots:
    void finish(int result);
    // A user closes the layer without saving (a press outside, Escape, a close
    // or cancel button): the leave checks of the card and of the forms in it
    // (PageStack::setLeaveCheck, set through leave_guard) are asked first,
    // and a "no" keeps the layer open as it was.
    void dismiss(int result);

public:
    // Asks the leave checks of the card and its forms, as dismiss() does,
    // without closing: true when all of them let go (the window closing).
    QCoro::Task<bool> askToLeave();

signals:
    void finished(int result);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *) override;
    // The card grows or shrinks with what it shows (a message line that
    // appears), instead of squeezing its content into the first size.
    bool event(QEvent *e) override;
    // Tab and Shift+Tab stay inside the card while it is open.
    bool focusNextPrevChild(bool next) override;

private:
    NeuModalOverlay(QWidget *host, QWidget *card, const QColor &barrier, double maxWidth, int edge,
                    bool barrierDismissible);
    void layoutCard();
    static QCoro::Task<void> askThenFinish(QPointer<NeuModalOverlay> layer, QList<QPointer<QWidget>> forms, int result);
    bool pressKeyControl(QWidget *control);
    QWidget *m_card;
    QColor m_barrier;
    double m_maxWidth;
    int m_edge;
    bool m_dismissible;
    bool m_done = false;
    bool m_askingLeave = false;
    FocusPlace m_prevFocus;
    QPointer<QWidget> m_default;
    QPointer<QWidget> m_escape;
    NeuModalCardKeys *m_cardKeys = nullptr;
    QImage m_backdrop;
    double m_enter = 1.0;
    double m_fromScale = 1.0;
    QPixmap m_cardShot;
};

// A control the user types or chooses in (a text, number, date or choice
// field, a slider, a calendar), not a button: where a dialog's focus starts.
bool neuIsField(const QWidget *w);

// Marks a field whose Enter runs an action of its own (adds the typed address
// to a list): in a dialog, Enter there is the field's, not the dialog's.
void neuKeepsEnter(QWidget *field, bool keeps = true);

// Presses a self-drawn control as a tap would (nothing while it is inactive);
// false when `control` is none or cannot be pressed.
bool neuPressControl(QWidget *control);

// Carries a modal layer's answer to whoever awaits it. It outlives the layer,
// so an answer given while the layer is being destroyed still arrives.
class NeuModalAnswer : public QObject
{
    Q_OBJECT
public:
    explicit NeuModalAnswer(NeuModalOverlay *overlay);
signals:
    void answered(int result);
};

// The layer's answer (a NeuModalOverlay::Result). Also answers None when the
// layer is destroyed with its window: awaiting the layer's own signal would
// wait for ever then, since the layer is gone before the answer is delivered.
QCoro::Task<int> neuAwaitOverlay(NeuModalOverlay *overlay);

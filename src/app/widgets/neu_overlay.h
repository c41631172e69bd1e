#pragma once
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

// A modal layer over the whole host window: a coloured barrier, the card
// centred on it, at least `edge` pixels from every window edge and at most
// `maxWidth` wide. A press on the barrier ends it without a value (when
// `barrierDismissible`); Escape too. The layer deletes itself once finished.
class NeuModalOverlay : public QWidget
{
    Q_OBJECT
public:
    enum Result { None = -1, False = 0, True = 1 };
    NeuModalOverlay(QWidget *host, QWidget *card, const QColor &barrier, double maxWidth, int edge,
                    bool barrierDismissible);
    // A layer taken down with its window still answers (without a value), so
    // that nobody waits for it forever.
    ~NeuModalOverlay() override;
    QWidget *card() const { return m_card; }
    bool isFinished() const { return m_done; }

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
    void layoutCard();
    static QCoro::Task<void> askThenFinish(QPointer<NeuModalOverlay> layer, QList<QPointer<QWidget>> forms, int result);
    QWidget *m_card;
    QColor m_barrier;
    double m_maxWidth;
    int m_edge;
    bool m_dismissible;
    bool m_done = false;
    bool m_askingLeave = false;
    QPointer<QWidget> m_prevFocus;
    QImage m_backdrop;
    double m_enter = 1.0;
    double m_fromScale = 1.0;
    QPixmap m_cardShot;
};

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

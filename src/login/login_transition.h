#pragma once
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

// The hand-over from the login screen to the main screen (850 ms, ease in
// and out): an orange-purple morphing background settling from a slight zoom,
// a blue-teal one fading in above it, and the main screen fading in on top.
// At the end the main screen becomes the window's home screen.
class LoginTransition : public QWidget
{
    Q_OBJECT
public:
    LoginTransition(QWidget *target, const QSize &size, QWidget *parent = nullptr);
    QWidget *target() const { return m_target; }
    double progress() const { return m_v; }

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void finish();

    QPointer<QWidget> m_target;
    QPixmap m_shot;
    QVariantAnimation *m_anim;
    QElapsedTimer m_clock;
    double m_v = 0;
};

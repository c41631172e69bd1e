#pragma once
#include <QSlider>

// The design system's horizontal slider: a thin grey track filled with the
// theme's accent up to a round accent handle; greyed while disabled. It
// follows the theme when the palette changes. Wheel turns reach it only while
// it has the keyboard focus (the application's rule, app/widgets/wheel_guard.h).
class NeuSlider : public QSlider
{
    Q_OBJECT
public:
    explicit NeuSlider(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *e) override;

private:
    void applyLook();
};

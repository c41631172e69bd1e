#pragma once
#include "app/widgets/tesmor_pressable.h"

#include <functional>

class QVariantAnimation;

// An on/off switch (44 × 24): a rounded track with a round thumb that slides
// over 200 ms; the thumb and the track take the accent colour while on. A
// click, Space or Enter flips it and reports the new value; without a
// callback, or while disabled, it is inactive. Assistive tools see a check
// box with its checked state; give it the row's label as accessible name.
class NeuSwitch : public TesmorPressable
{
    Q_OBJECT
public:
    explicit NeuSwitch(bool on = false, std::function<void(bool)> onToggled = {}, QWidget *parent = nullptr);
    bool isOn() const { return m_on; }
    // Sets the value without reporting it.
    void setOn(bool on);
    void setOnToggled(std::function<void(bool)> f);
    QSize sizeHint() const override { return {44, 24}; }

protected:
    bool blocked() const override { return !isEnabled(); }
    void changeEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    bool m_on;
    double m_pos; // 0 off … 1 on
    std::function<void(bool)> m_onToggled;
    QVariantAnimation *m_anim;
};

#pragma once
#include "app/widgets/tesmor_pressable.h"

#include <functional>

class QVariantAnimation;

// An on/off switch (44 × 24): a rounded track with a round thumb that slides
// over 200 ms; the thumb and the track take the accent colour while on. A
// tap flips it and reports the new value; without a callback it is inactive.
class ServisSwitch : public TesmorPressable
{
    Q_OBJECT
public:
    explicit ServisSwitch(bool on = false, std::function<void(bool)> onToggled = {}, QWidget *parent = nullptr);
    bool isOn() const { return m_on; }
    // Sets the value without reporting it.
    void setOn(bool on);
    void setOnToggled(std::function<void(bool)> f);
    QSize sizeHint() const override { return {44, 24}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_on;
    double m_pos; // 0 off … 1 on
    std::function<void(bool)> m_onToggled;
    QVariantAnimation *m_anim;
};

#pragma once
// A chip that acts on a press held still: the schedule editor's time and
// recipient chips, removed by holding the pointer on them (a tap does what
// the chip's own action says). Delete on the focused chip does the same for
// keyboard users. The hold is the pressable base's (TesmorPressable::setOnHeld).
#include "app/widgets/neu_soft_button.h"

#include <functional>

class LongPressChip : public NeuSoftButton
{
    Q_OBJECT
public:
    // `p.onPressed` is the tap (an empty one keeps the chip focusable);
    // `onLongPress` runs once the press has been held for the platform's
    // press-and-hold time without moving further than a drag would.
    LongPressChip(Params p, std::function<void()> onLongPress, QWidget *parent = nullptr);
};

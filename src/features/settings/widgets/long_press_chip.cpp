/*
 * Hands the tap to the base button and the hold to setOnHeld.
 */
#include "features/settings/widgets/long_press_chip.h"

LongPressChip::LongPressChip(Params p, std::function<void()> onLongPress, QWidget *parent)
    : NeuSoftButton(std::move(p), parent)
{
    setOnHeld(std::move(onLongPress));
}

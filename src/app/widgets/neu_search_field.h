#pragma once
#include "app/widgets/neu_field.h"

// A field whose text searches or filters what a screen shows: nothing typed
// there is work, so leaving the screen asks nothing about it. A place whose
// only inputs are such fields (and the other search inputs,
// NeuFilterDropdown and TypeAheadSearchField) needs no leave check, and
// scripts/check-leave-checks tells it by this type; a field whose text is
// kept or sent stays a NeuField, so a form's input built beside a search
// field is still seen. It looks and behaves as a NeuField.
class NeuSearchField final : public NeuField
{
public:
    explicit NeuSearchField(const NeuFieldParams &p = {}, QWidget *parent = nullptr)
        : NeuField(p, parent)
    {
    }
};

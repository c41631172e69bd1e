#pragma once
#include "app/widgets/neu_dropdown.h"

#include <QString>

// A drop-down that filters or orders what a screen shows (a period, a
// category, a sort): its choice is no work, like a NeuSearchField's text. A
// choice that is kept or sent (a user's role, a font weight) stays a
// NeuDropdown.
class NeuFilterDropdown final : public NeuDropdown
{
public:
    explicit NeuFilterDropdown(const QString &icon, QWidget *parent = nullptr)
        : NeuDropdown(icon, parent)
    {
    }
};

#pragma once
#include "povrat_robe/vm/povrat_save_flow.h"

class QWidget;

namespace povrat_robe {

// `services` with what it leaves empty taken from the platform: the folder
// dialog (over `parent`, starting in the documents folder) and the viewer.
PovratServices withPlatformDefaults(PovratServices services, QWidget *parent);

} // namespace povrat_robe

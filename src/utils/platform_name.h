#pragma once
#include <QString>

namespace tesmor {

// The system the program runs on, as support requests and the activity log
// name it ("linux"): what a person reading them needs, not the platform of
// another build.
QString platformName();

} // namespace tesmor

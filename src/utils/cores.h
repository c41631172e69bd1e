#pragma once

namespace tesmor {

// The cores this process may run on (its CPU affinity), at least 1.
int usableCores();

} // namespace tesmor

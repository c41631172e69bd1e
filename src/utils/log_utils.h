#pragma once

namespace tesmor {

// Called inside a catch block: logs, as a warning, `where` and the text of
// the exception being handled (what() for standard exceptions, which for the
// server client's errors is the status, message and answer). `where` names
// the place, never a value: no token, password or cookie goes into it.
void logCaught(const char *where) noexcept;

} // namespace tesmor

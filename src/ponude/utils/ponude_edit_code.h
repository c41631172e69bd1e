#pragma once
#include <QString>
#include <optional>

namespace ponude {

// The offer details' editing code from the deployment's .env
// (TESMOR_PONUDE_EDIT_CODE, four digits). Nothing when the file or the key is
// missing or the value is not four digits: then only an admin or a manager
// unlocks. The code is a secret: it is never logged.
std::optional<QString> loadPonudeEditCode();

} // namespace ponude

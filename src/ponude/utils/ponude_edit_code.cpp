#include "ponude/utils/ponude_edit_code.h"

#include "app/bootstrap.h"
#include "ponude/vm/pregled_stavki_logic.h"

namespace ponude {

std::optional<QString> loadPonudeEditCode()
{
    try {
        return editCodeFromEnv(readEnvFile(findEnvFile()));
    } catch (const std::exception &) {
        // No .env next to the program: no code, so only the roles unlock.
        return std::nullopt;
    }
}

} // namespace ponude

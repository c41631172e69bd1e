#include "features/settings/utils/inquiry_reply_default.h"

#include "app/bootstrap.h"
#include "utils/text_utils.h"

namespace settings_texts {

QString inquiryDefaultReplyTo()
{
    try {
        return tesmor::trim(readEnvFile(findEnvFile()).value(QStringLiteral("TESMOR_INQUIRY_DEFAULT_REPLY_TO")));
    } catch (const std::exception &) {
        // No .env next to the program: the explanation names no address.
        return QString();
    }
}

} // namespace settings_texts

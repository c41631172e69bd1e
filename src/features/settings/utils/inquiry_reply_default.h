#pragma once
#include <QString>

namespace settings_texts {

// The installation's default reply address of supplier inquiries, from
// .env (TESMOR_INQUIRY_DEFAULT_REPLY_TO); empty when not set or no .env.
QString inquiryDefaultReplyTo();

} // namespace settings_texts

/*
 * Moves the supplier inquiry defaults between the preferences and a plain struct. `read` fills
 * each field from its own key and `write` stores the fields under the same keys, so a new field
 * needs a line in both and a default in the struct.
 */
#include "core/stock/order_inquiry_prefs.h"

#include "core/preferences.h"
#include "utils/email_check.h"

namespace order_inquiry {

Defaults Defaults::read(const Preferences &prefs)
{
    Defaults d;
    // The list is normalised on reading, while `write` stores it as the caller left it, so a list
    // can come back in another order or without its duplicates.
    d.replyTo = tesmor::email::uniqSortedLower(prefs.getStringList(kReplyToKey).value_or(QStringList()));
    // The default steps in only when the preferences return no value for the key, field by field;
    // one missing key does not reset the others.
    d.subject = prefs.getString(kSubjectKey).value_or(kDefaultSubject);
    d.message = prefs.getString(kMessageKey).value_or(kDefaultMessage);
    d.includeSignature = prefs.getBool(kIncludeSignatureKey).value_or(true);
    d.includeStdReq = prefs.getBool(kIncludeStdReqKey).value_or(true);
    d.stdReqText = prefs.getString(kStdReqTextKey).value_or(kDefaultStandardRequest);
    d.includeAutoNote = prefs.getBool(kIncludeAutoNoteKey).value_or(true);
    return d;
}

bool Defaults::write(Preferences &prefs) const
{
    const bool listOk = prefs.setStringList(kReplyToKey, replyTo);
    const bool restOk = prefs.setAll({Preferences::Entry::text(kSubjectKey, subject),
                                      Preferences::Entry::text(kMessageKey, message),
                                      Preferences::Entry::flag(kIncludeSignatureKey, includeSignature),
                                      Preferences::Entry::flag(kIncludeStdReqKey, includeStdReq),
                                      Preferences::Entry::text(kStdReqTextKey, stdReqText),
                                      Preferences::Entry::flag(kIncludeAutoNoteKey, includeAutoNote)});
    return listOk && restOk;
}

} // namespace order_inquiry

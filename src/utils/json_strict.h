#pragma once
// Named readers of answers whose members have a fixed kind (the supplier
// documents' parse results): beside the lenient readers of json_utils.h, in
// the same namespace, tested in the same table file.
#include "utils/json_utils.h"

#include <QString>
#include <optional>

namespace tesmor::json {

// A text member: strictTextOrNull of json_utils.h.
// An object member, or nullptr when it is missing or null; any other kind
// fails the answer.
const Json *strictObjectOrNull(const Json &obj, const char *key);
// An array member, or nullptr when it is missing or null; any other kind
// fails the answer.
const Json *strictArrayOrNull(const Json &obj, const char *key);

// A whole number that also reads a decimal text cut toward zero, with ","
// as the decimal point: integers as they are, other numbers cut, a text
// (trimmed) as an integer or else as a decimal ("12.9" and "12,9" give 12).
// null, booleans, blank and unreadable texts give nullopt.
std::optional<qint64> wholeOrCutDecimalOpt(const Json &v);
// A finite number, or a text trimmed (tesmor::trim) with every "," turned
// into "." and read as a decimal ("0,87" gives 0.87, "1.234,5" nothing).
// null, booleans and anything unreadable give nullopt.
std::optional<double> decimalCommaOpt(const Json &v);

} // namespace tesmor::json

/*
 * Builds a User from a JSON record, passing "user" as the role's fallback and leaving the creation
 * time optional.
 */
#include "models/user.h"
#include "utils/text_utils.h"

User User::fromJson(const Json &o)
{
    using namespace tesmor::json;
    User u;
    u.id = recordInt(at(o, "id"));
    u.username = recordText(at(o, "username"));
    u.imePrezime = recordText(at(o, "ime_prezime"));
    u.role = recordText(at(o, "role"), QStringLiteral("user"));
    u.createdAt = dateTimeOpt(at(o, "created_at"));
    return u;
}

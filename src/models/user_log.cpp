/*
 * Builds a log entry from a JSON record, handing the struct's own initial values to the reader as
 * fallbacks.
 */
#include "models/user_log.h"
#include "utils/json_utils.h"

UserLog UserLog::fromJson(const Json &o)
{
    using namespace tesmor::json;
    UserLog l;
    l.imePrezime = recordText(at(o, "ime_prezime"), l.imePrezime);
    l.platform = recordText(at(o, "platform"), l.platform);
    l.module = recordText(at(o, "module"), l.module);
    l.documentType = recordText(at(o, "document_type"), l.documentType);
    l.action = recordText(at(o, "action"), l.action);
    l.actionType = recordText(at(o, "action_type"), l.actionType);
    // Without a readable time, reading the same record twice gives two different timestamps.
    l.timestamp = dateTimeOpt(at(o, "timestamp")).value_or(QDateTime::currentDateTime());
    l.details = recordText(at(o, "details"));
    return l;
}

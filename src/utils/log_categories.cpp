#include "utils/log_categories.h"

// Debug entries are off unless asked for: they carry documents' text.
Q_LOGGING_CATEGORY(lcDocParse, "tesmor.doc_parse", QtInfoMsg)

#pragma once
// The program's logging categories, one line each here and one in
// log_categories.cpp, so that a category can be switched on by its name
// (QT_LOGGING_RULES="tesmor.doc_parse.debug=true") and a new one follows the
// same way.
#include <QLoggingCategory>

// The supplier-document reader's requests, answers and fallbacks.
Q_DECLARE_LOGGING_CATEGORY(lcDocParse)

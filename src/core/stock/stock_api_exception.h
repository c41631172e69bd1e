#pragma once
#include "core/api/api_exception.h"

// A refusal of the stock and orders server ("ok" not true) or an answer whose
// shape the records cannot take; it reads "Exception: " + message.
class StockApiException : public TesmorException
{
public:
    using TesmorException::TesmorException;
    QString toString() const override { return QStringLiteral("Exception: ") + m_message; }
};

#pragma once
#include "core/api/api_exception.h"

// An error the sales and wholesale APIs raise themselves (a refused or
// malformed answer); it reads "Exception: " + message.
class SalesApiException : public TesmorException
{
public:
    explicit SalesApiException(QString message) : TesmorException(std::move(message)) {}
    QString toString() const override { return QStringLiteral("Exception: ") + m_message; }
};

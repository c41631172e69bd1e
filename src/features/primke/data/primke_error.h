#pragma once
#include "core/api/api_exception.h"

// An error the receipts feature raises itself (a refused or malformed
// answer, an unreadable import file); it reads "Exception: " + message.
class PrimkeError : public TesmorException
{
public:
    explicit PrimkeError(QString message) : TesmorException(std::move(message)) {}
    QString toString() const override { return QStringLiteral("Exception: ") + m_message; }
};

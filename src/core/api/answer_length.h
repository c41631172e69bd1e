#pragma once
#include <QByteArray>
#include <QtGlobal>

namespace api_answer {
// Whether an answer the transport finished without an error came short of
// the length its head declared. The transport may finish such an answer as
// whole when it meets the closed connection between two reads; `received` is
// what reached the client (the body, or the bytes written to a download's
// target). A compressed answer's length counts its compressed bytes, and a
// chunked one is delimited by its chunks whatever a length beside it says:
// neither is judged here. A length that does not read as a number binds
// nothing.
bool cutShort(const QByteArray &contentLength, const QByteArray &transferEncoding, bool compressed,
              qint64 received);
} // namespace api_answer

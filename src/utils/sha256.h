#pragma once
#include <QByteArray>
#include <QString>

// SHA-256 of all the bytes as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);

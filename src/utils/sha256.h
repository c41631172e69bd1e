#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

class QIODevice;

// SHA-256 of all the bytes as 64 lower-case hexadecimal digits.
QString sha256Hex(const QByteArray &bytes);
// The same of what `device` holds from where it stands to its end, read in
// blocks; none when it cannot be read.
std::optional<QString> sha256Hex(QIODevice &device);

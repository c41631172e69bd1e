#pragma once
#include "core/pdf/pdf_layout.h"

#include <QByteArray>
#include <QString>

namespace pdf {

// ISO 8859-2 bytes of a text (Š, č, ž and the rest of Latin-2 as one byte
// each); a character that encoding lacks becomes "?".
QByteArray iso8859_2(const QString &text);

// A PDF417 symbol of `data` taken as raw bytes (no ECI), error-correction
// `ecLevel`, drawn as vector rectangles stretched into a w × h box. Throws
// LayoutError when the generator refuses the data.
NodePtr pdf417(const QByteArray &data, int ecLevel, double w, double h);

} // namespace pdf

#pragma once
// Retail till exports as the shop's registers write them, generated for
// benchmarks and for trying an import by hand.
#include <QByteArray>

namespace fixtures {

// Article codes and names the generated exports cycle through.
extern const char *const kSkus[8];
extern const char *const kTillNames[8];

enum class Encoding { Utf8, Utf8Bom, Windows1250 };

// CR LF line ends, Croatian letters in every name, decimal commas, names
// quoted where they hold the delimiter, 8 or 18 columns. Line i sells
// 1 + i % 7 pieces at (99 + i·37 % 90000) cents, so UKUPNO sums to
// tillRevenueCents(rows).
QByteArray tillCsv(int rows, int columns, Encoding enc);
qint64 tillRevenueCents(int rows);

} // namespace fixtures

#pragma once
// The rules of the offer details screen that need no widget: who unlocks
// editing and how, what a typed cell or validity means, when an item counts
// as negative, the three totals and the save button's label.
#include "core/offers/ponuda.h"
#include "utils/typed_amount.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace ponude {

// ---- Unlocking.
enum class EditRole { none, admin, manager };
// Only the exact stored roles "admin" and "manager" unlock at once ("Admin" does not).
EditRole editRoleFrom(const std::optional<QString> &storedRole);
// "Uređivanje omogućeno (Admin)" or "(Manager)"; empty for none.
QString roleUnlockedMessage(EditRole role);
inline const QString kPinUnlockedMessage = QStringLiteral("Uređivanje omogućeno (PIN)");
inline const QString kWrongCodeMessage = QStringLiteral("Pogrešna šifra");

// The deployment setting that holds the editing code.
inline const QString kEditCodeEnvKey = QStringLiteral("TESMOR_PONUDE_EDIT_CODE");
// The code from the deployment settings: exactly four digits 0-9 after the
// blanks around it are dropped; anything else counts as no code.
std::optional<QString> editCodeFromEnv(const QHash<QString, QString> &env);
// The text as typed against the code, compared exactly; without a code
// nothing matches (then only an admin or a manager unlocks).
bool editCodeMatches(const QString &typed, const std::optional<QString> &code);

// ---- Cells.
// A typed number of the item table: "," counts as the point; anything that
// is not a finite number ("", "abc", "inf", "1e999") gives 0.
double cellNumber(const tesmor::TypedAmount &typed);
// The typed validity: a whole count (TypedAmount::wholeCount), else 30.
int validityDaysFrom(const tesmor::TypedAmount &typed);

// ---- Items and totals.
// Stored marza or ruc below 0; NaN is never negative.
bool isNegative(const PonudaStavka &s);
bool hasNegative(const QList<PonudaStavka> &items);

struct PonudaTotals
{
    double bezPdv = 0; // sum of iznos
    double sPdv = 0;   // sum of ukupno
    double ruc = 0;    // ponude::ukupniRuc, the offer's one margin
};
PonudaTotals totalsOf(const QList<PonudaStavka> &items);

// "Ispravi negativne vrijednosti", "Spremanje…" or "Spremi promjene".
QString saveButtonLabel(bool negative, bool saving);

// The PDF's author: the offer's own name when present (even blank), else
// the name the list handed in, else empty.
QString pdfAuthor(const Ponuda &offer, const std::optional<QString> &creatorName);

} // namespace ponude

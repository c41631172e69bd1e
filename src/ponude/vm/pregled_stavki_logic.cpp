/*
 * Decides, without any state, how the details screen unlocks editing, reads typed numbers, totals
 * the items and labels its button. Each function works only on its arguments, and input it cannot
 * use leads to a fallback value instead of an error.
 */
#include "ponude/vm/pregled_stavki_logic.h"

#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <algorithm>
#include <limits>

namespace ponude {

EditRole editRoleFrom(const std::optional<QString> &storedRole)
{
    // A missing role equals neither text and so falls through to none.
    if (storedRole == QStringLiteral("admin"))
        return EditRole::admin;
    if (storedRole == QStringLiteral("manager"))
        return EditRole::manager;
    return EditRole::none;
}

QString roleUnlockedMessage(EditRole role)
{
    switch (role) {
    case EditRole::admin:
        return QStringLiteral("Uređivanje omogućeno (Admin)");
    case EditRole::manager:
        return QStringLiteral("Uređivanje omogućeno (Manager)");
    case EditRole::none:
        break;
    }
    return QString();
}

std::optional<QString> editCodeFromEnv(const QHash<QString, QString> &env)
{
    const auto it = env.constFind(kEditCodeEnvKey);
    if (it == env.constEnd())
        return std::nullopt;
    // Trimmed before the length test: " 1234 " gives "1234", while "12345" and "12a4" give no
    // code.
    const QString code = tesmor::trim(it.value());
    if (code.size() != 4)
        return std::nullopt;
    // Compared with '0' to '9' directly because QChar::isDigit() also accepts the digits of other
    // scripts.
    for (const QChar c : code)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return code;
}

bool editCodeMatches(const QString &typed, const std::optional<QString> &code)
{
    return code && !code->isEmpty() && typed == *code;
}

double cellNumber(const tesmor::TypedAmount &typed) { return typed.value().value_or(0.0); }

int validityDaysFrom(const tesmor::TypedAmount &typed)
{
    const std::optional<qint64> n = typed.wholeCount();
    // The range is tested before narrowing to int; a count of 3000000000 gives 30 instead of a
    // wrapped number.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return 30;
    return int(*n);
}

bool isNegative(const PonudaStavka &s) { return s.marza < 0 || s.ruc < 0; }

bool hasNegative(const QList<PonudaStavka> &items)
{
    return std::any_of(items.begin(), items.end(), [](const PonudaStavka &s) { return isNegative(s); });
}

PonudaTotals totalsOf(const QList<PonudaStavka> &items)
{
    PonudaTotals t;
    for (const PonudaStavka &s : items) {
        t.bezPdv += s.iznos();
        t.sPdv += s.ukupno();
    }
    t.ruc = ponude::ukupniRuc(items);
    return t;
}

QString saveButtonLabel(bool negative, bool saving)
{
    // Negative values come first, so their text shows even while a save is running.
    if (negative)
        return QStringLiteral("Ispravi negativne vrijednosti");
    if (saving)
        return QStringLiteral("Spremanje…");
    return QStringLiteral("Spremi promjene");
}

QString pdfAuthor(const Ponuda &offer, const std::optional<QString> &creatorName)
{
    if (offer.createdByName)
        return *offer.createdByName;
    return creatorName.value_or(QString());
}

} // namespace ponude

/*
 * Turns one offer item into a multi-line text: identity and inputs first, then unit prices, line
 * totals, and last the RUC and the note. Most figures come from the item's own methods, so they
 * follow its pricing rules; only the net price and the total with PDV are worked out here.
 */
#include "ponude/utils/ponuda_item_tooltip.h"
#include "utils/hr_format.h"

#include "core/offers/ponuda_stavka.h"
#include "core/offers/round2.h"

#include <QStringList>

namespace ponude {

QString _buildTooltipMessage(const PonudaStavka &s)
{
    const QString rule = QString(24, QChar(0x2500));
    const QString doubleRule = QString(24, QChar(0x2550));
    const auto f = [](double v) { return priceFormat(v); };
    const auto pct = [](double v) { return tesmor::formatPercentHr(ponude::round2(v), 2); };
    QStringList lines;
    // Rabat is a percentage: nabavna 200 with rabat 15 gives a Neto of 200 * (1 - 0.15) = 170. The
    // total with PDV multiplies the per-piece mpc() by the quantity instead of adding PDV to
    // iznos().
    lines << QString::fromUtf8("📦  ") + s.naziv << rule
          << QString::fromUtf8("🆔  Šifra: ") + (s.sifra.isEmpty() ? QStringLiteral("-") : s.sifra)
          << QString::fromUtf8("📦  Količina: ") + f(s.kolicina) + QStringLiteral(" kom")
          << QString::fromUtf8("💶  Nabavna: ") + f(s.nabavna) + QString::fromUtf8(" €")
          << QString::fromUtf8("🏷️  Rabat: ") + pct(s.rabat)
          << QString::fromUtf8("💰  Marža: ") + pct(s.marza)
          << QString::fromUtf8("🎯  Kupčev rabat: ") + pct(s.kupcevRabat)
          << QString::fromUtf8("💡  PDV: ") + pct(s.pdv) << rule
          << QString::fromUtf8("📊  Neto: ") + f(s.nabavna * (1 - s.rabat / 100)) + QString::fromUtf8(" €")
          << QString::fromUtf8("📈  VPC: ") + f(round2(s.vpcRaw())) + QString::fromUtf8(" €")
          << QString::fromUtf8("🧾  MPC (po kom): ") + f(s.mpc()) + QString::fromUtf8(" €") << rule
          << QString::fromUtf8("💼  Iznos bez PDV-a: ") + f(s.iznos()) + QString::fromUtf8(" €")
          << QString::fromUtf8("💸  Ukupno s PDV-om: ") + f(round2(s.mpc() * s.kolicina)) + QString::fromUtf8(" €")
          << doubleRule
          << QString::fromUtf8("💹  RUC ukupno: ") + f(s.rucUkupno()) + QString::fromUtf8(" €")
          << QStringLiteral("Napomena: ") + s.napomena;
    // The last line gets its newline too, so the text ends in a line break.
    QString out;
    for (const QString &l : lines)
        out += l + QLatin1Char('\n');
    return out;
}

} // namespace ponude

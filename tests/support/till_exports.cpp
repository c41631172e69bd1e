/*
 * Builds a till export purely from the row index, with no randomness or clock, so equal arguments
 * give equal bytes. The text is gathered as one QString and encoded once at the end, which keeps
 * the row code free of encoding concerns. The revenue total is computed from its own copy of the
 * price and quantity formulas, not from the text, so both copies must change together.
 */
#include "till_exports.h"

#include <QString>
#include <QStringEncoder>

namespace fixtures {

const char *const kSkus[8] = {"KAB-3X1.5", "SKLOP-16A", "ZAR-LED-9W", "UTIC-SCH",
                              "CIJEV-20",  "OSIG-B16",  "PRIK-3P",    "SVJ-E27"};
const char *const kTillNames[8] = {"Kabel PP-Y 3x1,5 mm² crni",     "Utičnica šuko bijela; dvostruka",
                                   "Žarulja LED E27 9 W topla",     "Sklopka izmjenična, čelična",
                                   "Razvodna kutija Ø 80 đ",        "Prekidač serijski; crni",
                                   "Čep za cijev 20 mm",            "Grlo E14 keramičko"};

QByteArray tillCsv(int rows, int columns, Encoding enc)
{
    QString out;
    out.reserve(qsizetype(rows) * (columns == 8 ? 90 : 160));
    out += columns == 8 ? QStringLiteral("BROJ;DATUM;ŠIFRA;NAZIV;JMJ;KOLIČINA;MPC;UKUPNO\r\n")
                        : QStringLiteral("BROJ;DATUM;ŠIFRA;NAZIV;JMJ;KOLIČINA;MPC;UKUPNO;NABCIJENA;NAB_VRIJ;PDV_;PDV1;"
                                         "OSNOVICA;IZNOS_MARZE;ZARADA;POPUST_;POPUST;BLAGAJNA\r\n");
    auto money = [](qint64 cents) {
        return QStringLiteral("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < rows; ++i) {
        // The day moves on every 1500 rows and the month every 42000 (28 × 1500), so row 42000 is
        // 01.02.; stopping at 28 keeps every date valid.
        const int day = 1 + (i / 1500) % 28, month = 1 + (i / 42000) % 12;
        const int qty = 1 + i % 7;
        const qint64 cents = 99 + (i * 37) % 90000;
        QString name = QString::fromUtf8(kTillNames[i % 8]);
        if (name.contains(u';'))
            name = u'"' + name + u'"';
        // Each arg() fills the lowest marker left, so the calls must follow the column order.
        // Three rows share a number: rows 0 to 2 get 100000.
        out += QStringLiteral("%1;%2.%3.2024.;%4-%5;%6 %7;%8;%9;")
                   .arg(100000 + i / 3)
                   .arg(day, 2, 10, QLatin1Char('0'))
                   .arg(month, 2, 10, QLatin1Char('0'))
                   .arg(QLatin1String(kSkus[i % 8]))
                   .arg(i % 5000)
                   .arg(name)
                   .arg(i % 5000)
                   .arg(i % 11 == 0 ? QStringLiteral("m") : QStringLiteral("kom"))
                   .arg(qty);
        out += money(cents) + u';' + money(cents * qty);
        if (columns > 8) {
            // Integer division drops fractions: row 1 (136 cents, 2 pieces) gives cost 81 and base
            // 217 of 272. Tax is the remainder, 55, so base and tax always add up to the total.
            const qint64 cost = cents * 6 / 10, base = cents * qty * 100 / 125;
            out += u';' + money(cost) + u';' + money(cost * qty) + QStringLiteral(";25;") + money(cents * qty - base)
                 + u';' + money(base) + u';' + money(base - cost * qty) + u';' + money(base - cost * qty)
                 + QStringLiteral(";0;0,00;") + QString::number(1 + i % 3);
        }
        out += QStringLiteral("\r\n");
    }
    switch (enc) {
    case Encoding::Utf8:
        return out.toUtf8();
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF" + out.toUtf8();
    case Encoding::Windows1250: {
        QStringEncoder cp1250("windows-1250");
        return cp1250(out);
    }
    }
    return {};
}

qint64 tillRevenueCents(int rows)
{
    qint64 sum = 0;
    for (int i = 0; i < rows; ++i)
        sum += (99 + (i * 37) % 90000) * qint64(1 + i % 7);
    return sum;
}

} // namespace fixtures

/*
 * Computes an offer item's prices and keeps its linked figures and field texts in step. The
 * derived prices are worked out anew at each call: the purchase price less the supplier's
 * discount, plus the margin, less the customer's discount, plus VAT. A change handler stores the
 * new value first, then recomputes what depends on it and rewrites those texts, so the order
 * inside a handler matters.
 */
#include "core/offers/ponuda_stavka.h"
#include "core/offers/round2.h"

#include <cmath>

using ponude::priceFormat;
using ponude::round2;

PonudaStavka::PonudaStavka(QString naziv_, QString sifra_, Values v)
    : id(v.id), sifra(std::move(sifra_)), naziv(std::move(naziv_)), nabavna(v.nabavna), kolicina(v.kolicina),
      rabat(v.rabat), pdv(v.pdv), marza(v.marza), ruc(v.ruc), kupcevRabat(v.kupcevRabat),
      napomena(std::move(v.napomena))
{
    showFiguresAsStored();
}

void PonudaStavka::showFiguresAsStored()
{
    nabavnaController = priceFormat(nabavna);
    kolicinaController = priceFormat(kolicina);
    rabatController = priceFormat(rabat);
    // VAT shows without decimals: a stored 12.5 reads 13, yet the prices go on using 12.5.
    pdvController = ponude::wholeFormat(pdv);
    marzaController = priceFormat(marza);
    rucController = priceFormat(ruc);
    kupcevRabatController = priceFormat(kupcevRabat);
    mpcController = priceFormat(mpc());
}

double PonudaStavka::neto() const { return nabavna * (1 - rabat / 100); }

// Without the NaN test one bad discount would spread into every price. There is no upper cap, so
// onMpcChanged tests for 100 itself.
double PonudaStavka::kr() const { return (std::isnan(kupcevRabat) || kupcevRabat < 0) ? 0.0 : kupcevRabat; }

// Left unrounded so that cents are rounded once, at the end. With nabavna 100, rabat 10 and marza
// 20 it is 90 × 1.2 = 108; a customer discount of 5 and VAT of 25 then make mpc 128.25.
double PonudaStavka::vpcRaw() const { return (nabavna * (1 - rabat / 100)) * (1 + marza / 100); }

double PonudaStavka::mpc() const { return round2(((vpcRaw() * (1 - kr() / 100)) * (1 + pdv / 100))); }

double PonudaStavka::iznos() const { return round2(((vpcRaw() * (1 - kr() / 100)) * kolicina)); }

// Multiplies the already rounded piece price, while iznos rounds after the quantity. At 0.333 a
// piece, no VAT and 3 pieces, this gives 0.99 and iznos 1.00.
double PonudaStavka::ukupno() const { return round2(mpc() * kolicina); }

double PonudaStavka::rucPoKomadu() const { return vpcRaw() * (1 - kr() / 100) - neto(); }

double PonudaStavka::rucUkupno() const { return rucPoKomadu() * kolicina; }

void PonudaStavka::recomputeRucFromMarza()
{
    ruc = (nabavna * (1 - rabat / 100)) * (marza / 100);
    rucController = priceFormat(ruc);
}

void PonudaStavka::refreshMpc() { mpcController = priceFormat(mpc()); }

void PonudaStavka::onNabavnaChanged(double v)
{
    nabavna = v;
    recomputeRucFromMarza();
    refreshMpc();
}

void PonudaStavka::onRabatChanged(double v)
{
    rabat = v;
    recomputeRucFromMarza();
    refreshMpc();
}

void PonudaStavka::onMarzaChanged(double v)
{
    marza = v;
    recomputeRucFromMarza();
    refreshMpc();
}

void PonudaStavka::onRucChanged(double v)
{
    ruc = v;
    const double n = neto();
    // Without a positive net price no percentage can be found, so marza becomes 0 while the typed
    // ruc is kept.
    marza = n > 0 ? ruc / n * 100 : 0.0;
    marzaController = priceFormat(marza);
    refreshMpc();
}

void PonudaStavka::onPdvChanged(double v)
{
    pdv = v;
    refreshMpc();
}

void PonudaStavka::onKupcevRabatChanged(double v)
{
    kupcevRabat = v;
    refreshMpc();
}

// No text needs refreshing: the other fields are per piece, and the totals read kolicina when
// called.
void PonudaStavka::onKolicinaChanged(double v) { kolicina = v; }

void PonudaStavka::onMpcChanged(double m)
{
    const double n = neto();
    if (n <= 0)
        return;
    // A discount of 100 % leaves no price before the discount to find: the
    // margin and RUC would be infinite, so the item stays as it was.
    const double k = kr();
    if (k >= 100)
        return;
    // Undoes mpc() step by step: 128.25 / 1.25 / 0.95 = 108, which on a net 90 gives marza 20 and
    // ruc 18. The typed price itself is not stored; mpc() finds it again from marza.
    const double vpc = m / (1 + pdv / 100) / (1 - k / 100);
    marza = (vpc / n - 1) * 100;
    marzaController = priceFormat(marza);
    ruc = vpc - n;
    rucController = priceFormat(ruc);
}

bool ponude::sameStoredValues(const PonudaStavka &a, const PonudaStavka &b)
{
    // Doubles are compared exactly and field texts not at all; an item with a NaN figure differs
    // even from its own copy.
    return a.id == b.id && a.sifra == b.sifra && a.naziv == b.naziv && a.nabavna == b.nabavna &&
           a.kolicina == b.kolicina && a.rabat == b.rabat && a.pdv == b.pdv && a.marza == b.marza &&
           a.ruc == b.ruc && a.kupcevRabat == b.kupcevRabat && a.napomena == b.napomena;
}

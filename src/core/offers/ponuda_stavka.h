#pragma once
#include "core/offers/text_controller.h"
#include "utils/typed_amount.h"

#include <QString>
#include <memory>
#include <optional>

// One offer item: the stored values, the derived prices and the change
// handlers that keep margin, earnings and selling price in step. Percentages
// are percent numbers applied as p / 100; every product is evaluated in the
// order written (the build forbids fused multiply-add, so no cent moves).
class PonudaStavka
{
public:
    struct Values
    {
        std::optional<qint64> id;
        double kolicina = 1;
        double kupcevRabat = 0;
        double marza = 10;
        double nabavna = 0;
        QString napomena;
        double pdv = 25;
        double rabat = 0;
        double ruc = 0; // stored as given, not recomputed from marza
    };

    PonudaStavka(QString naziv, QString sifra) : PonudaStavka(std::move(naziv), std::move(sifra), Values{}) {}
    PonudaStavka(QString naziv, QString sifra, Values v);

    std::optional<qint64> id;
    QString sifra;
    QString naziv;
    double nabavna = 0;
    double kolicina = 1;
    double rabat = 0;
    double pdv = 25;
    double marza = 10;
    double ruc = 0;
    double kupcevRabat = 0;
    QString napomena;

    TextController nazivController;
    TextController sifraController;
    // The figure fields, as typed or as the handlers last wrote them.
    tesmor::TypedAmount nabavnaController;
    tesmor::TypedAmount kolicinaController;
    tesmor::TypedAmount rabatController;
    tesmor::TypedAmount pdvController;
    tesmor::TypedAmount marzaController;
    tesmor::TypedAmount rucController;
    tesmor::TypedAmount kupcevRabatController;
    tesmor::TypedAmount mpcController;

    // The figure fields' texts in the one form an item shows them (8 typed
    // into "Kupčev rabat" reads 8,00 once the dialog saved it).
    void showFiguresAsStored();

    // ---- Derived values (nothing stored).
    // nabavna × (1 − rabat/100): the net purchase price per piece.
    double neto() const;
    // The customer discount as the prices use it: 0 when NaN or negative.
    double kr() const;
    double vpcRaw() const;
    double mpc() const;
    double iznos() const;
    double ukupno() const;
    // The margin (RUC) per piece: the net selling price after the
    // customer's discount, as the prices take it (kr), less the net
    // purchase price.
    double rucPoKomadu() const;
    // rucPoKomadu × kolicina: the item's share of the offer's margin.
    double rucUkupno() const;

    // ---- Change handlers: each stores its value and refreshes only the
    // other fields it names, never the one being typed into.
    void onNabavnaChanged(double v);
    void onRabatChanged(double v);
    void onMarzaChanged(double v);
    void onRucChanged(double v);
    void onPdvChanged(double v);
    void onKupcevRabatChanged(double v);
    void onKolicinaChanged(double v);
    // Reverse calculation from a typed selling price with VAT.
    void onMpcChanged(double m);

private:
    void recomputeRucFromMarza();
    void refreshMpc();
};

namespace ponude {

inline const PonudaStavka &stavkaOf(const PonudaStavka &s) { return s; }
inline const PonudaStavka &stavkaOf(const std::shared_ptr<PonudaStavka> &s) { return *s; }

// Whether two items hold what the server stores of an item alike (id, code,
// name, prices, quantity, discounts, VAT, margin, note).
bool sameStoredValues(const PonudaStavka &a, const PonudaStavka &b);

// The margin (RUC) of an offer, the one figure the editor, the offer list,
// the details and the stored total show: over every item, what it is sold
// for without VAT after the customer's discount less what it costs after
// the supplier's discount, times its quantity (the sum of rucUkupno). The
// per-piece "ruc" field, earnings before the customer's discount, only
// prices an item; it is no part of the offer's margin.
template <typename Items>
double ukupniRuc(const Items &items)
{
    double sum = 0;
    for (const auto &s : items)
        sum += stavkaOf(s).rucUkupno();
    return sum;
}

} // namespace ponude

/*
 * Keeps the state of the offer editor: the header texts, the item being entered, the table of
 * items, the margin calculator and the saving of the whole offer. An item is built up in
 * m_currentItem, checked, then copied into m_stavke, where prices can be scaled or set back to
 * those remembered on adding. Saving checks the form, builds a record from copies and hands it to
 * runPonudaSave(). If a step fails after the server stored the offer, m_stored lets the next press
 * continue with that offer instead of making another; a full success clears the form.
 */
#include "ponude/vm/nova_ponuda_state.h"
#include "utils/hr_format.h"

#include "core/api/api_exception.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "core/offers/ponuda_api.h"
#include "core/offers/round2.h"
#include "core/text/field_limit_check.h"
#include "ponude/utils/margin_calc_prefs.h"
#include "utils/log_utils.h"
#include "utils/newest_only.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <QDir>
#include <QPointer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

using ponude::priceFormat;

namespace {
const QString kEuro = QString::fromUtf8(" €");

// Tells whether two offers hold the same content. The number, acceptance and total RUC are not
// compared: the form sends the first two with fixed values, and the RUC is worked out from the
// items.
bool sameStored(const Ponuda &a, const Ponuda &b)
{
    // Given both end iterators, std::equal answers false for lists of different length. Items are
    // compared in order, so the same rows in another order count as a change.
    return a.kupac == b.kupac && a.datum == b.datum && a.ukupno == b.ukupno && a.napomena == b.napomena &&
           a.dobavljacNaziv == b.dobavljacNaziv && a.vezaDokument == b.vezaDokument &&
           a.daniValjanja == b.daniValjanja &&
           std::equal(a.stavke.begin(), a.stavke.end(), b.stavke.begin(), b.stavke.end(),
                      [](const PonudaStavka &x, const PonudaStavka &y) { return ponude::sameStoredValues(x, y); });
}

// Needed beside the supplier's name: the same name may be typed freely or picked from a list, and
// then the reference differs although the text does not.
bool sameStored(const PonudaSupplierRef &a, const PonudaSupplierRef &b)
{
    return a.dobavljacId == b.dobavljacId && a.dobavljacMjesto == b.dobavljacMjesto &&
           a.dobavljacOib == b.dobavljacOib && a.dobavljacSource == b.dobavljacSource &&
           a.primkeSupplierId == b.primkeSupplierId;
}
} // namespace

// An offer the server stored: what was sent, and the record with the id and
// number the server gave it.
struct NovaPonudaScreenState::StoredPonuda
{
    // Later records are compared with what was sent, not with the server's answer, which carries a
    // number the form never has.
    Ponuda sent;
    PonudaSupplierRef supplier;
    Ponuda saved;
};

// The current item is made here and later replaced whole by resetCurrentItem(), so the other
// methods use it without a null check.
NovaPonudaScreenState::NovaPonudaScreenState(NovaPonudaServices services, NovaPonudaUi *ui, QObject *parent)
    : SafeChangeNotifier(parent), m_services(std::move(services)), m_ui(ui),
      m_currentItem(std::make_unique<PonudaStavka>(QString(), QString())), m_datum(QDateTime::currentDateTime())
{
}

// Defined here because destroying the unique_ptr to StoredPonuda needs the complete type, which
// only this file has.
NovaPonudaScreenState::~NovaPonudaScreenState() = default;

// ---------------------------------------------------------------------------
// Start

QCoro::Task<void> NovaPonudaScreenState::_initAsync()
{
    // The screen may be closed while the request runs; the pointer is checked before any member is
    // touched after the wait.
    QPointer<NovaPonudaScreenState> self(this);
    // User name and calculator values come from the preferences without waiting, so they are in
    // place before the minimum margin is requested.
    _loadUser();
    _loadMarginCalculatorPrefs();
    try {
        PonudaApi &api = m_services.api;
        const double minimum = co_await api.fetchMinimalnaMarza();
        if (!self)
            co_return;
        m_minimalnaMarza = minimum;
        safeNotify();
    } catch (...) {
        // Nothing is shown: the minimum stays at its default.
        tesmor::logCaught("offer editor: minimal margin");
    }
}

void NovaPonudaScreenState::_loadUser()
{
    m_imePrezime = m_services.prefs.getString(QStringLiteral("ime_prezime")).value_or(QStringLiteral("Nepoznati korisnik"));
    safeNotify();
}

void NovaPonudaScreenState::_loadMarginCalculatorPrefs()
{
    const ponude::StoredMarginCalcInputs in = ponude::loadMarginCalcInputs(m_services.prefs);
    // The order customer discount, kickback, target margin, VAT is the index order of m_calc.
    // _saveMarginCalculatorPrefs() and _marginCalcParams() rely on the same order, so a change has
    // to be made in all of them.
    const std::optional<double> values[4] = {in.customerDiscount, in.kickback, in.targetMargin, in.vat};
    for (int i = 0; i < 4; ++i)
        if (values[i])
            m_calc[i] = priceFormat(*values[i]);
}

void NovaPonudaScreenState::_saveMarginCalculatorPrefs()
{
    // A field that does not parse is saved as 0, so an emptied field comes back as 0 and not as
    // missing.
    ponude::saveMarginCalcInputs(m_services.prefs,
                                 {_parsePctController(m_calc[0]), _parsePctController(m_calc[1]),
                                  _parsePctController(m_calc[2]), _parsePctController(m_calc[3])});
}

// ---------------------------------------------------------------------------
// Header

void NovaPonudaScreenState::setKupac(const QString &text)
{
    m_kupac = text;
    safeNotify();
}

void NovaPonudaScreenState::setDobavljac(const QString &text)
{
    // Typing over a picked supplier drops the pick, so its ids are not sent with another name.
    // Blanks around the name do not count: with "Alfa" picked, "Alfa " keeps the pick and "Alfa d"
    // drops it. A pick without a name is kept whatever is typed.
    m_dobavljac = text;
    if (m_odabraniDobavljac) {
        const QString picked = m_odabraniDobavljac->naziv;
        if (!picked.isEmpty() && tesmor::trim(text) != picked)
            m_odabraniDobavljac.reset();
    }
    safeNotify();
}

void NovaPonudaScreenState::setVeza(const QString &text)
{
    m_veza = text;
    safeNotify();
}

void NovaPonudaScreenState::setValjanost(const QString &text)
{
    m_valjanost = text;
    safeNotify();
}

void NovaPonudaScreenState::setNapomena(const QString &text)
{
    m_napomena = text;
    safeNotify();
}

void NovaPonudaScreenState::setOpis(const QString &text)
{
    m_opis = text;
    // The item gets the text as typed; it is trimmed from m_opis when the item is added.
    m_currentItem->napomena = text;
    safeNotify();
}

void NovaPonudaScreenState::setDatum(const QDateTime &d)
{
    m_datum = d;
    safeNotify();
}

// ---------------------------------------------------------------------------
// Suggestions

QCoro::Task<std::optional<QList<Kupac>>> NovaPonudaScreenState::searchKupci(QString text)
{
    PonudaApi *api = &m_services.api;
    // Every search field has its own counter and result list, so a search in one does not make
    // another's answer outdated. The results kept here are what the matching _acceptFirst method
    // picks from.
    return tesmor::newestOnly<Kupac>(this, std::move(text), m_kupacGen, m_kupacResults,
                             [api](QString q) { return api->searchPrimatelji(std::move(q)); });
}

QCoro::Task<std::optional<QList<DobavljacPrijedlog>>> NovaPonudaScreenState::searchDobavljaci(QString text)
{
    PonudaApi *api = &m_services.api;
    return tesmor::newestOnly<DobavljacPrijedlog>(this, std::move(text), m_dobavljacGen, m_dobavljacResults,
                            [api](QString q) { return api->searchDobavljaciCombined(std::move(q)); });
}

QCoro::Task<std::optional<QList<ArtiklPrijedlog>>> NovaPonudaScreenState::searchSifra(QString text)
{
    PonudaApi *api = &m_services.api;
    return tesmor::newestOnly<ArtiklPrijedlog>(this, std::move(text), m_sifraGen, m_sifraResults,
                            [api](QString q) { return api->searchStavkeBySifraCombined(std::move(q)); });
}

QCoro::Task<std::optional<QList<ArtiklPrijedlog>>> NovaPonudaScreenState::searchNaziv(QString text)
{
    PonudaApi *api = &m_services.api;
    return tesmor::newestOnly<ArtiklPrijedlog>(this, std::move(text), m_nazivGen, m_nazivResults,
                            [api](QString q) { return api->searchStavkeByNazivCombined(std::move(q)); });
}

void NovaPonudaScreenState::pickKupac(const Kupac &k)
{
    // Only the name is taken over; unlike a supplier, a recipient is sent as plain text with no
    // reference to the picked record.
    m_kupac = k.naziv;
    safeNotify();
}

void NovaPonudaScreenState::pickDobavljac(const DobavljacPrijedlog &entry)
{
    m_dobavljac = entry.naziv;
    // The whole entry is kept because saving takes the supplier's id, source, OIB and town from
    // it.
    m_odabraniDobavljac = entry;
    safeNotify();
}

// Fills the current item from a suggestion. Missing values become 0 for purchase price and
// discount, 25 for VAT and 10 for the margin. The quantity and the note are not touched here.
void NovaPonudaScreenState::pickArticle(const ArtiklPrijedlog &hit)
{
    PonudaStavka &s = *m_currentItem;
    s.sifra = hit.sifra;
    s.naziv = hit.naziv;
    s.sifraController.setText(s.sifra);
    s.nazivController.setText(s.naziv);
    s.nabavna = hit.cijena.value_or(0);
    s.rabat = hit.rabat.value_or(0);
    s.pdv = hit.pdv.value_or(25);
    const double marza = hit.marza.value_or(10);
    s.marza = marza;
    s.nabavnaController = priceFormat(s.nabavna);
    s.rabatController = priceFormat(s.rabat);
    s.pdvController = priceFormat(s.pdv);
    s.marzaController = priceFormat(marza);
    // Comes last, so that the margin is applied when the new purchase price, discount and VAT are
    // already in the item.
    s.onMarzaChanged(marza);
    safeNotify();
}

bool NovaPonudaScreenState::_acceptFirstKupac()
{
    // False tells the caller that there was nothing to accept, and the header stays as typed.
    if (m_kupacResults.isEmpty())
        return false;
    pickKupac(m_kupacResults.first());
    return true;
}

bool NovaPonudaScreenState::_acceptFirstDobavljac()
{
    if (m_dobavljacResults.isEmpty())
        return false;
    const DobavljacPrijedlog first = m_dobavljacResults.first();
    pickDobavljac(first);
    return true;
}

bool NovaPonudaScreenState::_acceptFirstSifra()
{
    if (m_sifraResults.isEmpty())
        return false;
    // A code hit fills the whole item, prices included, just as a hit by name does.
    const ArtiklPrijedlog first = m_sifraResults.first();
    pickArticle(first);
    return true;
}

bool NovaPonudaScreenState::_acceptFirstNaziv()
{
    if (m_nazivResults.isEmpty())
        return false;
    const ArtiklPrijedlog first = m_nazivResults.first();
    pickArticle(first);
    return true;
}

QCoro::Task<bool> NovaPonudaScreenState::_savePrimatelj(QString naziv, QString oib, QString adresa, QString mjesto,
                                                        QString telefon, QString email)
{
    QPointer<NovaPonudaScreenState> self(this);
    // The trimmed name is both what is sent and what later stands in the offer's header, so the
    // two agree.
    const QString name = tesmor::trim(naziv);
    if (name.isEmpty()) {
        _showError(QStringLiteral("Unesite naziv primatelja."));
        co_return false;
    }
    NoviPrimatelj fields;
    fields.naziv = name;
    fields.oib = tesmor::trim(oib);
    fields.adresa = tesmor::trim(adresa);
    fields.mjesto = tesmor::trim(mjesto);
    fields.telefon = tesmor::trim(telefon);
    fields.email = tesmor::trim(email);
    PonudaApi &api = m_services.api;
    // The recipient dialog shows its own state; no busy state here.
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(
        QStringLiteral("Greška pri spremanju primatelja: "),
        [&api, fields]() -> QCoro::Task<void> { co_await api.insertPrimatelj(fields); }, {},
        VmOperations::Busy::hidden);
    // The request works on copies and may end after the editor is closed, so self is checked
    // before an error is shown or the header changed.
    const std::optional<QString> failure = co_await op;
    if (!self)
        co_return false;
    if (failure) {
        _showError(*failure);
        co_return false;
    }
    // The new recipient goes straight into the offer, and only after the server took it.
    m_kupac = name;
    safeNotify();
    co_return true;
}

// ---------------------------------------------------------------------------
// The item being entered

void NovaPonudaScreenState::setSifra(const QString &text)
{
    // The item's value and its field text are set together, since adding and saving read the first
    // while the field shows the second.
    m_currentItem->sifra = text;
    m_currentItem->sifraController.setText(text);
    safeNotify();
}

void NovaPonudaScreenState::setNaziv(const QString &text)
{
    m_currentItem->naziv = text;
    m_currentItem->nazivController.setText(text);
    safeNotify();
}

// Takes one edited number. The typed text is stored even if it does not parse, so the field keeps
// what the user wrote, while the item is recalculated only from a readable number. With a quantity
// of 3, typing "x" leaves the item at 3 until a number stands there again.
void NovaPonudaScreenState::editItemField(PonudaItemField field, const tesmor::TypedAmount &typed)
{
    PonudaStavka &s = *m_currentItem;
    const std::optional<double> v = typed.value();
    switch (field) {
    case PonudaItemField::kolicina:
        s.kolicinaController = typed;
        if (v)
            s.onKolicinaChanged(*v);
        break;
    case PonudaItemField::nabavna:
        s.nabavnaController = typed;
        if (v)
            s.onNabavnaChanged(*v);
        break;
    case PonudaItemField::rabat:
        s.rabatController = typed;
        if (v)
            s.onRabatChanged(*v);
        break;
    case PonudaItemField::marza:
        s.marzaController = typed;
        if (v) {
            // Set before the handler runs, as in pickArticle() and _checkMarginOnEnter().
            s.marza = *v;
            s.onMarzaChanged(*v);
        }
        break;
    case PonudaItemField::ruc:
        s.rucController = typed;
        if (v)
            s.onRucChanged(*v);
        break;
    case PonudaItemField::mpc:
        s.mpcController = typed;
        if (v)
            s.onMpcChanged(*v);
        break;
    case PonudaItemField::kupcevRabat:
        s.kupcevRabatController = typed;
        // The exception among the fields: an unreadable or emptied customer discount counts as 0,
        // so clearing the field takes the discount away.
        s.onKupcevRabatChanged(v.value_or(0));
        break;
    case PonudaItemField::pdv:
        s.pdvController = typed;
        if (v)
            s.onPdvChanged(*v);
        break;
    }
    safeNotify();
}

void NovaPonudaScreenState::_checkMarginOnEnter()
{
    PonudaStavka &s = *m_currentItem;
    // A margin that does not parse counts as the minimum itself, so it raises no error and changes
    // nothing. With a minimum of 10, a typed 8 is reported and replaced by 10, and the item is
    // recalculated from that.
    const double v = s.marzaController.value().value_or(m_minimalnaMarza);
    if (v < m_minimalnaMarza) {
        _showError(QStringLiteral("Minimalna dopuštena marža je ") + minimumText(m_minimalnaMarza) +
                   QStringLiteral("."));
        s.marza = m_minimalnaMarza;
        s.marzaController = tesmor::formatDecimalHr(m_minimalnaMarza, 1);
        s.onMarzaChanged(m_minimalnaMarza);
    }
    safeNotify();
}

bool NovaPonudaScreenState::editorNepotpun() const
{
    const PonudaStavka &s = *m_currentItem;
    // Zero is refused for quantity and purchase price but allowed for margin and RUC, which only
    // must not be negative.
    return s.naziv.isEmpty() || s.kolicina <= 0 || s.nabavna <= 0 || s.marza < 0 || s.ruc < 0;
}

bool NovaPonudaScreenState::editorIspodMinimuma() const { return m_currentItem->marza < m_minimalnaMarza; }

QString NovaPonudaScreenState::addButtonLabel() const
{
    // Missing data is named before a low margin, because the margin means little until name,
    // quantity and purchase price are there.
    if (editorNepotpun())
        return QStringLiteral("Popuni obavezna polja");
    if (editorIspodMinimuma())
        return QStringLiteral("Marža ispod minimuma (") + minimumText(m_minimalnaMarza) + QStringLiteral(")");
    return QStringLiteral("Dodaj u tablicu");
}

// Checks the current item, copies it into a new table row, remembers its price and starts an empty
// item. A refusal returns before anything is changed, so the user goes on with the same entry.
void NovaPonudaScreenState::_dodajStavkuUTablicu()
{
    PonudaStavka &c = *m_currentItem;
    // Written as !(x > 0), so that a NaN is refused along with zero and negative numbers.
    if (c.naziv.isEmpty() || !(c.kolicina > 0) || !(c.nabavna > 0)) {
        // The cursor goes to the first gap in the order name, quantity, purchase price, although
        // the message names all three.
        const QString missing = c.naziv.isEmpty() ? ponuda_form::naziv
                                : !(c.kolicina > 0) ? ponuda_form::kolicina
                                                    : ponuda_form::nabavna;
        _refuse({QStringLiteral("Unesite naziv, količinu i nabavnu cijenu."), missing});
        return;
    }
    // The tolerance absorbs rounding from recalculated prices: with a minimum of 10, a margin of
    // 9.99995 passes and 9.99 is refused.
    if (c.marza + 0.0001 < m_minimalnaMarza) {
        _refuse({QStringLiteral("Marža mora biti barem ") + minimumText(m_minimalnaMarza) +
                     QStringLiteral(" za dodavanje stavke."),
                 ponuda_form::marza});
        return;
    }
    // Still needed after the minimum check: the RUC is not covered by it, and with a minimum of 0
    // the tolerance would let a margin of -0.00005 through.
    if (c.marza < 0 || c.ruc < 0) {
        _refuse({QStringLiteral("Marža ili RUC ne smiju biti negativni!"), ponuda_form::marza});
        return;
    }
    c.napomena = tesmor::trim(m_opis);
    PonudaStavka::Values v;
    v.kolicina = c.kolicina;
    v.kupcevRabat = c.kupcevRabat;
    v.marza = c.marza;
    v.nabavna = c.nabavna;
    v.napomena = c.napomena;
    v.pdv = c.pdv;
    v.rabat = c.rabat;
    v.ruc = c.ruc;
    // The row is an object of its own, so resetting the current item below does not affect it.
    auto added = std::make_shared<PonudaStavka>(c.naziv, c.sifra, v);
    m_stavke.push_back(added);
    // The price at the time of adding is what _resetMpc() and a deletion go back to. Rows with the
    // same code and name share one entry, which holds the price of the one added last.
    m_rememberedMpc.insert(rememberKey(*added), added->mpc());
    // Told after the row is in m_stavke, so the index is that of an existing row, the last one.
    if (m_ui)
        m_ui->itemInserted(int(m_stavke.size()) - 1);
    resetCurrentItem();
    m_opis.clear();
    safeNotify();
}

void NovaPonudaScreenState::resetCurrentItem() { m_currentItem = std::make_unique<PonudaStavka>(QString(), QString()); }

// ---------------------------------------------------------------------------
// The calculator

void NovaPonudaScreenState::_onMarginCalculatorChanged(PonudaCalcField f, const tesmor::TypedAmount &typed)
{
    // The enum's value is the index into m_calc, so its order has to match the one used for
    // loading and saving the preferences.
    m_calc[int(f)] = typed;
    _saveMarginCalculatorPrefs();
    safeNotify();
}

MarginCalculatorParams NovaPonudaScreenState::_marginCalcParams() const
{
    return {_parsePctController(m_calc[0]), _parsePctController(m_calc[1]), _parsePctController(m_calc[2]),
            _parsePctController(m_calc[3])};
}

std::optional<MarginCalculatorResult> NovaPonudaScreenState::_marginCalcResult() const
{
    try {
        return MarginCalculator::calculate(_marginCalcParams());
    } catch (...) {
        // Parameters the calculator rejects by throwing become an empty result, which callers can
        // test without a try block.
        return std::nullopt;
    }
}

void NovaPonudaScreenState::_applyMarginCalculatorToCurrentItem()
{
    const std::optional<MarginCalculatorResult> r = _marginCalcResult();
    if (!r) {
        _showError(QStringLiteral("Provjerite parametre kalkulatora marže."));
        return;
    }
    PonudaStavka &s = *m_currentItem;
    // The multiplier works on the purchase price, so without a positive one there is nothing to
    // apply it to.
    if (!(s.nabavna > 0)) {
        _refuse({QStringLiteral("Unesite nabavnu cijenu prije primjene kalkulatora."), ponuda_form::nabavna});
        return;
    }
    const MarginCalculatorParams p = _marginCalcParams();
    // Discount and VAT go in before the price, so that onMpcChanged() works back from the new
    // price with the calculator's own values.
    s.kupcevRabat = p.customerDiscountPct;
    s.kupcevRabatController = priceFormat(p.customerDiscountPct);
    s.pdv = p.vatPct;
    s.pdvController = priceFormat(p.vatPct);
    // A purchase price of 40 with a multiplier of 1.5 gives a selling price of 60.
    const double price = s.nabavna * r->multiplier;
    s.onMpcChanged(price);
    // Written after the recalculation, so the field ends up showing this price.
    s.mpcController = priceFormat(price);
    safeNotify();
}

// ---------------------------------------------------------------------------
// Items, totals, re-pricing

double NovaPonudaScreenState::ukupno() const
{
    // Adds the rows' ukupno(), while ukupnoBezPdv() adds their iznos(); both give 0 for an empty
    // table.
    double sum = 0;
    for (const Item &s : m_stavke)
        sum += s->ukupno();
    return sum;
}

double NovaPonudaScreenState::ukupnoBezPdv() const
{
    double sum = 0;
    for (const Item &s : m_stavke)
        sum += s->iznos();
    return sum;
}

double NovaPonudaScreenState::ukupniRuc() const { return ponude::ukupniRuc(m_stavke); }

bool NovaPonudaScreenState::imaIspodMinimuma() const
{
    for (const Item &s : m_stavke)
        if (s->marza < m_minimalnaMarza)
            return true;
    return false;
}

double NovaPonudaScreenState::zbrojMpc() const
{
    double sum = 0;
    for (const Item &s : m_stavke)
        sum += s->mpc();
    return sum;
}

double NovaPonudaScreenState::sPlus() const
{
    double sum = 0;
    for (const Item &s : m_stavke) {
        const double m = s->mpc();
        // Zero and negative prices are left out, so the sum is above 0 as soon as one row has a
        // positive price. It is the base for udio() and for the factor in _recalculateAll().
        if (m > 0)
            sum += m;
    }
    return sum;
}

// A row's part of the price sum in percent: 30 out of 80 gives 37.5. A sum of 0 gives 0 instead of
// a division by zero.
double NovaPonudaScreenState::udio(const PonudaStavka &s, double sp) const { return sp > 0 ? s.mpc() / sp * 100 : 0; }

bool NovaPonudaScreenState::rowWarning(const PonudaStavka &s) const
{
    return s.marza < 0 || s.ruc < 0 || s.marza < m_minimalnaMarza;
}

void NovaPonudaScreenState::setPrice(PonudaStavka &s, double p)
{
    // Field text and calculation are changed together here, so the methods that re-price rows go
    // through this one and cannot leave the two apart.
    s.mpcController = priceFormat(p);
    s.onMpcChanged(p);
}

// Removes one row, found by its address and not by its content, so of two equal rows exactly the
// chosen one goes. An unknown pointer changes nothing.
void NovaPonudaScreenState::_obrisiStavku(const PonudaStavka *item)
{
    auto it = std::find_if(m_stavke.begin(), m_stavke.end(), [item](const Item &s) { return s.get() == item; });
    if (it == m_stavke.end())
        return;
    const int index = int(it - m_stavke.begin());
    // Keeps the row alive after the erase, for its key below and for the screen that is handed it.
    const Item gone = *it;
    // Called before the erase, while the index still belongs to this row.
    if (m_ui)
        m_ui->itemRemoving(index, gone);
    m_stavke.erase(it);
    m_rememberedMpc.remove(rememberKey(*gone));
    // The remaining rows go back to their remembered prices, which undoes an earlier re-pricing. A
    // row without an entry, such as one that shared the deleted row's key, keeps its current
    // price.
    for (const Item &s : m_stavke) {
        const auto found = m_rememberedMpc.constFind(rememberKey(*s));
        if (found != m_rememberedMpc.cend())
            setPrice(*s, *found);
    }
    safeNotify();
}

// Scales the prices so that the positive ones add up to the given total, keeping their
// proportions. The sum is of the rows' mpc() values; quantities are not multiplied in here.
void NovaPonudaScreenState::_recalculateAll(double total)
{
    const double sp = sPlus();
    // Without a positive price there is no base for a factor, and a total that is zero, negative
    // or NaN is ignored.
    if (sp == 0 || !(total > 0))
        return;
    // Prices of 30 and 50 with a total of 100 give 1.25, so the rows become 37.5 and 62.5.
    const double factor = total / sp;
    for (const Item &s : m_stavke)
        setPrice(*s, s->mpc() * factor);
    safeNotify();
}

bool NovaPonudaScreenState::_recalculateAllByPercent(double percent)
{
    if (m_stavke.empty())
        return false;
    // Minus 20 percent gives 0.8, so a price of 50 becomes 40. Minus 100 or less would give a zero
    // or negative factor and is refused, as is a number that is not finite.
    const double f = 1 + percent / 100;
    if (!std::isfinite(f) || f <= 0)
        return false;
    for (const Item &s : m_stavke)
        setPrice(*s, s->mpc() * f);
    safeNotify();
    return true;
}

void NovaPonudaScreenState::_resetMpc()
{
    // Without a remembered price a row is set to the one it already has.
    for (const Item &s : m_stavke)
        setPrice(*s, m_rememberedMpc.value(rememberKey(*s), s->mpc()));
    safeNotify();
}

// ---------------------------------------------------------------------------
// Saving

QString NovaPonudaScreenState::saveButtonLabel() const
{
    if (imaIspodMinimuma())
        return QStringLiteral("Ispravi marže ispod minimuma");
    return QStringLiteral("Spremi i otvori PDF");
}

// Checks the form, builds the record and runs the save. The checks go from margins through header
// and items to text lengths, and the first that fails ends the call before anything is sent.
QCoro::Task<void> NovaPonudaScreenState::_spremiPonudu()
{
    // A second press while this runs is kept off by the save button's work
    // group (kept by the screen across its rebuilds), not here.
    for (const Item &s : m_stavke)
        if (s->marza < 0 || s->ruc < 0) {
            _showError(QStringLiteral("Neke stavke imaju negativnu maržu ili RUC! Ispravi prije spremanja."));
            co_return;
        }
    // Built up front because both the check below and the warning inside the save use it.
    const QString belowMinimum = QStringLiteral("Neke stavke imaju maržu manju od minimalne (") +
                                 minimumText(m_minimalnaMarza) + QStringLiteral("). Ispravi prije spremanja.");
    for (const Item &s : m_stavke)
        if (s->marza + 0.0001 < m_minimalnaMarza) {
            safeNotify();
            _showError(belowMinimum);
            co_return;
        }
    // A text of blanks only counts as empty: no offer goes out to a blank
    // recipient or supplier.
    if (tesmor::isBlank(m_kupac)) {
        _refuse({QStringLiteral("Unesite kupca."), ponuda_form::kupac});
        co_return;
    }
    if (tesmor::isBlank(m_dobavljac)) {
        _refuse({QStringLiteral("Unesite dobavljača."), ponuda_form::dobavljac});
        co_return;
    }
    if (tesmor::isBlank(m_veza)) {
        _refuse({QStringLiteral("Unesite vezu na dokument (npr. broj narudžbenice)."), ponuda_form::veza});
        co_return;
    }
    if (m_stavke.empty()) {
        _refuse({QStringLiteral("Dodajte barem jednu stavku."), ponuda_form::sifra});
        co_return;
    }
    // A text past its field's limit is named before anything is sent.
    {
        namespace typed = tesmor::limits::offer;
        struct Typed
        {
            const tesmor::limits::FieldLimit *limit;
            QString text;
            QString field; // an item's texts stand in its row, no field
        };
        // Measured after trimming, as the texts are sent, so blanks at the ends do not push a text
        // over its limit.
        std::vector<Typed> texts{{&typed::kupac, tesmor::trim(m_kupac), ponuda_form::kupac},
                                 {&typed::dobavljac, tesmor::trim(m_dobavljac), ponuda_form::dobavljac},
                                 {&typed::veza, tesmor::trim(m_veza), ponuda_form::veza},
                                 {&typed::napomena, tesmor::trim(m_napomena), ponuda_form::napomena}};
        for (const Item &s : m_stavke) {
            texts.push_back({&typed::sifra, tesmor::trim(s->sifra), {}});
            texts.push_back({&typed::naziv, tesmor::trim(s->naziv), {}});
            texts.push_back({&typed::opis, tesmor::trim(s->napomena), {}});
        }
        // The first text over its limit is the one reported, the header's before the items'. For
        // an item the field name is empty, so _refuse() shows the text without pointing anywhere.
        for (const Typed &t : texts)
            if (const std::optional<QString> refusal = tesmor::limits::tooLong(*t.limit, t.text)) {
                _refuse({*refusal, t.field});
                co_return;
            }
    }

    Ponuda record;
    record.brojPonude = QString();
    record.kupac = tesmor::trim(m_kupac);
    record.datum = m_datum;
    record.ukupno = ukupno();
    record.napomena = tesmor::trim(m_napomena);
    // The items are copied, so edits made in the table while the save runs do not reach this
    // record.
    for (const Item &s : m_stavke)
        record.stavke.append(*s);
    record.ukupniRuc = ponude::ukupniRuc(record.stavke);
    record.vezaDokument = tesmor::trim(m_veza);
    record.dobavljacNaziv = tesmor::trim(m_dobavljac);
    record.prihvacena = false;
    // A validity that does not parse or does not fit an int becomes 30 days: "15" gives 15, an
    // empty field 30.
    const std::optional<qint64> days = tesmor::parseInteger(m_valjanost);
    record.daniValjanja = days && *days >= INT_MIN && *days <= INT_MAX ? int(*days) : 30;

    // Tested without the 0.0001 tolerance of the check above, so a margin of 9.99995 with a
    // minimum of 10 gets this far and ends in the warning inside the save.
    bool strictlyBelow = false;
    for (const Item &s : m_stavke)
        strictlyBelow = strictlyBelow || s->marza < m_minimalnaMarza;
    // Stays empty for a supplier typed by hand, who is then sent by name alone.
    PonudaSupplierRef ref;
    if (m_odabraniDobavljac) {
        const DobavljacPrijedlog &pick = *m_odabraniDobavljac;
        // A supplier from primke goes into a field of its own with OIB, town and source, so that
        // its id is not taken for a dobavljacId.
        if (pick.isPrimke()) {
            ref.primkeSupplierId = pick.id;
            ref.dobavljacOib = pick.oib;
            ref.dobavljacMjesto = pick.mjesto;
            ref.dobavljacSource = QStringLiteral("primke");
        } else {
            ref.dobavljacId = pick.id;
        }
    }
    // The same content as an offer already stored from this form is that
    // offer: its PDF is written, nothing is stored again. An edit since then
    // (the note that made the PDF fail, say) replaces that offer's content:
    // the form still makes one offer, never a second.
    const bool unchanged = m_stored && sameStored(m_stored->sent, record) && sameStored(m_stored->supplier, ref);
    // Copies only: the save runs to its end when the editor closes meanwhile.
    ponude::PonudaSaveInput input{record, ref, unchanged ? std::optional<Ponuda>(m_stored->saved) : std::nullopt,
                                  m_stored && !unchanged ? std::optional<Ponuda>(m_stored->saved) : std::nullopt,
                                  m_imePrezime.value_or(QString()),
                                  QStringLiteral("Kupac: ") + m_kupac + QStringLiteral(", Iznos: ") +
                                      priceFormat(ukupnoSPdv()) + kEuro};
    // Copied for the running save, which therefore does not read the services through this object.
    const NovaPonudaServices services = m_services;
    QPointer<NovaPonudaScreenState> self(this);
    auto save = [self, services, input, strictlyBelow, belowMinimum]() -> QCoro::Task<void> {
        if (strictlyBelow) {
            if (!self)
                co_return;
            self->safeNotify();
            if (self->m_ui)
                self->m_ui->showSnack(QString::fromUtf8("⚠️ ") + belowMinimum, PonudaSnackKind::warning, 3000, {});
            co_return;
        }
        // Notes the stored offer at the moment it is reported, not at the end of the save. If a
        // later step throws, m_stored is already set, and the next press finds the offer there.
        std::function<void(Ponuda)> onStored = [self, sent = input.offer, ref = input.supplier](Ponuda saved) {
            if (self)
                self->m_stored = std::make_unique<StoredPonuda>(StoredPonuda{sent, ref, std::move(saved)});
        };
        QCoro::Task<WrittenFile> saving = ponude::runPonudaSave(services, input, onStored);
        const WrittenFile written = co_await std::move(saving);
        if (!self)
            co_return;
        // The PDF may have gone to the documents folder (a cancelled
        // chooser): the message says where it is.
        if (self->m_ui)
            self->m_ui->showSnack(QStringLiteral("Ponuda je uspješno spremljena. ") + written.said,
                                  PonudaSnackKind::success, 8000, {});
        // Also drops m_stored, so the next save from this form makes a new offer.
        self->clearAfterSave();
    };
    // The prefix is empty because the fitting one is known only afterwards, from whether the offer
    // got stored.
    QCoro::Task<std::optional<QString>> op = m_ops.attempt(QString(), save);
    const std::optional<QString> failure = co_await op;
    if (!failure || !self)
        co_return;
    // Once the offer is stored, only its document is missing: saying the
    // save failed would send the user to store it again.
    if (m_stored)
        _showError(QStringLiteral("Ponuda je spremljena, ali PDF nije izrađen: ") + *failure);
    else
        _showError(QStringLiteral("Greška pri spremanju ponude: ") + *failure);
}

void NovaPonudaScreenState::clearAfterSave()
{
    m_kupac.clear();
    m_dobavljac.clear();
    m_veza.clear();
    m_opis.clear();
    m_odabraniDobavljac.reset();
    m_stavke.clear();
    resetCurrentItem();
    // A new offer starts with the current time, not with the date of the one just saved.
    m_datum = QDateTime::currentDateTime();
    m_rememberedMpc.clear();
    m_stored.reset();
    // The note is the stored offer's own: the next offer starts without it,
    // so it is never sent, unseen, with another customer's offer. The
    // validity is a habit of the shop and stays, saved as it is now.
    m_napomena.clear();
    // These two are what hasUnsavedWork() compares with, so the cleared form does not count as
    // changed.
    m_savedNapomena = m_napomena;
    m_savedValjanost = m_valjanost;
    safeNotify();
}

bool NovaPonudaScreenState::hasUnsavedWork() const
{
    const bool entering = !tesmor::isBlank(m_currentItem->sifra) || !tesmor::isBlank(m_currentItem->naziv) ||
                          !tesmor::isBlank(m_opis);
    // The offer being saved runs on copies and is not lost by closing, so meanwhile only an item
    // started in the entry row counts.
    if (saving())
        return entering;
    // Note and validity are compared with their saved texts because a validity left over from the
    // last offer is not new work.
    return entering || !m_stavke.empty() || !tesmor::isBlank(m_kupac) || !tesmor::isBlank(m_dobavljac) ||
           !tesmor::isBlank(m_veza) || m_napomena != m_savedNapomena || m_valjanost != m_savedValjanost;
}

QString NovaPonudaScreenState::unsavedWorkText() const
{
    // Without items the text leaves out the count, so the user is not told about zero items.
    if (m_stavke.empty())
        return QStringLiteral("Ponuda nije spremljena. Upisani podaci bit će izgubljeni.");
    return QStringLiteral("Ponuda nije spremljena. Stavke ponude (%1) i upisani podaci bit će izgubljeni.")
        .arg(tesmor::formatIntHr(m_stavke.size()));
}

std::optional<qint64> NovaPonudaScreenState::keptOfferId() const
{
    // There is an id only between the storing of an offer and the clearing of the form, as when
    // the offer was stored but its document failed.
    if (!m_stored)
        return std::nullopt;
    return m_stored->saved.id;
}

// ---------------------------------------------------------------------------
// Errors and small rules

void NovaPonudaScreenState::_showError(const QString &message)
{
    // One error at a time: while one is showing, further messages are dropped and not queued.
    if (m_errorShowing || !m_ui)
        return;
    // Set before the call, so a callback run from within showSnack() is not overwritten and the
    // flag cannot stay stuck.
    m_errorShowing = true;
    QPointer<NovaPonudaScreenState> self(this);
    m_ui->showSnack(message, PonudaSnackKind::error, 4000, [self] {
        if (self)
            self->m_errorShowing = false;
    });
}

void NovaPonudaScreenState::_refuse(const tesmor::FieldRefusal &refusal)
{
    _showError(refusal.text);
    // Points at the field even when _showError() dropped the message because another is still
    // showing.
    if (m_ui && !refusal.field.isEmpty())
        m_ui->pointAt(refusal.field);
}

bool NovaPonudaScreenState::_isValidNumber(const tesmor::TypedAmount &typed) { return typed.value().has_value(); }

// Unreadable or empty text counts as 0, so the calculator always gets four numbers.
double NovaPonudaScreenState::_parsePctController(const tesmor::TypedAmount &typed) { return typed.value().value_or(0); }

// Code "A1" and name "Vijak" give "A1_Vijak". The price memory hangs on these two texts, so a row
// whose code or name changes no longer finds its entry.
QString NovaPonudaScreenState::rememberKey(const PonudaStavka &s) { return s.sifra + QLatin1Char('_') + s.naziv; }

QString NovaPonudaScreenState::minimumText(double m) { return tesmor::formatPercentHr(m, 1); }

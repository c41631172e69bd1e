/*
 * Holds the goods-return form's data, checks it and saves it, telling the screen of changes
 * through safeNotify and of messages and row changes through PovratRobeUi, which may be null.
 * Setters and picks fill the header and the item being entered; dodajStavku moves that item into
 * the list; spremi copies the whole into a draft and runs the save under m_ops. m_stored links one
 * save to the next: it is set once a return is stored, and dropped by a change to the supplier,
 * date, note or items, since the stored return no longer matches the form.
 */
#include "povrat_robe/vm/povrat_robe_state.h"

#include "core/offers/ponuda_api.h"
#include "core/text/field_limit_check.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "utils/hr_format.h"
#include "utils/newest_only.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <QDir>
#include <QPointer>

using tesmor::trim;

PovratRobeState::PovratRobeState(PovratServices services, PovratRobeUi *ui, QObject *parent)
    : SafeChangeNotifier(parent), m_services(std::move(services)), m_ui(ui)
{
}

void PovratRobeState::loadUser()
{
    // A missing preference and one of spaces only both end in the fallback name. Until this method
    // runs m_izdavatelj holds no value, and spremi then passes on an empty string.
    const QString name = trim(m_services.prefs.getString(QStringLiteral("ime_prezime")).value_or(QString()));
    m_izdavatelj = name.isEmpty() ? QStringLiteral("Nepoznati korisnik") : name;
    safeNotify();
}

QCoro::Task<void> PovratRobeState::logOpened()
{
    co_await m_services.logger.access(QString::fromLatin1(kModule), QStringLiteral("Otvoren ekran PovratRobeScreen"));
}

void PovratRobeState::setDatum(const QDate &d)
{
    // An invalid or unchanged date must leave before forgetStored: otherwise merely reporting the
    // same date again would drop the stored return, and the next save would start without it.
    if (!d.isValid() || d == m_datum)
        return;
    m_datum = d;
    forgetStored();
    safeNotify();
}

void PovratRobeState::setDobavljac(const QString &text)
{
    if (text == m_dobavljac)
        return;
    m_dobavljac = text;
    // The comparison ignores outer spaces of the typed text: with "Drvo" chosen, "Drvo " keeps the
    // hit and "Drv" drops it. A hit without a name has nothing to compare with and stays until it
    // is cleared or replaced.
    if (m_odabrani && !m_odabrani->naziv.isEmpty() && trim(text) != m_odabrani->naziv)
        m_odabrani.reset();
    forgetStored();
    safeNotify();
}

void PovratRobeState::clearDobavljac()
{
    m_dobavljac.clear();
    m_odabrani.reset();
    // Without this acceptFirstDobavljac could still take a suggestion that belongs to the erased
    // text.
    m_dobavljacHits.clear();
    forgetStored();
    safeNotify();
}

void PovratRobeState::setNapomena(const QString &text)
{
    if (text == m_napomena)
        return;
    m_napomena = text;
    forgetStored();
    safeNotify();
}

namespace {

// The search's suggestions as the return form keeps them. The combined search
// builds its own suppliers' hits from their records, so their id is a whole
// number whenever it is there.
QList<DobavljacHit> supplierHits(const QList<DobavljacPrijedlog> &rows)
{
    QList<DobavljacHit> hits;
    for (const DobavljacPrijedlog &r : rows)
        hits << DobavljacHit{r.id, r.naziv, r.oib, r.mjesto, r.email, r.telefon, !r.isPrimke()};
    return hits;
}

QList<ArtiklHit> articleHits(const QList<ArtiklPrijedlog> &rows)
{
    QList<ArtiklHit> hits;
    for (const ArtiklPrijedlog &r : rows)
        hits << ArtiklHit{r.sifra, r.naziv};
    return hits;
}

} // namespace

// Not a coroutine itself: it hands back the task of newestOnly, with the supplier field's own
// counter and hit list. The lambda holds only the API reference, not this object.
QCoro::Task<std::optional<QList<DobavljacHit>>> PovratRobeState::searchDobavljaci(QString text)
{
    PonudaApi &api = m_services.api;
    return tesmor::newestOnly<DobavljacHit>(this, std::move(text), m_dobavljacGen, m_dobavljacHits,
                                            [&api](QString q) -> QCoro::Task<QList<DobavljacHit>> {
                                                const QList<DobavljacPrijedlog> rows =
                                                    co_await api.searchDobavljaciCombined(q);
                                                co_return supplierHits(rows);
                                            });
}

// Code and name searches both give articles but keep separate counters and lists, so typing in one
// field does not outdate the other's answer.
QCoro::Task<std::optional<QList<ArtiklHit>>> PovratRobeState::searchSifra(QString text)
{
    PonudaApi &api = m_services.api;
    return tesmor::newestOnly<ArtiklHit>(this, std::move(text), m_sifraGen, m_sifraHits,
                                         [&api](QString q) -> QCoro::Task<QList<ArtiklHit>> {
                                             const QList<ArtiklPrijedlog> rows = co_await api.searchStavkeBySifraCombined(q);
                                             co_return articleHits(rows);
                                         });
}

QCoro::Task<std::optional<QList<ArtiklHit>>> PovratRobeState::searchNaziv(QString text)
{
    PonudaApi &api = m_services.api;
    return tesmor::newestOnly<ArtiklHit>(this, std::move(text), m_nazivGen, m_nazivHits,
                                         [&api](QString q) -> QCoro::Task<QList<ArtiklHit>> {
                                             const QList<ArtiklPrijedlog> rows = co_await api.searchStavkeByNazivCombined(q);
                                             co_return articleHits(rows);
                                         });
}

void PovratRobeState::pickDobavljac(const DobavljacHit &hit)
{
    // The text becomes the hit's own name, so if the screen reports that text back, setDobavljac
    // sees no change and the hit stays chosen.
    m_dobavljac = hit.naziv;
    m_odabrani = hit;
    forgetStored();
    safeNotify();
}

// Overwrites both code and name, so a part the hit lacks empties its field; a quantity already
// typed is kept. The stored return is not forgotten here or in the three item setters, because the
// entry is not part of the draft until dodajStavku.
void PovratRobeState::pickArtikl(const ArtiklHit &hit)
{
    m_sifra = hit.sifra.value_or(QString());
    m_naziv = hit.naziv.value_or(QString());
    if (m_kolicina.isBlank())
        m_kolicina = QStringLiteral("1");
    safeNotify();
}

// The three accept methods go through the pick methods, so a hit taken this way has the same
// effects as a chosen one. With no hits nothing changes and nobody is notified.
bool PovratRobeState::acceptFirstDobavljac()
{
    if (m_dobavljacHits.isEmpty())
        return false;
    pickDobavljac(m_dobavljacHits.first());
    return true;
}

bool PovratRobeState::acceptFirstSifra()
{
    if (m_sifraHits.isEmpty())
        return false;
    pickArtikl(m_sifraHits.first());
    return true;
}

bool PovratRobeState::acceptFirstNaziv()
{
    if (m_nazivHits.isEmpty())
        return false;
    pickArtikl(m_nazivHits.first());
    return true;
}

void PovratRobeState::setSifra(const QString &text)
{
    m_sifra = text;
    safeNotify();
}

void PovratRobeState::setNaziv(const QString &text)
{
    m_naziv = text;
    safeNotify();
}

void PovratRobeState::setKolicina(const tesmor::TypedAmount &typed)
{
    m_kolicina = typed;
    safeNotify();
}

// A refusal with an empty field key is only said, without moving the focus. With no screen
// attached it is dropped, and the caller still stops.
void PovratRobeState::refuse(const tesmor::FieldRefusal &refusal)
{
    if (!m_ui)
        return;
    m_ui->showSnack(refusal.text, PovratSnack::error);
    if (!refusal.field.isEmpty())
        m_ui->pointAt(refusal.field);
}

// The code may stay blank; only the name and a quantity above zero are required.
bool PovratRobeState::canAddItem() const
{
    return !trim(m_naziv).isEmpty() && m_kolicina.positive().has_value();
}

bool PovratRobeState::dodajStavku()
{
    if (!canAddItem()) {
        // The name is looked at first, so when both are wrong the focus goes to the name, and to
        // the quantity only when the name is there.
        refuse({QStringLiteral("Unesite naziv i količinu (količina > 0)."),
                trim(m_naziv).isEmpty() ? povrat_form::naziv : povrat_form::kolicina});
        return false;
    }
    // Must come before the three fields are emptied, as it reads them. The canAddItem check above
    // ensures that positive() has a value here.
    m_stavke.append(PovratStavka{trim(m_sifra), trim(m_naziv), m_kolicina.positive()});
    m_sifra.clear();
    m_naziv.clear();
    m_kolicina = {};
    forgetStored();
    // The screen hears of the row after it is in the list and before the general notification. The
    // index is that of the new last row: with two items already there, the third is reported as 2.
    if (m_ui)
        m_ui->itemInserted(int(m_stavke.size()) - 1);
    safeNotify();
    return true;
}

void PovratRobeState::obrisiStavku(int index)
{
    if (index < 0 || index >= m_stavke.size())
        return;
    // Taken out as a copy because the screen is told after the removal, when the list can no
    // longer give the row at that index.
    const PovratStavka removed = m_stavke.takeAt(index);
    forgetStored();
    if (m_ui)
        m_ui->itemRemoving(index, removed);
    safeNotify();
}

// Date and issuer never count as work. With only a supplier typed the answer is true, but false
// while a save runs, although the field is still filled until that save ends.
bool PovratRobeState::hasUnsavedWork() const
{
    const bool entering = !tesmor::isBlank(m_sifra) || !tesmor::isBlank(m_naziv) || !m_kolicina.isBlank();
    if (saving())
        return entering;
    return entering || !m_stavke.isEmpty() || !tesmor::isBlank(m_dobavljac) || !tesmor::isBlank(m_napomena);
}

QString PovratRobeState::unsavedWorkText() const
{
    if (m_stavke.isEmpty())
        return QStringLiteral("Povrat robe nije spremljen. Upisani podaci bit će izgubljeni.");
    return QStringLiteral("Povrat robe nije spremljen. Stavke povrata (%1) i upisani podaci bit će izgubljeni.")
        .arg(tesmor::formatIntHr(m_stavke.size()));
}

// The values are matched to PovratDraft's members by position, so their order here must follow the
// struct. Supplier and note are trimmed; items were trimmed when they were added.
PovratDraft PovratRobeState::draft() const
{
    return {trim(m_dobavljac), m_odabrani, m_datum, trim(m_napomena), m_stavke};
}

// Refuses on the first problem found, in the order supplier, items, note length, so one message is
// shown at a time. After that it works on copies, and the outcome comes back in one of two ways:
// the body clears the form on success, the failure hook words the error.
QCoro::Task<void> PovratRobeState::spremi()
{
    // A second press while this runs is kept off by the pressed control's
    // work group (shared with its floating twin), not here.
    if (trim(m_dobavljac).isEmpty()) {
        refuse({QStringLiteral("Unesite dobavljača."), povrat_form::dobavljac});
        co_return;
    }
    if (m_stavke.isEmpty()) {
        refuse({QStringLiteral("Dodajte barem jednu stavku povrata."), povrat_form::sifra});
        co_return;
    }
    if (const auto refusal = tesmor::limits::tooLong(tesmor::limits::povrat::napomena, m_napomena)) {
        refuse({*refusal, povrat_form::napomena});
        co_return;
    }
    // The form may be closed while the save is waiting. The guarded pointer tells whether this
    // object still exists, and the copies below let the save run on without reading it.
    QPointer<PovratRobeState> self(this);
    const PovratServices services = m_services;
    const PovratDraft d = draft();
    const QString izdavatelj = m_izdavatelj.value_or(QString());
    // Empty for a first save. After one that stored the return but failed later, and with no edit
    // since, it hands that return to the next run.
    const std::optional<StoredPovrat> stored = m_stored;
    auto body = [self, services, d, izdavatelj, stored]() -> QCoro::Task<void> {
        // Called from within the save, before its later steps are over, so a failure after it
        // still finds m_stored set.
        std::function<void(StoredPovrat)> onStored = [self](StoredPovrat s) {
            if (self)
                self->m_stored = std::move(s);
        };
        QCoro::Task<WrittenFile> saving = runPovratSave(services, d, izdavatelj, stored, onStored);
        const WrittenFile saved = co_await saving;
        // The file is already written at this point; with the form gone there is only nothing left
        // to say or clear.
        if (!self)
            co_return;
        // The PDF may have gone to the documents folder (a cancelled
        // chooser): the message says where it is.
        if (self->m_ui)
            self->m_ui->showSnack(QStringLiteral("Povrat robe uspješno spremljen. ") + saved.said, PovratSnack::success);
        // Date, issuer and the item being entered are left as they are. m_stored must go too, or
        // the next return would be taken for the one just finished.
        self->m_stavke.clear();
        self->m_dobavljac.clear();
        self->m_napomena.clear();
        self->m_odabrani.reset();
        self->m_stored.reset();
        self->safeNotify();
    };
    VmOperations::Hooks hooks;
    hooks.onFailure = [self] {
        if (!self || !self->m_ops.error())
            return;
        // Once the return is stored only its document is missing: saying the
        // save failed would send the user to store it again.
        const QString prefix = self->m_stored ? QStringLiteral("Povrat robe je spremljen, ali PDF nije izrađen: ")
                                              : QStringLiteral("Greška pri spremanju: ");
        // Replaces the bare error with the full sentence, so that the state and the message agree:
        // "X" after a stored return becomes "Povrat robe je spremljen, ali PDF nije izrađen: X".
        self->m_ops.setError(prefix + *self->m_ops.error());
        if (self->m_ui)
            self->m_ui->showSnack(*self->m_ops.error(), PovratSnack::error);
    };
    QCoro::Task<void> op = m_ops.run(QString(), body, hooks);
    // Waiting here keeps `body` and `hooks`, which are locals of this coroutine, in place until
    // the save has ended.
    co_await op;
}

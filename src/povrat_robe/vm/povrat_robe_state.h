#pragma once
// Everything the goods-return form knows and does without a widget: the
// supplier with its chosen hit, the item being entered, the item list, the
// date, the issuer, the three suggestion searches and the save. The screen
// mirrors this state in its widgets and reports the user's edits to it.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "povrat_robe/models/povrat_models.h"
#include "povrat_robe/vm/povrat_save_flow.h"
#include "utils/typed_amount.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include "core/api/state/field_refusal.h"

#include <QString>
#include <optional>

enum class PovratSnack { success, error };

// The keys of the form's fields a refusal points at.
namespace povrat_form {
inline const QString dobavljac = QStringLiteral("dobavljac");
inline const QString sifra = QStringLiteral("sifra"); // the item entry's first field
inline const QString naziv = QStringLiteral("naziv");
inline const QString kolicina = QStringLiteral("kolicina");
inline const QString napomena = QStringLiteral("napomena");
} // namespace povrat_form

// What the form's state asks of its screen; tests answer with a recorder.
class PovratRobeUi
{
public:
    virtual ~PovratRobeUi() = default;
    virtual void showSnack(const QString &message, PovratSnack kind) = 0;
    // The field a refusal names takes the focus and comes into view (its
    // words are shown by showSnack): one of the keys of povrat_form.
    virtual void pointAt(const QString &field) { (void)field; }
    // A row was appended at `index`.
    virtual void itemInserted(int index) { (void)index; }
    // The row at `index` is leaving; `item` is how it looked.
    virtual void itemRemoving(int index, const PovratStavka &item) { (void)index, (void)item; }
};

class PovratRobeState : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static constexpr const char *kModule = "Povrat robe";

    PovratRobeState(PovratServices services, PovratRobeUi *ui, QObject *parent = nullptr);

    // The issuer from the preference "ime_prezime" ("Nepoznati korisnik" when missing).
    void loadUser();
    // The audit line of the form's opening.
    QCoro::Task<void> logOpened();

    // ---- Header.
    const std::optional<QString> &izdavatelj() const { return m_izdavatelj; }
    QString izdavateljText() const { return m_izdavatelj.value_or(QStringLiteral("Nepoznato")); }
    const QDate &datum() const { return m_datum; }
    void setDatum(const QDate &d);
    const QString &dobavljac() const { return m_dobavljac; }
    // An edit of the supplier text: a chosen hit it no longer names is dropped.
    void setDobavljac(const QString &text);
    void clearDobavljac();
    const std::optional<DobavljacHit> &odabrani() const { return m_odabrani; }
    const QString &napomena() const { return m_napomena; }
    void setNapomena(const QString &text);

    // ---- Suggestions: each keeps its answer only while it is the newest of
    // its field; an older one that ends later answers nothing.
    QCoro::Task<std::optional<QList<DobavljacHit>>> searchDobavljaci(QString text);
    QCoro::Task<std::optional<QList<ArtiklHit>>> searchSifra(QString text);
    QCoro::Task<std::optional<QList<ArtiklHit>>> searchNaziv(QString text);
    const QList<DobavljacHit> &dobavljacHits() const { return m_dobavljacHits; }
    const QList<ArtiklHit> &sifraHits() const { return m_sifraHits; }
    const QList<ArtiklHit> &nazivHits() const { return m_nazivHits; }
    void pickDobavljac(const DobavljacHit &hit);
    // The quantity becomes "1" when it is blank.
    void pickArtikl(const ArtiklHit &hit);
    // Take the first hit of the field's last search; false when there is none.
    bool acceptFirstDobavljac();
    bool acceptFirstSifra();
    bool acceptFirstNaziv();

    // ---- The item being entered.
    const QString &sifra() const { return m_sifra; }
    const QString &naziv() const { return m_naziv; }
    const tesmor::AmountText &kolicina() const { return m_kolicina.shown(); }
    void setSifra(const QString &text);
    void setNaziv(const QString &text);
    void setKolicina(const tesmor::TypedAmount &typed);
    bool canAddItem() const;
    // Adds the entered item (true), or shows why it cannot (false).
    bool dodajStavku();

    // ---- Items.
    const QList<PovratStavka> &stavke() const { return m_stavke; }
    void obrisiStavku(int index);

    // ---- Saving.
    bool saving() const { return m_ops.busy(); }
    QCoro::Task<void> spremi();
    // A return stored by an earlier save whose later steps failed.
    bool holdsStoredReturn() const { return m_stored.has_value(); }

    // Whether leaving the form would lose typed work: a supplier, a note,
    // items, or an item being entered. A save under way keeps its own copy
    // and runs to its end, so then only the item being entered counts.
    bool hasUnsavedWork() const;
    // What the leave question says about it.
    QString unsavedWorkText() const;

private:
    // A field's refusal: said, and the field pointed at.
    void refuse(const tesmor::FieldRefusal &refusal);
    void forgetStored() { m_stored.reset(); }
    PovratDraft draft() const;

    PovratServices m_services;
    PovratRobeUi *m_ui;
    VmOperations m_ops{*this};

    std::optional<QString> m_izdavatelj;
    QDate m_datum = QDate::currentDate();
    QString m_dobavljac, m_napomena, m_sifra, m_naziv;
    tesmor::TypedAmount m_kolicina;
    std::optional<DobavljacHit> m_odabrani;
    QList<PovratStavka> m_stavke;
    QList<DobavljacHit> m_dobavljacHits;
    QList<ArtiklHit> m_sifraHits, m_nazivHits;
    quint64 m_dobavljacGen = 0, m_sifraGen = 0, m_nazivGen = 0;
    std::optional<StoredPovrat> m_stored;
};

#pragma once
// Everything the offer editor knows and does without a widget: the header
// texts, the item being entered with the calculator, the item list with its
// remembered prices, the totals and flags, adding, removing and re-pricing
// items, the suggestion searches and the save. The screen mirrors this state
// in its widgets and reports the user's edits to it.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "ponude/vm/ponuda_snack_kind.h"
#include "ponude/vm/ponuda_save_flow.h"
#include "core/offers/kupac.h"
#include "ponude/models/margin_calculator.h"
#include "core/offers/ponuda_stavka.h"
#include "core/offers/artikl_prijedlog.h"
#include "core/offers/dobavljac_prijedlog.h"
#include "utils/file_opener.h"
#include "utils/typed_amount.h"

#include <QCoro/QCoroTask>
#include "core/api/state/field_refusal.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CompanyProfileStore;
class PonudaApi;
class Preferences;
class UserActivityLogger;

// What the editor's state asks of its screen; tests answer with a recorder.
class NovaPonudaUi
{
public:
    virtual ~NovaPonudaUi() = default;
    // Shows a snack bar; `closed` runs once it has gone (timed out or replaced).
    virtual void showSnack(const QString &message, PonudaSnackKind kind, int durationMs,
                           std::function<void()> closed) = 0;
    // The field a refusal names takes the focus and comes into view (its
    // words are shown by showSnack): one of the keys of PonudaFormField.
    virtual void pointAt(const QString &field) { (void)field; }
    // A row was appended to the item list at `index`.
    virtual void itemInserted(int index) { (void)index; }
    // The row at `index` is leaving; `item` is how it looked.
    virtual void itemRemoving(int index, std::shared_ptr<const PonudaStavka> item) { (void)index, (void)item; }
};

// The keys of the editor's fields a refusal points at.
namespace ponuda_form {
inline const QString kupac = QStringLiteral("kupac");
inline const QString dobavljac = QStringLiteral("dobavljac");
inline const QString veza = QStringLiteral("veza");
inline const QString napomena = QStringLiteral("napomena");
inline const QString naziv = QStringLiteral("naziv");
inline const QString kolicina = QStringLiteral("kolicina");
inline const QString nabavna = QStringLiteral("nabavna");
inline const QString marza = QStringLiteral("marza");
inline const QString sifra = QStringLiteral("sifra"); // the item entry's first field
} // namespace ponuda_form

// The editable number fields of the item being entered.
enum class PonudaItemField { kolicina, nabavna, rabat, marza, ruc, mpc, kupcevRabat, pdv };
// The four fields of the MPC calculator.
enum class PonudaCalcField { customerDiscount, kickback, targetMargin, vat };

class NovaPonudaScreenState : public SafeChangeNotifier
{
    Q_OBJECT
public:
    using Item = std::shared_ptr<PonudaStavka>;

    NovaPonudaScreenState(NovaPonudaServices services, NovaPonudaUi *ui, QObject *parent = nullptr);
    ~NovaPonudaScreenState() override;

    // ---- Start: the user, the calculator inputs, then the minimal margin.
    QCoro::Task<void> _initAsync();
    void _loadUser();
    void _loadMarginCalculatorPrefs();
    void _saveMarginCalculatorPrefs();

    // ---- Header.
    const QString &kupac() const { return m_kupac; }
    const QString &dobavljac() const { return m_dobavljac; }
    const QString &veza() const { return m_veza; }
    const QString &valjanost() const { return m_valjanost; }
    const QString &napomena() const { return m_napomena; }
    const QString &opis() const { return m_opis; }
    const QDateTime &datum() const { return m_datum; }
    const std::optional<QString> &imePrezime() const { return m_imePrezime; }
    const std::optional<DobavljacPrijedlog> &odabraniDobavljac() const { return m_odabraniDobavljac; }
    void setKupac(const QString &text);
    // The user edited the supplier text: a pick whose name no longer matches goes.
    void setDobavljac(const QString &text);
    void setVeza(const QString &text);
    void setValjanost(const QString &text);
    void setNapomena(const QString &text);
    void setOpis(const QString &text);
    void setDatum(const QDateTime &d);

    // ---- Suggestions. Each search keeps its answer only while it is the
    // newest of its field; an older one that ends later answers nothing.
    QCoro::Task<std::optional<QList<Kupac>>> searchKupci(QString text);
    QCoro::Task<std::optional<QList<DobavljacPrijedlog>>> searchDobavljaci(QString text);
    QCoro::Task<std::optional<QList<ArtiklPrijedlog>>> searchSifra(QString text);
    QCoro::Task<std::optional<QList<ArtiklPrijedlog>>> searchNaziv(QString text);
    const QList<Kupac> &kupacResults() const { return m_kupacResults; }
    const QList<DobavljacPrijedlog> &dobavljacResults() const { return m_dobavljacResults; }
    const QList<ArtiklPrijedlog> &sifraResults() const { return m_sifraResults; }
    const QList<ArtiklPrijedlog> &nazivResults() const { return m_nazivResults; }
    void pickKupac(const Kupac &k);
    void pickDobavljac(const DobavljacPrijedlog &entry);
    void pickArticle(const ArtiklPrijedlog &hit);
    // Take the first entry of the last search; false when there was none.
    bool _acceptFirstKupac();
    bool _acceptFirstDobavljac();
    bool _acceptFirstSifra();
    bool _acceptFirstNaziv();
    // "Spremi" of the add-recipient dialog: a blank name or a refusal shows
    // its error and answers false (the dialog stays); on success the
    // recipient field takes the trimmed name.
    QCoro::Task<bool> _savePrimatelj(QString naziv, QString oib, QString adresa, QString mjesto, QString telefon,
                                     QString email);

    // ---- The item being entered.
    const PonudaStavka &currentItem() const { return *m_currentItem; }
    void setSifra(const QString &text);
    void setNaziv(const QString &text);
    // A typed text of a number field; invalid texts leave the item as it was
    // (but the customer discount, which reads them as 0).
    void editItemField(PonudaItemField field, const tesmor::TypedAmount &typed);
    // Enter in "Marža (%)": a margin below the minimum is raised to it.
    void _checkMarginOnEnter();
    bool editorNepotpun() const;
    bool editorIspodMinimuma() const;
    bool marzaErrorDot() const { return m_currentItem->marza < 0; }
    bool marzaWarningDot() const { return m_currentItem->marza + 0.0001 < m_minimalnaMarza; }
    bool rucErrorDot() const { return m_currentItem->ruc < 0; }
    // "Dodaj u tablicu", or why it is off.
    QString addButtonLabel() const;
    void _dodajStavkuUTablicu();

    // ---- The MPC calculator.
    const tesmor::AmountText &calcText(PonudaCalcField f) const { return m_calc[int(f)].shown(); }
    void _onMarginCalculatorChanged(PonudaCalcField f, const tesmor::TypedAmount &typed);
    MarginCalculatorParams _marginCalcParams() const;
    std::optional<MarginCalculatorResult> _marginCalcResult() const;
    bool canApplyCalculator() const { return _marginCalcResult() && m_currentItem->nabavna > 0; }
    void _applyMarginCalculatorToCurrentItem();

    // ---- Items, totals and flags.
    const std::vector<Item> &stavke() const { return m_stavke; }
    const QHash<QString, double> &rememberedMpc() const { return m_rememberedMpc; }
    double minimalnaMarza() const { return m_minimalnaMarza; }
    double ukupno() const;
    double ukupnoSPdv() const { return ukupno(); }
    double ukupnoBezPdv() const;
    double ukupnoPdv() const { return ukupnoSPdv() - ukupnoBezPdv(); }
    double ukupniRuc() const;
    bool imaIspodMinimuma() const;
    // The table's figures: the MPC sum, the sum of the positive MPCs, and per row.
    double zbrojMpc() const;
    double sPlus() const;
    double udio(const PonudaStavka &s, double sPlus) const;
    bool rowWarning(const PonudaStavka &s) const;
    void _obrisiStavku(const PonudaStavka *item);
    // Re-pricing of the whole table.
    void _recalculateAll(double total);
    bool _recalculateAllByPercent(double percent);
    void _resetMpc();

    // ---- Saving. An offer the server stored whose PDF then failed is kept
    // with the form: the next press with the same content writes its PDF
    // instead of storing the offer a second time.
    bool saving() const { return m_ops.busy(); }
    QString saveButtonLabel() const;
    QCoro::Task<void> _spremiPonudu();
    // The id of the offer kept that way.
    std::optional<qint64> keptOfferId() const;
    // Whether leaving the editor would lose typed work: the header, items, an
    // item being entered, or a note or validity other than the last saved
    // offer's (they stay for the next one). A save under way holds its own
    // copy and runs to its end, so then only the item being entered counts.
    bool hasUnsavedWork() const;
    QString unsavedWorkText() const;

    // ---- Errors: one error snack bar at a time; others are dropped.
    void _showError(const QString &message);
    // A refusal of a field: said as _showError, and the field pointed at.
    void _refuse(const tesmor::FieldRefusal &refusal);
    bool errorShowing() const { return m_errorShowing; }

    // ---- Small rules, public for tests.
    static bool _isValidNumber(const tesmor::TypedAmount &typed);
    static double _parsePctController(const tesmor::TypedAmount &typed);
    static QString rememberKey(const PonudaStavka &s);
    // The minimum as the messages write it: one decimal, decimal point.
    static QString minimumText(double m);

private:
    struct StoredPonuda;

    void setPrice(PonudaStavka &s, double p);
    void resetCurrentItem();
    // After a finished save: the form empties for the next offer.
    void clearAfterSave();

    NovaPonudaServices m_services;
    NovaPonudaUi *m_ui;

    QString m_kupac, m_dobavljac, m_veza, m_valjanost = QStringLiteral("30"), m_napomena, m_opis;
    QString m_savedNapomena, m_savedValjanost = QStringLiteral("30");
    tesmor::TypedAmount m_calc[4] = {QStringLiteral("10,00"), QStringLiteral("10,00"), QStringLiteral("10,00"),
                         QStringLiteral("25,00")};
    QList<Kupac> m_kupacResults;
    QList<DobavljacPrijedlog> m_dobavljacResults;
    QList<ArtiklPrijedlog> m_nazivResults, m_sifraResults;
    quint64 m_kupacGen = 0, m_dobavljacGen = 0, m_nazivGen = 0, m_sifraGen = 0;
    std::optional<DobavljacPrijedlog> m_odabraniDobavljac;
    double m_minimalnaMarza = 5.0;
    QHash<QString, double> m_rememberedMpc;
    std::vector<Item> m_stavke;
    std::unique_ptr<PonudaStavka> m_currentItem;
    std::optional<QString> m_imePrezime;
    QDateTime m_datum;
    // The saves; their failures go out as snacks.
    VmOperations m_ops{*this};
    std::unique_ptr<StoredPonuda> m_stored;
    bool m_errorShowing = false;
};

#pragma once
// The intake form without its widgets: the values the user edits, and the
// save sequence (the form on the server, the PDF into the chosen folder
// under its rule's name, the audit entry, the PDF's data on the server,
// opening it).
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "servisni_obrazac/vm/servis_save_flow.h"
#include "servisni_obrazac/vm/servis_snack.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// What the form asks of its screen; tests answer with canned replies.
class ServisFormUi
{
public:
    virtual ~ServisFormUi() = default;
    virtual void showSnack(const QString &message, ServisSnack kind) = 0;
    // The field a refusal names (by its key of servis_values, as
    // keys::datumKupnje) takes the focus and comes into view; its words are
    // shown by showSnack.
    virtual void pointAt(const QString &field) { (void)field; }
    // The folder question: true only for "Odaberi folder". `missingFolder`
    // names a stored folder that no longer exists; empty when none is stored.
    virtual QCoro::Task<bool> askForFolder(QString missingFolder) = 0;
};

// What a save that stopped at the folder question ("Odustani", or the
// chooser cancelled) says: the form is stored, its PDF is not, and how to
// make it.
inline const QString kStoredWithoutPdfText =
    QStringLiteral("Obrazac je spremljen bez PDF-a. PDF ćete izraditi ako ponovno pritisnete „Generiraj i spremi PDF“ "
                   "i odaberete mapu.");

class ServisFormState : public SafeChangeNotifier
{
    Q_OBJECT
public:
    static inline const QString kModule = QStringLiteral("Servisni obrazac");

    ServisFormState(ServisFormServices services, ServisFormUi *ui, QObject *parent = nullptr);

    // The stored point of sale into the values; the opening into the audit log.
    QCoro::Task<void> start();

    const QVariantMap &values() const { return m_values; }
    QString text(const QString &key) const { return m_values.value(key).toString(); }
    QDateTime datumPredaje() const;
    std::optional<QDateTime> datumKupnje() const;
    bool jamstvo() const;
    QStringList ostecenja() const;
    QStringList oprema() const;

    // Every edit forgets a form kept from a stopped save.
    // A text field's value; the point of sale is also stored as a preference.
    void setText(const QString &key, const QString &text);
    void setDatumPredaje(const QDateTime &d);
    void setDatumKupnje(const QDateTime &d);
    // Off clears the purchase date.
    void setJamstvo(bool on);
    void toggleDamage(const QString &label);
    void toggleAccessory(const QString &label);

    bool busy() const { return m_ops.busy(); }
    // The whole save sequence; a press while one runs does nothing. It runs
    // to its end when the form closes meanwhile, telling nobody.
    QCoro::Task<void> save();

    // The form created by a save that stopped or failed before its PDF was
    // written; a press with unchanged values writes its PDF instead of
    // storing a new one.
    std::optional<qint64> keptFormId() const { return m_keptId; }

    // Whether leaving the form would lose typed values: they differ from the
    // form as it opened or as its last finished save stored it (the point of
    // sale is stored as it is typed and does not count). A save under way
    // holds its own copy and runs to its end, so its values count as saved.
    bool hasUnsavedWork() const;

    // "dd.MM.yyyy." of a date field.
    static QString dateFieldText(const QDateTime &d);

private:
    void edited();
    void toggle(const QString &key, const QString &label);
    void snack(const QString &message, ServisSnack kind);

    ServisFormServices m_services;
    ServisFormUi *m_ui;
    VmOperations m_ops{*this};
    QVariantMap m_values;
    QVariantMap m_savedValues;                // as opened, or as the last finished save stored them
    std::optional<QVariantMap> m_savingValues; // what a save under way stores
    std::optional<qint64> m_keptId;
};

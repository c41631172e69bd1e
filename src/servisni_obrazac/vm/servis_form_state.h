#pragma once
// The intake form without its widgets: the values the user edits, and the
// save sequence (the form on the server, the PDF into the chosen folder
// under its rule's name, the audit entry, the PDF's data on the server,
// opening it).
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/files/folder_resolver.h"
#include "core/fonts/fonts.h"
#include "servisni_obrazac/vm/servis_snack.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QVariantMap>
#include <functional>
#include <optional>

class Preferences;
class ServisApi;
class UserActivityLogger;

// What the form asks of its screen; tests answer with canned replies.
class ServisFormUi
{
public:
    virtual ~ServisFormUi() = default;
    virtual void showSnack(const QString &message, ServisSnack kind) = 0;
    // "Folder nije odabran": true only for "Odaberi folder".
    virtual QCoro::Task<bool> askForFolder() = 0;
};

struct ServisFormServices
{
    ServisApi &api;
    Preferences &prefs;
    UserActivityLogger *logger = nullptr; // none: nothing is logged
    FolderChooser chooser;
    FileOpener opener;
    tesmor::DocumentFaces faces = {};
};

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
    // The whole save sequence; a press while one runs does nothing.
    QCoro::Task<void> save();

    // The form created by a save that stopped before its PDF was written
    // (tests); a press with unchanged values uses it instead of a new one.
    std::optional<qint64> keptFormId() const { return m_keptId; }

    // "dd.MM.yyyy." of a date field.
    static QString dateFieldText(const QDateTime &d);

private:
    QCoro::Task<void> saveSteps();
    void edited();
    void toggle(const QString &key, const QString &label);
    void snack(const QString &message, ServisSnack kind);

    ServisFormServices m_services;
    ServisFormUi *m_ui;
    VmOperations m_ops{*this};
    QVariantMap m_values;
    std::optional<qint64> m_keptId;
};

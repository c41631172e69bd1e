#pragma once
// One service document read fresh from the server, and its PDF.
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/files/desktop_opener.h"
#include "servisni_obrazac/models/servis_form.h"
#include "servisni_obrazac/vm/servis_snack.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class Preferences;
class ServisApi;

class ServisDetaljiVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    using Snack = std::function<void(const QString &message, ServisSnack kind)>;

    ServisDetaljiVM(ServisApi &api, Preferences &prefs, qint64 userId, qint64 formId, FileOpener opener, Snack snack,
                    QObject *parent = nullptr);

    bool loading() const { return m_ops.busy(); }
    const std::optional<ServisForm> &record() const { return m_record; }

    // Loads the record; a failure keeps a record shown before and says why.
    QCoro::Task<void> fetch();
    // A PDF no viewer takes says where it is.
    QCoro::Task<void> openPdf();

private:
    ServisApi &m_api;
    Preferences &m_prefs;
    qint64 m_userId;
    qint64 m_formId;
    FileOpener m_opener;
    Snack m_snack;
    VmOperations m_ops{*this};
    std::optional<ServisForm> m_record;
};

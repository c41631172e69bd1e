#pragma once
#include "core/api/state/field_refusal.h"
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "core/offers/ponuda.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class PonudaApi;

// The operations of an opened offer's items: the minimal margin the editor
// warns below, saving the changed items (busy while it runs) and the PDF.
// Each failure comes back as its text for the screen's snack.
class PregledStavkiVM : public SafeChangeNotifier
{
    Q_OBJECT
public:
    explicit PregledStavkiVM(PonudaApi &api, QObject *parent = nullptr);

    // A failure is only logged: the minimum stays 0.
    QCoro::Task<void> loadMinimum();
    double minimum() const { return m_minimum; }

    // `editCode`: the code that unlocked the screen, when one did.
    QCoro::Task<std::optional<QString>> save(Ponuda offer, std::optional<QString> editCode = std::nullopt);
    // The text past its limit that save refuses first, and its field: the
    // offer's note ("napomena"), or item i's note (`i` as text, from 0).
    static std::optional<tesmor::FieldRefusal> limitRefusal(const Ponuda &offer);
    bool saving() const { return m_saves.busy(); }
    // Writes and opens the offer's PDF through `open`, the screen's flow.
    QCoro::Task<std::optional<QString>> openPdf(std::function<QCoro::Task<void>()> open);

private:
    PonudaApi &m_api;
    VmOperations m_saves{*this};
    VmOperations m_quiet{*this};
    double m_minimum = 0;
};

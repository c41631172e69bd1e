/*
 * Runs the server calls of an opened offer and hands failures back as text. Saving has its own
 * VmOperations, so saving() reports on saves alone; the minimal margin and the PDF share the
 * second one. save() checks the text limits before it sends anything.
 */
#include "ponude/vm/pregled_stavki_vm.h"

#include "core/offers/ponuda_api.h"
#include "core/text/field_limit_check.h"
#include "utils/hr_format.h"

#include <QDebug>

PregledStavkiVM::PregledStavkiVM(PonudaApi &api, QObject *parent) : SafeChangeNotifier(parent), m_api(api) {}

QCoro::Task<void> PregledStavkiVM::loadMinimum()
{
    auto load = [this](VmOperations::Current current) -> QCoro::Task<void> {
        const double minimum = co_await m_api.fetchMinimalnaMarza();
        // Only the newest load may set the minimum; a late older answer is dropped.
        if (current())
            m_minimum = minimum;
    };
    VmOperations::Hooks hooks{
        .onFailure = [this] { qDebug().noquote() << "offer details minimum margin:" << *m_quiet.error(); }};
    QCoro::Task<void> op = m_quiet.runQuietLoad(0, QString(), load, hooks);
    co_await op;
}

std::optional<tesmor::FieldRefusal> PregledStavkiVM::limitRefusal(const Ponuda &offer)
{
    // With the row of an item's note.
    namespace limits = tesmor::limits;
    // The offer's own note is checked first, then the items in order, and the first text over its
    // limit ends the search.
    if (std::optional<QString> refusal = limits::tooLong(limits::offer::napomena, offer.napomena.value_or(QString())))
        return tesmor::FieldRefusal{*refusal, QStringLiteral("napomena")};
    // The message counts from 1 and the field from 0: for the third item the text begins with
    // "Stavka 3: " and the field is "2".
    for (qsizetype i = 0; i < offer.stavke.size(); ++i)
        if (std::optional<QString> refusal = limits::tooLong(limits::offer::opis, offer.stavke[i].napomena))
            return tesmor::FieldRefusal{QStringLiteral("Stavka ") + tesmor::formatIntHr(i + 1) + QStringLiteral(": ") +
                                            *refusal,
                                        QString::number(i)};
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> PregledStavkiVM::save(Ponuda offer, std::optional<QString> editCode)
{
    // Said before anything is sent, as the server would refuse it.
    if (const std::optional<tesmor::FieldRefusal> refused = limitRefusal(offer))
        co_return refused->text;
    PonudaApi &api = m_api;
    // The lambda holds its own copies of the offer and the code, so edits made on the screen
    // during the save do not reach the request.
    QCoro::Task<std::optional<QString>> op = m_saves.attempt(
        QStringLiteral("Greška pri spremanju: "),
        [&api, offer, editCode]() -> QCoro::Task<void> { co_await api.updateStavke(offer, editCode); });
    auto result = co_await op;
    co_return result;
}

QCoro::Task<std::optional<QString>> PregledStavkiVM::openPdf(std::function<QCoro::Task<void>()> open)
{
    // Runs on m_quiet with the busy state hidden, so opening a PDF does not make saving() true.
    QCoro::Task<std::optional<QString>> op = m_quiet.attempt(QStringLiteral("Ne mogu otvoriti PDF ponude: "),
                                                             std::move(open), {}, VmOperations::Busy::hidden);
    auto result = co_await op;
    co_return result;
}

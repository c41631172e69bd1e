/*
 * Keeps the list of stored returns in step with a search text and a period, and prints or deletes
 * a single return. Setting the period or clearing a filter notifies first and then starts fetch(),
 * which replaces m_rows only while its load is still the current one. reprint() and remove() may
 * outlive the object, so they work on copies of the row and the services and test a QPointer
 * before they touch members again. Their failures go to m_ui.showError, those of a load to the
 * base class.
 */
#include "povrat_robe/vm/pregled_povrata_vm.h"

#include "core/api/api_exception.h"
#include "core/company/company_profile_store.h"
#include "core/files/file_shown.h"
#include "core/offers/ponuda_api.h"
#include "db/user_activity_logger.h"
#include "utils/coro_utils.h"
#include "utils/date_range.h"

#include <QPointer>

namespace {

const QString kPovratModule = QStringLiteral("Povrat robe");

// Only an absent value becomes a dash; a text that is present but empty stays empty.
QString orDash(const std::optional<QString> &v) { return v.value_or(QStringLiteral("-")); }

} // namespace

PregledPovrataVM::PregledPovrataVM(PovratServices services, PregledPovrataUi ui, QObject *parent)
    : DebouncedListVM(parent, kSearchDebounceMs), m_services(std::move(services)), m_ui(std::move(ui))
{
}

QCoro::Task<void> PregledPovrataVM::logOpened()
{
    co_await m_services.logger.access(QStringLiteral("Pregled povrata robe"),
                                      QStringLiteral("Otvoren ekran PregledPovrataScreen"));
}

QString PregledPovrataVM::periodText() const
{
    if (!m_period)
        return QStringLiteral("Nije odabrano");
    return tesmor::formatDateHr(m_period->first) + QStringLiteral(" – ") + tesmor::formatDateHr(m_period->second);
}

std::pair<QDate, QDate> PregledPovrataVM::initialPeriod(const QDate &today) const
{
    // A period already chosen is proposed again. Otherwise it is the month so far: for 17 May 2024
    // that is 1 May to 17 May, and on the first of a month both ends are the same day.
    if (m_period)
        return *m_period;
    return {QDate(today.year(), today.month(), 1), today};
}

QCoro::Task<void> PregledPovrataVM::fetch()
{
    if (isDisposed())
        co_return;
    PonudaApi &api = m_services.api;
    // The filters are copied before the request starts, so a change made while it runs belongs to
    // the next load and not to this one.
    const QString search = m_search;
    std::optional<QDate> from, to;
    if (m_period) {
        from = m_period->first;
        to = m_period->second;
    }
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame.
    // As a named local of fetch() it lasts until `op` has been awaited; a temporary might not.
    auto body = [this, &api, search, from, to](VmOperations::Current current) -> QCoro::Task<void> {
        const QList<Json> answer = co_await api.fetchPovratiRobe(from, search, to);
        // A late answer to an older filter is dropped here, before it could replace the rows of a
        // newer load.
        if (!current())
            co_return;
        // Filled aside and moved in whole, so if converting one row throws, the previous list is
        // still complete.
        QList<PovratRow> rows;
        for (const Json &j : answer)
            rows << PovratRow::fromJson(j);
        m_rows = std::move(rows);
    };
    // A failed load ends the placeholder, keeps the last list and says why.
    QCoro::Task<void> op = runListLoad(body, QStringLiteral("Greška pri učitavanju: "));
    co_await op;
}

void PregledPovrataVM::setPeriod(std::pair<QDate, QDate> period)
{
    m_period = period;
    // Notifying before the load lets the screen show the new period while the request is still
    // running.
    safeNotify();
    tesmor::fireAndForget(fetch(), "returns list: period");
}

void PregledPovrataVM::clearFilters()
{
    // Both filters are emptied before the single reload, because fetch() reads them as soon as it
    // starts.
    m_search.clear();
    m_period.reset();
    safeNotify();
    tesmor::fireAndForget(fetch(), "returns list: clear filters");
}

void PregledPovrataVM::clearSearch()
{
    // The period stays in force here, unlike in clearFilters().
    m_search.clear();
    safeNotify();
    tesmor::fireAndForget(fetch(), "returns list: clear search");
}

QString PregledPovrataVM::deleteMessage(const PovratRow &row)
{
    // The date is the raw text, so a row whose date reprint() would refuse can still be recognised
    // before it is deleted.
    return QStringLiteral("Želite li izbrisati dokument ") + orDash(row.brojDokumenta) +
           QStringLiteral("?\n\nDobavljač: ") + orDash(row.dobavljacNaziv) + QStringLiteral("\nDatum: ") +
           orDash(row.datumRaw) + QStringLiteral("\n\nOva radnja je nepovratna.");
}

QCoro::Task<void> PregledPovrataVM::reprint(PovratRow row)
{
    // The object may be destroyed during any co_await below, which turns `self` null. The copied
    // services keep the later calls from reading members that are gone.
    QPointer<PregledPovrataVM> self(this);
    const PovratServices services = m_services;
    try {
        // The three values are dereferenced further down, so their absence is reported before any
        // request is made. The throws end in the catch below, like a server failure.
        if (!row.id)
            throw TesmorException(QStringLiteral("Povrat nema ispravan ID."));
        if (!row.brojDokumenta)
            throw TesmorException(QStringLiteral("Povrat nema broj dokumenta."));
        if (!row.datum)
            throw TesmorException(QStringLiteral("Datum povrata nije ispravan: ") + row.datumRaw.value_or(QString()));
        const QList<Json> answer = co_await services.api.fetchStavkeZaPovrat(*row.id);
        QList<PovratStavka> stavke;
        for (const Json &j : answer)
            stavke << PovratStavka::fromJson(j);
        CompanyProfile profile = co_await services.profiles.getOrFetchProfile();
        const std::optional<QString> logoUrl = profile.logoUrl;
        std::optional<QByteArray> logo = co_await services.profiles.getLogoBytes(logoUrl);
        // The last point where a vanished list stops the work. After it the PDF is written and
        // opened regardless, and only the report to the screen is left out.
        if (!self)
            co_return;
        povrat_robe::PovratPdfInput input{row.korisnik.value_or(QString()), *row.brojDokumenta, std::move(profile),
                                          std::move(logo), *row.datum, row.dobavljacNaziv.value_or(QString()),
                                          row.napomena.value_or(QString()), std::move(stavke)};
        FolderResolver folders(services.prefs, services.chooser, services.documentsFolder);
        const QString path = co_await povrat_robe::generatePovratRobePDF(std::move(input), folders, services.pdfOptions);
        QCoro::Task<WrittenFile> opening = showWrittenFile(services.opener, path);
        const WrittenFile written = co_await std::move(opening);
        if (self && m_ui.showWritten)
            m_ui.showWritten(written);
    } catch (const std::exception &e) {
        if (self && m_ui.showError)
            m_ui.showError(QStringLiteral("Greška: ") + exceptionText(e));
    }
}

QCoro::Task<void> PregledPovrataVM::remove(PovratRow row)
{
    QPointer<PregledPovrataVM> self(this);
    const PovratServices services = m_services;
    const QString broj = orDash(row.brojDokumenta), dobavljac = orDash(row.dobavljacNaziv),
                  datum = orDash(row.datumRaw);
    try {
        if (!row.id)
            throw TesmorException(QStringLiteral("Povrat nema ispravan ID."));
        // Without a confirmation callback nothing is deleted; a missing question does not count as
        // a yes.
        if (!m_ui.confirm)
            co_return;
        QCoro::Task<bool> asking = m_ui.confirm(QStringLiteral("Brisanje povrata"), deleteMessage(row));
        const bool yes = co_await asking;
        // The question may stay open for a while. If the list has gone by then, even a yes deletes
        // nothing.
        if (!yes || !self)
            co_return;
        co_await services.api.deletePovratRobe(*row.id);
        if (!self)
            co_return;
        // Reached only when the delete did not throw, so a refused delete leaves no log entry.
        co_await services.logger.delete_(kPovratModule, QStringLiteral("Brisanje dokumenta povrata robe"),
                                         QStringLiteral("Broj dokumenta: %1, Dobavljač: %2, Datum: %3")
                                             .arg(broj, dobavljac, datum),
                                         QStringLiteral("povrat_robe"));
        if (!self)
            co_return;
        co_await fetch();
    } catch (const std::exception &e) {
        if (self && m_ui.showError)
            m_ui.showError(QStringLiteral("Greška: ") + exceptionText(e));
    }
}

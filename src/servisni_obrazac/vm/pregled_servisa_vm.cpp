/*
 * Keeps the list of service documents in step with its filters and carries out the actions on a
 * row. start() must run first, because it reads the user id without which fetch() only empties the
 * list. Each filter or sort change goes through refetch(), which starts a new fetch() from the
 * current fields. openDetails() ends in a fetch as well, while deleteRow() takes its row out of
 * m_rows itself. Every action may outlive the screen across an await, so it checks for that before
 * touching members again.
 */
#include "servisni_obrazac/vm/pregled_servisa_vm.h"

#include "core/api/api_exception.h"
#include "core/files/file_shown.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "servisni_obrazac/data/servis_api.h"
#include "servisni_obrazac/utils/servis_pdf_names.h"
#include "servisni_obrazac/utils/servis_texts.h"
#include "utils/coro_utils.h"
#include "utils/date_range.h"
#include "utils/text_utils.h"

#include <QPointer>

PregledServisaVM::PregledServisaVM(ServisApi &api, Preferences &prefs, UserActivityLogger *logger, FileOpener opener,
                                   PregledServisaUi *ui, QObject *parent)
    : SafeChangeNotifier(parent), m_api(api), m_prefs(prefs), m_logger(logger), m_opener(std::move(opener)),
      m_ui(ui)
{
}

void PregledServisaVM::snack(const QString &message, ServisSnack kind)
{
    // The one place that guards against a missing or disposed screen, so callers need to check
    // only that the object still exists.
    if (m_ui && !isDisposed())
        m_ui->showSnack(message, kind);
}

QCoro::Task<void> PregledServisaVM::start()
{
    m_userId = m_prefs.getInt(QStringLiteral("user_id")).value_or(0);
    // The list first: the audit entry may wait behind a queue of older ones
    // and is nobody's reason to keep the spinner turning.
    m_started = true;
    // Not awaited, so the fetch below starts without waiting for the log entry to be finished.
    if (m_logger)
        tesmor::fireAndForget(m_logger->access(kModule, QStringLiteral("Otvoren ekran PregledServisDokumenataScreen")),
                              "service list opened");
    co_await fetch();
}

void PregledServisaVM::refetch()
{
    // Tells listeners of the changed filter right away, before the fetch has an answer. The fetch
    // is not awaited, so the setters return at once and several fetches may overlap.
    safeNotify();
    tesmor::fireAndForget(fetch(), "PregledServisaVM::fetch");
}

void PregledServisaVM::setSearchText(const QString &text)
{
    m_search = text;
    refetch();
}

void PregledServisaVM::toggleOnlyWithPdf()
{
    m_onlyPdf = !m_onlyPdf;
    refetch();
}

void PregledServisaVM::toggleOnlyInWarranty()
{
    m_onlyWarranty = !m_onlyWarranty;
    refetch();
}

void PregledServisaVM::setPeriod(QDate from, QDate to)
{
    // The ends may come in either order: 20.5. to 3.5. is stored as 3.5. to 20.5., so the range
    // sent to the server never runs backwards.
    if (to < from)
        std::swap(from, to);
    m_period = std::make_pair(from, to);
    refetch();
}

void PregledServisaVM::setSortKey(const QString &key)
{
    m_sortKey = key;
    refetch();
}

void PregledServisaVM::clearFilters()
{
    // The fields are reset directly and not through their setters, each of which would start a
    // fetch of its own.
    m_search.clear();
    m_period.reset();
    m_onlyPdf = false;
    m_onlyWarranty = false;
    refetch();
}

QString PregledServisaVM::periodText() const
{
    if (!m_period)
        return QStringLiteral("Nije odabrano");
    return tesmor::formatDateHr(m_period->first) + QStringLiteral(" – ") + tesmor::formatDateHr(m_period->second);
}

std::pair<QDate, QDate> PregledServisaVM::initialRange(QDate today) const
{
    if (m_period)
        return *m_period;
    // Without a chosen period the range runs from the first of the month: for 17.5. it is 1.5. to
    // 17.5. It is only returned, so m_period stays unset and the list unfiltered by date.
    return {QDate(today.year(), today.month(), 1), today};
}

QCoro::Task<void> PregledServisaVM::fetch()
{
    if (isDisposed())
        co_return;
    // The id is also 0 until start() has read it, so a filter changed before then ends here too.
    if (m_userId <= 0) {
        // Nobody signed in: nothing is asked of the server.
        m_rows.clear();
        safeNotify();
        co_return;
    }
    // Both ends come from one optional pair, so the server gets two dates or none.
    const auto from = m_period ? std::optional<QDate>(m_period->first) : std::nullopt;
    const auto to = m_period ? std::optional<QDate>(m_period->second) : std::nullopt;
    const QString q = tesmor::trim(m_search);
    const qint64 user = m_userId;
    // The switches and the sort are copied before the request, so an answer is filtered by the
    // values its own fetch began with, even if the user changes them while it runs.
    const bool onlyPdf = m_onlyPdf;
    const bool onlyWarranty = m_onlyWarranty;
    const QString sortKey = m_sortKey;
    auto load = [this, from, q, to, user, onlyPdf, onlyWarranty, sortKey](VmOperations::Current current)
        -> QCoro::Task<void> {
        QList<ServisForm> rows = co_await m_api.listServisForms(from, q, to, user);
        // An answer overtaken by a newer fetch is dropped here, before it can replace the newer
        // rows.
        if (!current())
            co_return;
        QList<ServisForm> kept;
        // The period and the search text went to the server, but these two switches are applied
        // here. A switch that is off lets every form pass: with only onlyPdf on, a form with a PDF
        // stays even when out of warranty.
        for (ServisForm &f : rows)
            if ((!onlyPdf || f.hasPdf()) && (!onlyWarranty || f.jamstvo))
                kept.push_back(std::move(f));
        // Assigned once, already filtered and sorted; until then the previous rows stay in place.
        m_rows = servis::sortForms(std::move(kept), sortKey);
    };
    QCoro::Task<void> op =
        m_ops.runLoad(0, QStringLiteral("Ne mogu dohvatiti dokumente: "), load);
    co_await op;
}

QCoro::Task<void> PregledServisaVM::openDetails(ServisForm row)
{
    if (m_userId <= 0)
        co_return;
    // Becomes null if the object is destroyed during an await. It has to be tested before
    // isDisposed(), which would otherwise be called on a dead object.
    QPointer<PregledServisaVM> self(this);
    if (m_logger) {
        const QString details = QStringLiteral("Otvoreni detalji servisnog obrasca id=") + QString::number(row.id);
        co_await m_logger->access(kModule, details);
        if (!self || isDisposed())
            co_return;
    }
    if (m_ui) {
        co_await m_ui->showDetails(row.id);
        if (!self || isDisposed())
            co_return;
    }
    // Reached only after the details are closed, so changes made meanwhile show up in the list.
    co_await fetch();
}

QCoro::Task<void> PregledServisaVM::openPdf(ServisForm row)
{
    QPointer<PregledServisaVM> self(this);
    const QString path = tesmor::trim(row.pdfRelPath.value_or(QString()));
    QCoro::Task<std::optional<WrittenFile>> opening = servis::openStoredPdf(path, servis::pdfFolders(m_prefs), m_opener);
    const std::optional<WrittenFile> opened = co_await std::move(opening);
    // Testing self is enough here, since snack() itself stays silent once the object is disposed.
    if (!self)
        co_return;
    if (!opened)
        snack(QStringLiteral("PDF nije pronađen: ") + path, ServisSnack::error);
    else
        snack(opened->said, opened->shown ? ServisSnack::success : ServisSnack::warning);
}

QCoro::Task<void> PregledServisaVM::deleteRow(ServisForm row)
{
    // A second press while the form is being deleted is kept off by the
    // card's menu button (its work group), not here.
    if (m_userId <= 0 || !m_ui)
        co_return;
    QPointer<PregledServisaVM> self(this);
    // A named label: GCC 12 destroys a temporary of a co_await expression twice.
    QString label = row.deviceText();
    if (label.isEmpty())
        label = QStringLiteral("Servisni dokument");
    const std::optional<bool> answer = co_await m_ui->confirmDelete(label);
    // Dismissing the question (no value) counts as a refusal, just like false.
    if (!self || isDisposed() || answer != std::optional<bool>(true))
        co_return;
    const qint64 id = row.id;
    // The id stays marked until the failure branch or the end of this method removes it; a new
    // exit in between, with the screen still alive, must remove it too.
    m_deleting.insert(id);
    safeNotify();

    QString failure;
    bool failed = false;
    try {
        co_await m_api.deleteServisForm(id, m_userId);
    } catch (const std::exception &e) {
        // The text is copied out of the handler so that one liveness check below serves both
        // success and failure.
        failure = exceptionText(e);
        failed = true;
    }
    if (!self || isDisposed())
        co_return;
    if (failed) {
        // The server keeps the form, so its PDF stays too.
        snack(QStringLiteral("Brisanje nije uspjelo: ") + failure, ServisSnack::error);
        m_deleting.remove(id);
        safeNotify();
        co_return;
    }

    const servis::PdfDeletion pdf = servis::deleteStoredPdf(row.pdfRelPath, servis::pdfFolders(m_prefs));
    // Removed by id and not by position, because a fetch may have replaced or reordered the rows
    // during the awaits above.
    m_rows.removeIf([id](const ServisForm &f) { return f.id == id; });
    safeNotify();
    const QString base = QStringLiteral("Dokument je obrisan iz baze.");
    const QString notDeleted = QStringLiteral("Dokument je obrisan iz baze. PDF nije obrisan.");
    QString details, message;
    ServisSnack kind = ServisSnack::success;
    // `details` goes to the activity log and `message` to the user; they differ where the PDF was
    // deleted or not found.
    switch (pdf) {
    case servis::PdfDeletion::noPath:
        details = message = base;
        break;
    case servis::PdfDeletion::deleted:
        details = QStringLiteral("Dokument je obrisan iz baze. PDF je obrisan.");
        message = QStringLiteral("Dokument i PDF su obrisani.");
        break;
    case servis::PdfDeletion::notFound:
        details = notDeleted;
        message = QStringLiteral("Dokument je obrisan iz baze. PDF nije pronaden na disku.");
        kind = ServisSnack::warning;
        break;
    case servis::PdfDeletion::notDeleted:
        details = message = notDeleted;
        kind = ServisSnack::warning;
        break;
    }
    if (m_logger) {
        const QString action = QStringLiteral("Obrisan servisni dokument");
        const QString documentId = QString::number(id);
        // Awaited, so the user's message and the release of the id come after the log call has
        // ended.
        co_await m_logger->delete_(kModule, action, details, QStringLiteral("servis_dokument"), documentId);
        if (!self || isDisposed())
            co_return;
    }
    snack(message, kind);
    m_deleting.remove(id);
    safeNotify();
}

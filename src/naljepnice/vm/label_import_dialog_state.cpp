/*
 * Keeps the working rows and ticks of an open import dialog. Ticks are held as import ids from
 * idOf, so the filter narrows what visibleRows lists and leaves the choice alone. importFile asks
 * the injected chooser for a file, then swaps its rows in and ticks them all. Destructor and
 * dispose set the same cancel flag, the one a running read was handed.
 */
#include "naljepnice/vm/label_import_dialog_state.h"
#include "core/text/search_query.h"
#include "utils/hr_format.h"

#include "naljepnice/utils/label_items.h"
#include "naljepnice/vm/sheet_maker_ui.h"
#include "utils/text_utils.h"

#include <QPointer>
#include <memory>

LabelImportDialogState::LabelImportDialogState(QList<LabelItem> rows, ImportIdSet choice, PickRows pick, Snack snack,
                                               QObject *parent)
    : SafeChangeNotifier(parent), m_rows(std::move(rows)), m_choice(std::move(choice)), m_pick(std::move(pick)),
      m_snack(std::move(snack))
{
    if (!m_rows.isEmpty() && m_choice.isEmpty())
        checkAll();
}

QString LabelImportDialogState::idOf(int index) const
{
    // value() answers a default-constructed row for an index outside the list, where operator[]
    // would assert or read past the end.
    return naljepnice::_importItemId(m_rows.value(index), index);
}

QList<int> LabelImportDialogState::visibleRows() const
{
    const tesmor::SearchQuery needle(m_filter);
    QList<int> out;
    out.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const LabelItem &r = m_rows[i];
        // The spaces keep the end of one field and the start of the next from reading as one word.
        if (needle.foundIn(r.sku + u' ' + r.naziv + u' ' + r.jmj))
            out.push_back(int(i));
    }
    return out;
}

QString LabelImportDialogState::counterText() const
{
    return QString::fromUtf8("Uvezeno: %1  -  Označeno za preview: %2").arg(tesmor::formatIntHr(m_rows.size())).arg(tesmor::formatIntHr(m_choice.size()));
}

void LabelImportDialogState::setFilter(const QString &text)
{
    m_filter = text;
    safeNotify();
}

void LabelImportDialogState::toggle(int index) { setChosen(index, !isChosen(index)); }

void LabelImportDialogState::setChosen(int index, bool chosen)
{
    if (index < 0 || index >= m_rows.size())
        return;
    if (chosen)
        m_choice.insert(idOf(index));
    else
        m_choice.remove(idOf(index));
    safeNotify();
}

void LabelImportDialogState::checkAll()
{
    m_choice.clear();
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_choice.insert(idOf(int(i)));
    safeNotify();
}

void LabelImportDialogState::clearAll()
{
    m_choice.clear();
    safeNotify();
}

LabelImportDialogState::~LabelImportDialogState() { ::cancel(m_cancel); }

void LabelImportDialogState::dispose()
{
    ::cancel(m_cancel);
    SafeChangeNotifier::dispose();
}

QCoro::Task<void> LabelImportDialogState::importFile()
{
    if (busy() || !m_pick)
        co_return; // one import at a time
    QPointer<LabelImportDialogState> self(this);
    auto body = [this, self]() -> QCoro::Task<void> {
        // A copy: the chooser may still be open when the dialog goes.
        PickRows pick = m_pick;
        QCoro::Task<ImportedRows> picking = pick(m_cancel);
        ImportedRows picked = co_await std::move(picking);
        // self is tested first, since a destroyed object cannot be asked isDisposed. Empty rows
        // count as a cancelled chooser, so the old rows, ticks and notes stay.
        if (!self || isDisposed() || picked.rows.isEmpty())
            co_return; // cancelled, or the dialog is gone
        m_rows = std::move(picked.rows);
        m_skipped = picked.skipped;
        checkAll();
    };
    const auto failed = [this] {
        if (m_snack)
            m_snack(m_ops.error().value_or(QString()), LabelSnackKind::error);
    };
    // body and failed live in this coroutine's frame, which lasts until op has finished, so the
    // runner can call either one after a suspension.
    QCoro::Task<void> op = m_ops.run(QStringLiteral("Uvoz nije uspio: "), body, {.onFailure = failed});
    co_await std::move(op);
}

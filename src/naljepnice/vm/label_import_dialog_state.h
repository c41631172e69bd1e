#pragma once
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "naljepnice/data/label_import_parser.h"
#include "naljepnice/models/import_id_set.h"
#include "naljepnice/models/label_item.h"
#include "utils/cancel_flag.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

enum class LabelSnackKind;

// The rows of a chosen file, the rows it holds that were left out and the
// prices that were rounded.
struct ImportedRows
{
    QList<LabelItem> rows;
    naljepnice::LabelFileNotes skipped;
};

// The import dialog of the shelf-label maker while it is open: copies of the
// imported rows and of the choice, which the maker takes over only on
// "Primijeni", the filter, and the import of a new file. With rows and no
// choice at opening, every row is chosen.
class LabelImportDialogState : public SafeChangeNotifier
{
    Q_OBJECT
public:
    // Picks a file and reads its rows; empty when the user cancelled; throws
    // with the text to show on failure. The reading stops once `cancel` is
    // set: the dialog sets it when it goes ("Odustani", or its screen).
    using PickRows = std::function<QCoro::Task<ImportedRows>(CancelFlag cancel)>;
    using Snack = std::function<void(const QString &, LabelSnackKind)>;

    LabelImportDialogState(QList<LabelItem> rows, ImportIdSet choice, PickRows pick, Snack snack,
                           QObject *parent = nullptr);
    ~LabelImportDialogState() override;
    // The dialog is closing: a file still being read stops.
    void dispose() override;

    const QList<LabelItem> &rows() const { return m_rows; }
    const ImportIdSet &choice() const { return m_choice; }
    const QString &filter() const { return m_filter; }
    bool busy() const { return m_ops.busy(); }

    // The import id of row `index` (its stored id, else one made from it).
    QString idOf(int index) const;
    bool isChosen(int index) const { return m_choice.contains(idOf(index)); }
    // The positions of the rows the filter lets through, in row order.
    QList<int> visibleRows() const;
    // "Uvezeno: 3  -  Označeno za preview: 2"
    QString counterText() const;

    void setFilter(const QString &text);
    // Ticks or unticks one row (a tap on the row or on its box).
    void toggle(int index);
    void setChosen(int index, bool chosen);
    // "Označi sve" and "Makni sve": every row, whatever the filter.
    void checkAll();
    void clearAll();

    // "Uvezi datoteku": the new file's rows replace the working rows and are
    // all chosen; a cancelled chooser changes nothing; a failure is shown as
    // "Uvoz nije uspio: " and its text, and changes nothing.
    QCoro::Task<void> importFile();
    // The rows the last imported file held but left out, counted and each
    // named by line and code ("Preskočeno redaka: 2." and "redak 3, A7:
    // Cijena nije upisana"), and the prices rounded to cents; empty when
    // there is neither or no file was imported in this dialog.
    QString skippedText() const { return m_skipped.text(); }

private:
    QList<LabelItem> m_rows;
    ImportIdSet m_choice;
    QString m_filter;
    naljepnice::LabelFileNotes m_skipped;
    PickRows m_pick;
    Snack m_snack;
    CancelFlag m_cancel = newCancelFlag();
    VmOperations m_ops{*this};
};

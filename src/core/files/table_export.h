#pragma once
// Exports of a table into a workbook in the user's documents folder, the way
// every screen does them: the rows written as they come (page after page
// from the server, each written on a worker while the next is fetched, so a
// list of half a million lines is never held twice), the progress told as
// it goes, a cancel honoured between steps, the file shown when written and
// the end said in one text.
#include "core/files/file_shown.h"
#include "utils/cancel_flag.h"
#include "utils/excel_export_helper.h"
#include "utils/file_opener.h"

#include "core/api/state/safe_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace table_export {

// How far an export has come.
struct Progress
{
    qint64 rows = 0;             // rows written so far
    std::optional<qint64> total; // rows there are, once the server said
    bool saving = false;         // every row is in; the file is being finished
    bool cancelling = false;     // "Odustani" was pressed; the step under way ends first
};
// "Exportiram… 150.000 / 561.059 redaka", "Spremam datoteku…", "Prekidam export…".
QString progressText(const Progress &progress);
// 0..1 once the total is known.
std::optional<double> fraction(const Progress &progress);


// One page of the table: its rows and the number of rows the server has for
// the whole export.
struct Page
{
    ExcelExportHelper::Rows rows;
    qint64 total = 0;
};

struct Job
{
    QString fileName;
    QStringList headers;
    // Page 1, 2, … of the table; the export stops at the first page without
    // rows or once it has as many rows as the total says.
    std::function<QCoro::Task<Page>(qint64 page)> fetchPage;
    FileOpener opener;                          // empty: nobody shows the file
    std::function<void(Progress)> onProgress;   // may be empty
    CancelFlag cancelled;                       // the screen's "Odustani"; may be null
};

struct End
{
    enum class Kind { noData, saved, cancelled } kind = Kind::noData;
    qint64 rows = 0;
    WrittenFile file; // saved: the path, and the text that names it and its folder
};

// "Nema podataka za export.", "Export je prekinut; ništa nije spremljeno.",
// or "Exportirano redaka: 561.059." followed by the text that says which file
// it is and where (writtenFileText).
QString endText(const End &end);

// Runs `job`. A failure (a page that did not come, a file that could not be
// written) is thrown with its text; nothing is saved then, nor when the job
// is cancelled.
QCoro::Task<End> run(Job job);

// A table already at hand (one page): the same writing, showing and end.
QCoro::Task<End> runRows(QString fileName, QStringList headers, ExcelExportHelper::Rows rows, FileOpener opener);

// A view model's export: the progress its screen shows (through the view
// model's notifications) and the flag its "Odustani" sets. What the running
// job touches is shared with it, so a view model that goes meanwhile is
// neither touched nor notified.
class Tracker
{
public:
    explicit Tracker(SafeChangeNotifier &owner);

    // The running export's progress; nothing while none runs.
    std::optional<Progress> progress() const;
    bool running() const { return progress().has_value(); }
    // Asks the running export to stop at its next step.
    void cancel();
    // Runs `job` (its progress and cancel are this tracker's); at the end,
    // also after a failure, nothing runs any more.
    QCoro::Task<End> run(Job job);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace table_export

/*
 * Builds the page for three daily-sales jobs: sending a report, importing a workbook and wiping
 * data. The buttons start coroutines of the view model and don't wait for them. Whatever a job has
 * to ask or tell the user goes through the functions in DailyToolsUi, and withDefaults() fills
 * those the caller left empty with dialogs of this page. Progress and results travel back through
 * the view model's changed signal, which runs refresh() to copy the state into labels and buttons.
 * The wipe gets an action only when the user is an administrator.
 */
#include "features/settings/screens/daily_sales_data_tools_screen.h"
#include "utils/hr_format.h"
#include "app/widgets/file_chooser.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "core/imports/import_cell_readers.h"
#include "features/settings/widgets/settings_dialogs.h"
#include "features/settings/widgets/settings_tiles.h"
#include "utils/coro_utils.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The error case leaves the switch and shares the final return, so a value outside the enumeration
// is shown as an error as well. With no default branch, a compiler can warn when a new notice kind
// isn't handled.
NeuSnackType snackOf(ToolNotice n)
{
    switch (n) {
    case ToolNotice::success:
        return NeuSnackType::success;
    case ToolNotice::warning:
        return NeuSnackType::warning;
    case ToolNotice::error:
        break;
    }
    return NeuSnackType::error;
}

// The ignored horizontal policy keeps a long text from widening the page: the label takes the
// width it is given and may use up to three lines.
DsText *line(const QString &text, double size = 13, int weight = 400)
{
    auto *t = new DsText(text, size, weight, onSurface(200, 190));
    t->setMaxLines(3);
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return t;
}

// The page's own dialogs where the caller gave none.
DailyToolsUi withDefaults(DailyToolsUi ui, QWidget *page)
{
    // The functions below may run or resume when the page no longer exists, so they hold a guarded
    // pointer, which turns null with the page, and not the raw one.
    QPointer<QWidget> self(page);
    // Ends in one of three ways: no value when the user picks nothing, a TesmorException with a
    // readable reason when the file can't be opened or read, or the file name without its folder
    // together with the content.
    if (!ui.pickWorkbook)
        ui.pickWorkbook = [self]() -> QCoro::Task<std::optional<QPair<QString, QByteArray>>> {
            const QString path = tesmor::chooser::openFile(self, QStringLiteral("daily_sales_workbook"),
                                                           QStringLiteral("Odaberi XLSX"),
                                                           QStringLiteral("Excel (*.xlsx *.xls)"));
            if (path.isEmpty())
                co_return std::nullopt;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                throw TesmorException(QStringLiteral("Datoteka se ne može otvoriti: ") + f.errorString());
            // The flag tells whether reading worked; the length of the returned bytes isn't used
            // for that.
            bool ok = false;
            const QByteArray bytes = tesmor::imports::readFileBytes(f, &ok);
            if (!ok)
                throw TesmorException(QStringLiteral("Datoteka se ne može pročitati: ") + f.errorString());
            co_return QPair<QString, QByteArray>{QFileInfo(path).fileName(), bytes};
        };
    if (!ui.pickReportDate)
        ui.pickReportDate = [self]() -> QCoro::Task<std::optional<QDate>> {
            // The picker works with QDateTime, so the day goes in as midnight and only the date
            // part is handed back.
            const QDateTime today = QDateTime(QDate::currentDate(), QTime(0, 0));
            const auto picked =
                co_await showTesmorNeuDatePicker(self, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), today, today);
            // The page can be closed while the picker is open. That case and a cancelled picker
            // both end as no date, so the caller has a single outcome to handle.
            if (!self || !picked)
                co_return std::nullopt;
            co_return picked->date();
        };
    // Shows the day and the full list of addresses before anything is sent, so the user can check
    // who will get the report. A page that is already gone counts as a refusal.
    if (!ui.confirmReport)
        ui.confirmReport = [self](QDate date, QStringList recipients) -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            auto *body = new QWidget;
            auto *col = new QVBoxLayout(body);
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(4);
            col->addWidget(new DsText(QStringLiteral("Datum: ") + date.toString(QStringLiteral("yyyy-MM-dd")), 14, 700,
                                      onSurface(235, 225)));
            col->addWidget(new DsText(QStringLiteral("Primatelji (%1):").arg(tesmor::formatIntHr(recipients.size())), 13, 500,
                                      onSurface(220, 210)));
            for (const QString &r : recipients)
                col->addWidget(new DsText(QStringLiteral("• ") + r, 12, 400, onSurface(180, 170)));
            col->addSpacing(8);
            auto *note = new DsText(QStringLiteral("Generirat će se XLSX i poslati emailom."), 12.5, 400,
                                    onSurface(190, 180));
            col->addWidget(note);
            QList<settings_dialogs::Button> buttons;
            buttons << settings_dialogs::Button{QStringLiteral("Odustani"), std::nullopt, false}
                    << settings_dialogs::Button{QStringLiteral("Pošalji"), std::nullopt, true};
            const int r = co_await settings_dialogs::askChoice(self, QStringLiteral("Pošalji izvještaj?"), QString(),
                                                               body, std::move(buttons), 520);
            // The answer is compared with the position of the button: "Odustani" is 0 and
            // "Pošalji" is 1. Any other result also counts as no, so changing the order of the
            // buttons means changing this number.
            co_return r == 1;
        };
    if (!ui.confirmWipe)
        ui.confirmWipe = [self]() -> QCoro::Task<bool> {
            if (!self)
                co_return false;
            co_return co_await settings_dialogs::confirmTypedWipe(self);
        };
    // A message that arrives after the page has closed is dropped, since there is nothing left to
    // show it on.
    if (!ui.notify)
        ui.notify = [self](const QString &text, ToolNotice kind) {
            if (self)
                showNeuSnackBar(self, text, snackOf(kind), 4000);
        };
    return ui;
}

} // namespace

// withDefaults() already receives this page in the initialiser list. That works because the
// QWidget base is complete by then, and the functions only store the pointer for later.
DailySalesDataToolsScreen::DailySalesDataToolsScreen(DailySalesApi &api, DailyReportSessionFactory sessions,
                                                     UserRights rights, DailyToolsUi ui, QWidget *parent)
    : QWidget(parent), m_vm(new DailySalesToolsVM(api, std::move(sessions), withDefaults(std::move(ui), this), this)),
      m_mayWipe(rights.isAdmin())
{
    QVBoxLayout *col = settingsPageShell(this, QStringLiteral("Daily Sales alati"), QStringLiteral("settings"));
    QPointer<DailySalesToolsVM> vm(m_vm);

    auto *report = new QWidget;
    auto *rv = new QVBoxLayout(report);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(10);
    rv->addWidget(line(QStringLiteral("Slanje izvještaja"), 14, 700));
    rv->addWidget(line(QStringLiteral("Ručno generiraj XLSX i pošalji na email listu.")));
    m_report = new NeuPrimaryButton({.label = QStringLiteral("Odaberi datum i pošalji"), .onPressed = [vm] {
                                         if (vm)
                                             tesmor::fireAndForget(vm->sendReport(), "daily tools report");
                                     },
                                     .icon = QStringLiteral("mail"),
                                     // Read from the press's work: its dialogs lie over it until the send.
                                     .runningLabel = QString::fromUtf8("Šaljem...")});
    rv->addWidget(m_report);
    col->addWidget(dsCard(report));

    auto *imp = new QWidget;
    auto *iv = new QVBoxLayout(imp);
    iv->setContentsMargins(0, 0, 0, 0);
    iv->setSpacing(6);
    iv->addWidget(line(QStringLiteral("Import iz XLSX"), 14, 700));
    iv->addWidget(line(QStringLiteral("Sheet 1: manual_sales")));
    iv->addWidget(line(QStringLiteral("Kolone: sale_date, shift, rosvika_mp, rosvika_vp, melvira_mp, melvira_vp, web_mp, "
                                      "web_vp, saved_at_utc")));
    iv->addWidget(line(QStringLiteral("Sheet 2: visitors")));
    iv->addWidget(line(QStringLiteral("Kolone: sale_date, jutro, poslijepodne")));
    // The result lines start empty; refresh() fills them and hides those without a value, so they
    // take no room until there is something to say.
    m_picked = line(QString());
    m_importResult = line(QString(), 13, 600);
    iv->addWidget(m_picked);
    iv->addWidget(m_importResult);
    m_import = new NeuPrimaryButton({.label = QStringLiteral("Odaberi XLSX i import"), .onPressed = [vm] {
                                         if (vm)
                                             tesmor::fireAndForget(vm->importFromXlsx(), "daily tools import");
                                     },
                                     .icon = QStringLiteral("upload_file")});
    iv->addWidget(m_import);
    col->addWidget(dsCard(imp));

    auto *danger = new QWidget;
    auto *dv = new QVBoxLayout(danger);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->addWidget(new DsIcon(QStringLiteral("warning"), 20, errorColor()));
    head->addWidget(new DsText(QStringLiteral("Opasna radnja: brisanje podataka"), 14, 700, errorColor()), 1);
    dv->addLayout(head);
    dv->addWidget(line(QStringLiteral("Brise se sve vezano uz Daily Sales osim email primatelja.")));
    m_listLine = line(QString(), 12.5);
    dv->addWidget(m_listLine);
    m_qmr = new QCheckBox(QStringLiteral("Obrisi i QMR daily tablicu"));
    // Ticked before the signal is connected, so the view model isn't told of this initial state
    // and hears only of later toggles. Its own starting value has to agree with the tick.
    m_qmr->setChecked(true);
    connect(m_qmr, &QCheckBox::toggled, this, [this](bool on) { m_vm->setIncludeQmr(on); });
    dv->addWidget(m_qmr);
    m_clearResult = line(QString(), 13, 600);
    dv->addWidget(m_clearResult);
    // Without an action the button is drawn inactive.
    std::function<void()> wipe;
    // The right is read once, when the page is built. For other users no handler exists at all,
    // and refresh() uses the same flag to keep the checkbox disabled.
    if (m_mayWipe)
        wipe = [vm] {
            if (vm)
                tesmor::fireAndForget(vm->clearDailySalesData(), "daily tools wipe");
        };
    m_wipe = new NeuPrimaryButton({.label = QStringLiteral("Obrisi Daily Sales podatke"), .onPressed = std::move(wipe),
                                   .icon = QStringLiteral("delete_forever"), .accent = QColor(0xC6, 0x28, 0x28)});
    dv->addWidget(m_wipe);
    m_wipeRightsNote = line(QStringLiteral("Podatke dnevne prodaje briše samo administrator."), 12.5);
    m_wipeRightsNote->setObjectName(QStringLiteral("wipeRightsNote"));
    // The note is visible exactly when the button above has no action, so an inactive button comes
    // with its reason.
    m_wipeRightsNote->setVisible(!m_mayWipe);
    dv->addWidget(m_wipeRightsNote);
    auto *dangerPanel = dsInset(danger, QMargins(16, 14, 16, 14));
    dangerPanel->setStyleSheet(QString());
    col->addWidget(dangerPanel);
    col->addStretch(1);

    // Connected last because refresh() uses the labels and buttons without testing for null. The
    // direct call then shows the starting state without waiting for a first change.
    connect(m_vm, &SafeChangeNotifier::changed, this, &DailySalesDataToolsScreen::refresh);
    refresh();
}

// The view model is a child of the page and is deleted later by the base class. Disposing of it
// here comes first, while the members of this page still exist.
DailySalesDataToolsScreen::~DailySalesDataToolsScreen() { m_vm->dispose(); }

// Writes the complete state each time and keeps nothing between calls, so it can run after any
// change. The report button isn't touched here: its running label was given to it on construction.
void DailySalesDataToolsScreen::refresh()
{
    const auto picked = m_vm->pickedFileName();
    m_picked->setText(picked ? QStringLiteral("Datoteka: ") + *picked : QString());
    m_picked->setVisible(bool(picked));
    const auto result = m_vm->importResult();
    m_importResult->setText(result ? QStringLiteral("Rezultat: ") + *result : QString());
    m_importResult->setVisible(bool(result));
    m_import->setBusy(m_vm->importing(), QStringLiteral("Importiram..."));
    m_listLine->setText(m_vm->wipeListLine());
    // Locked during the wipe too, so the choice can't change while the work that depends on it is
    // under way.
    m_qmr->setEnabled(m_mayWipe && !m_vm->clearing());
    const auto cleared = m_vm->clearResult();
    m_clearResult->setText(cleared ? QStringLiteral("Rezultat: ") + *cleared : QString());
    m_clearResult->setVisible(bool(cleared));
    m_wipe->setBusy(m_vm->clearing(), QStringLiteral("Brisem..."));
}

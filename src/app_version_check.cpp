/*
 * Finds out whether a newer version is published, tells the user, and runs the update. Both checks
 * fetch the published version and compare it with the running one; the automatic one shows a
 * banner that leads to the version dialog, the manual one opens that dialog directly. Its update
 * button starts the flow that prepares, downloads and launches the installer behind a progress
 * dialog. The coroutines take their arguments by value and hold the window in a QPointer, since it
 * may be destroyed during an await. What they need from the application comes in through
 * UpdateServices.
 */
#include "app_version_check.h"
#include "utils/hr_format.h"

#include "app/bootstrap.h"
#include "app/di.h"
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/preferences.h"
#include "core/update/version_text.h"
#include "db/app_info_service.h"
#include "db/user_activity_logger.h"
#include "models/app_version.h"
#include "utils/text_utils.h"
#include "utils/coro_utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kUpdateModule = QStringLiteral("Ažuriranje");

// Makes a missing text and one of spaces only look the same, so callers need a single isEmpty()
// test.
QString blankToEmpty(const std::optional<QString> &s)
{
    return tesmor::trim(s.value_or(QString()));
}

// The label has no parent yet; the layout it is added to gives it one.
QLabel *textLabel(const QString &text, double px, int weight, const QColor &color, bool selectable = false)
{
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setFont(TesmorMaterialTheme::font(px, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    if (selectable) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        l->setCursor(Qt::IBeamCursor);
    }
    return l;
}

// The scrollable body of the version dialog.
QWidget *versionDialogBody(QWidget *context, const PublishedVersion &v)
{
    auto *column = new QWidget;
    auto *lay = new QVBoxLayout(column);
    lay->setContentsMargins(0, 0, 6, 0);
    lay->setSpacing(8);
    const QColor text = TesmorTokens::text(context);
    const QColor muted = TesmorTokens::textMuted(context);
    lay->addWidget(textLabel(QStringLiteral("Dostupna je verzija ") + v.version, 16, 600, text));
    const auto section = [&](const QString &title, const QString &body) {
        lay->addSpacing(6);
        lay->addWidget(textLabel(title, 14, 600, text));
        lay->addWidget(textLabel(body, 13, 400, muted, true));
    };
    // Notes and instructions are optional: a blank one drops its whole section, heading included.
    if (const QString notes = blankToEmpty(v.releaseNotes); !notes.isEmpty())
        section(QStringLiteral("Što je novo"), notes);
    if (const QString how = blankToEmpty(v.instructions); !how.isEmpty())
        section(QStringLiteral("Upute za ažuriranje"), how);
    section(QStringLiteral("Napomena"),
            QStringLiteral("Windows: preuzimanje i tiha instalacija (Inno Setup). Aplikacija će se zatvoriti i "
                           "ponovno pokrenuti."));
    lay->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("versionDialogBody"));
    scroll->setWidget(column);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the widget's background filling on; otherwise the
    // column would paint over the dialog's surface.
    column->setAutoFillBackground(false);
    const QWidget *host = neuOverlayHost(context);
    const int windowHeight = host ? host->height() : 800;
    // The body takes 62 % of the window's height, but at least 240 and at most 620: a window 800
    // high gives 496, one of 300 gives 240 (not 186), one of 1200 gives 620 (not 744). Longer
    // notes scroll.
    scroll->setMaximumHeight(std::clamp(int(windowHeight * 0.62), 240, 620));
    return scroll;
}

// The progress dialog of a running update; it cannot be closed by the user.
class UpdateProgressBody : public QWidget
{
public:
    explicit UpdateProgressBody(QWidget *context)
    {
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(10);
        m_status = textLabel(QStringLiteral("Preuzimam ažuriranje…"), 14, 500, TesmorTokens::text(context));
        m_status->setObjectName(QStringLiteral("updateStatus"));
        m_bar = new QProgressBar;
        m_bar->setObjectName(QStringLiteral("updateProgress"));
        m_bar->setFixedHeight(6);
        m_bar->setTextVisible(false);
        m_bar->setRange(0, 0); // indeterminate until a size is known
        const QColor accent = TesmorTokens::accent(context);
        m_bar->setStyleSheet(QStringLiteral("QProgressBar{border:none;border-radius:3px;background:%1;}"
                                            "QProgressBar::chunk{border-radius:3px;background:%2;}")
                                 .arg(tesmor::withAlpha(TesmorTokens::text(context), 30).name(QColor::HexArgb),
                                      accent.name(QColor::HexArgb)));
        m_percent = textLabel(QString(), 13, 500, TesmorTokens::textMuted(context));
        m_percent->setObjectName(QStringLiteral("updatePercent"));
        m_percent->hide();
        lay->addWidget(m_status);
        lay->addWidget(m_bar);
        lay->addWidget(m_percent);
    }
    // Can switch either way between the two looks: a percentage gives a filled bar with its
    // figure, none brings back the moving bar and hides the figure, for steps whose length is
    // unknown.
    void set(const QString &status, std::optional<int> percent)
    {
        m_status->setText(status);
        if (percent) {
            // The range has to be restored first, because the busy look is a range of 0 to 0, in
            // which no value can be shown.
            m_bar->setRange(0, 100);
            m_bar->setValue(*percent);
            m_percent->setText(tesmor::formatPercentHr(*percent, 0));
            m_percent->show();
        } else {
            m_bar->setRange(0, 0);
            m_percent->hide();
        }
    }

private:
    QLabel *m_status;
    QProgressBar *m_bar;
    QLabel *m_percent;
};


PublishedVersion publishedFrom(const AppVersion &v)
{
    // Filled by position, so the order must follow the fields of PublishedVersion; the last four
    // share one type, and the compiler would not notice a swap.
    return {v.version, v.releaseNotes, v.instructions, v.link, v.winSha256};
}

// Passes on "nothing published" as an empty optional and lets exceptions through; the two checks
// catch them.
QCoro::Task<std::optional<PublishedVersion>> fetchPublished(AppInfoService *info)
{
    const std::optional<AppVersion> v = co_await info->fetchLatestVersion();
    if (!v)
        co_return std::nullopt;
    co_return publishedFrom(*v);
}

} // namespace

// The result keeps plain pointers to the registry's services, also inside its lambdas, so neither
// it nor a copy may be used after the registry is gone.
UpdateServices UpdateServices::of(AppServices &reg)
{
    UpdateServices s;
    s.runningVersion = runningAppVersion();
    s.downloadFolder = SelfUpdater::privateDownloadFolder();
    s.rules = fileShareRulesFromEnv();
    s.quit = [] { QCoreApplication::exit(0); };
    s.prefs = &reg.preferences();
    s.api = &reg.apiClient();
    AppInfoService *info = &reg.appInfoService();
    s.fetchLatest = [info] { return fetchPublished(info); };
    UserActivityLogger *logger = &reg.userActivityLogger();
    s.audit = [logger](const QString &action, const QString &details) {
        // Not awaited: the update does not wait for its log entry to be written.
        tesmor::fireAndForget(logger->update(kUpdateModule, action, details), "update audit");
    };
    return s;
}

NeuModalOverlay *showVersionDialog(QWidget *context, const PublishedVersion &v, const QString &,
                                   UpdateServices services)
{
    QPointer<QWidget> ctx(context);
    // The buttons are built before the overlay they close exists. They share this function, still
    // empty, and it is filled in once the dialog is open.
    auto finish = std::make_shared<std::function<void()>>();
    QList<QWidget *> actions;
    // Without a link there is nothing to install, so the dialog then offers only the confirming
    // button.
    if (!blankToEmpty(v.link).isEmpty()) {
        actions << new NeuPrimaryButton({.label = QStringLiteral("Ažuriraj"),
                                         .onPressed = [finish, ctx, v, services] {
                                             // The version dialog is closed before the flow
                                             // starts, so that the progress dialog does not open
                                             // on top of it.
                                             if (*finish)
                                                 (*finish)();
                                             tesmor::fireAndForget(_startUpdateFlow(ctx, v, services), "update");
                                         },
                                         .icon = TesmorIcon::systemUpdate,
                                         .accent = NeuDialog::accentFor(context, NeuDialogType::warning)});
    }
    actions << new NeuPrimaryButton({.label = QStringLiteral("U redu"),
                                     .onPressed = [finish] {
                                         if (*finish)
                                             (*finish)();
                                     },
                                     .icon = TesmorIcon::check});
    auto *dialog = new NeuDialog({.title = QStringLiteral("Nova verzija dostupna"),
                                  .type = NeuDialogType::warning,
                                  .icon = TesmorIcon::systemUpdate,
                                  .body = versionDialogBody(context, v),
                                  .actions = actions,
                                  .maxWidth = 520});
    tesmor::fireAndForget(showNeuDialogModal(context, dialog), "version dialog");
    // Works because the task above runs at once up to its first suspension, by which time its
    // overlay is the current dialog. Nothing that could open another dialog may come between the
    // two lines.
    QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
    *finish = [overlay] {
        // The overlay may already be destroyed when a button's handler runs; the QPointer is then
        // null.
        if (overlay)
            overlay->finish(NeuModalOverlay::None);
    };
    return overlay;
}

QCoro::Task<void> _startUpdateFlow(QPointer<QWidget> context, PublishedVersion v, UpdateServices services)
{
    // The updater takes both by reference, so they are checked before they are dereferenced.
    if (!services.prefs || !services.api)
        co_return;
    SelfUpdater updater(*services.prefs, *services.api, services.downloadFolder, services.rules);
    if (services.launcher)
        updater.setLauncher(services.launcher);
    const UpdateSource source{v.version, v.link.value_or(QString()), v.winSha256};
    // Settles first whether the update can run at all, so a missing link or digest ends with a
    // message and no progress dialog appears.
    const SelfUpdater::Result prepared = co_await updater.prepare(source);
    if (prepared.outcome == SelfUpdater::Outcome::NoLink) {
        if (context)
            showNeuSnackBar(context, QStringLiteral("Nema dostupnog linka za ažuriranje."), NeuSnackType::error);
        co_return;
    }
    if (prepared.outcome == SelfUpdater::Outcome::NoDigest) {
        if (context)
            showNeuSnackBar(context, QStringLiteral("Nema SHA256 za provjeru (Windows). Ažuriranje je blokirano."),
                            NeuSnackType::error);
        co_return;
    }
    // The window may have gone during the await; without it there is no place for the progress
    // dialog, and the update is not started.
    if (!context)
        co_return;

    auto *body = new UpdateProgressBody(context);
    QPointer<UpdateProgressBody> bodyPtr(body);
    auto *dialog = new NeuDialog({.title = QStringLiteral("Ažuriranje u tijeku"),
                                  .type = NeuDialogType::info,
                                  .icon = TesmorIcon::systemUpdate,
                                  .body = body,
                                  .maxWidth = 520});
    dialog->closeButton()->hide();
    const int e = qRound(dialog->cardRect().left()); // the shadow room around the card
    // The overlay is widened by the shadow room on both sides and its margin reduced by the same
    // amount, so the visible card keeps its 520 width and 24 distance. With a room of 10 that
    // makes 540 and 14.
    QPointer<NeuModalOverlay> overlay =
        NeuModalOverlay::open(neuOverlayHost(context), dialog, tesmor::argb(0x8C000000), 520 + 2 * e, 24 - e, false);
    overlay->show();
    overlay->raise();
    const auto closeProgress = [overlay] {
        if (overlay && !overlay->isFinished())
            overlay->finish(NeuModalOverlay::None);
    };
    // Captures by reference, which holds because services lives in this coroutine's frame until
    // the flow ends, across the await below as well.
    const auto audit = [&](const QString &action, const QString &details) {
        if (services.audit)
            services.audit(action, details);
    };

    // Named, not temporaries of the co_await expression: this compiler
    // destroys such temporaries twice.
    SelfUpdater::StatusFn onStatus = [bodyPtr](const QString &status, std::optional<int> percent) {
        // Progress can still be reported after the window and its dialog are destroyed; such
        // reports are dropped.
        if (bodyPtr)
            bodyPtr->set(status, percent);
    };
    SelfUpdater::AuditFn onAudit = audit;
    SelfUpdater::Result r;
    try {
        r = co_await updater.run(source, prepared, onStatus, onAudit);
    } catch (const std::exception &ex) {
        // An exception is turned into an ordinary failed result, so it reaches the default branch
        // below, which closes the progress dialog and shows the text.
        r.outcome = SelfUpdater::Outcome::Failed;
        r.error = exceptionText(ex);
    }

    switch (r.outcome) {
    case SelfUpdater::Outcome::InstallerStarted:
        // The installer closes and restarts the application: leave now, with
        // no sign-out and no close question.
        if (services.quit)
            services.quit();
        break;
    case SelfUpdater::Outcome::DigestMismatch:
        closeProgress();
        if (context)
            showNeuSnackBar(context, QStringLiteral("Download nije validan (SHA256 mismatch)."), NeuSnackType::error, 6000);
        break;
    default:
        closeProgress();
        if (context) {
            showNeuSnackBar(context, QStringLiteral("Ne mogu preuzeti ažuriranje: ") + r.error, NeuSnackType::error);
            audit(QStringLiteral("Update neuspješan"),
                  QStringLiteral("Verzija: ") + v.version + QStringLiteral(", Greška: ") + r.error);
        }
        break;
    }
}

// Runs unasked, so it stays silent when the fetch fails, when nothing is published and when the
// version is not newer; a failure only reaches the debug log.
QCoro::Task<void> checkAppVersion(QPointer<QWidget> context, UpdateServices services)
{
    const QString running = services.runningVersion;
    if (!context || !services.fetchLatest)
        co_return;
    std::optional<PublishedVersion> latest;
    try {
        latest = co_await services.fetchLatest();
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("checkAppVersion failed: ") + exceptionText(e);
        co_return;
    }
    // The window is tested again because it may have been destroyed while the fetch was awaited.
    if (!latest || !isNewerVersion(latest->version, running) || !context)
        co_return;
    const PublishedVersion v = *latest;
    QPointer<QWidget> ctx = context;
    showNeuTopBanner(context, QStringLiteral("Nova verzija je spremna (") + v.version + QStringLiteral("). Ažuriraj sada."),
                     [ctx, v, running, services] {
                         // The banner is clicked at some later time, by which the window may be
                         // gone.
                         if (ctx)
                             showVersionDialog(ctx, v, running, services);
                     });
}

QCoro::Task<std::optional<bool>> checkVersionAndShow(QPointer<QWidget> context, UpdateServices services)
{
    const QString running = services.runningVersion;
    if (!context || !services.fetchLatest)
        co_return std::nullopt;
    std::optional<PublishedVersion> latest;
    try {
        latest = co_await services.fetchLatest();
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("checkVersionAndShow failed: ") + exceptionText(e);
        co_return std::nullopt;
    }
    // Nothing published counts as a check that could not be made, not as "up to date", so the
    // caller can word the two differently.
    if (!latest)
        co_return std::nullopt;
    if (!isNewerVersion(latest->version, running))
        co_return false;
    if (context)
        showVersionDialog(context, *latest, running, services);
    co_return true;
}

// Does nothing unless postInstallConfirmation() returns a message. That call is also told whether
// there is a window to show it in, and the audit entry is written only when the message was shown.
QCoro::Task<void> checkPostInstallSuccess(QPointer<QWidget> context, UpdateServices services)
{
    if (!services.prefs)
        co_return;
    const QString running = services.runningVersion;
    const std::optional<QString> message = postInstallConfirmation(*services.prefs, running, !context.isNull());
    if (message && context) {
        showNeuSnackBar(context, *message, NeuSnackType::success, 6000);
        if (services.audit)
            services.audit(QStringLiteral("Update uspješan"), QStringLiteral("Verzija: ") + running);
    }
    co_return;
}

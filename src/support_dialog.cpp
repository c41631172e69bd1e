/*
 * Shows the support dialog, where the user writes a problem report, copies or sends it, or checks
 * for a newer version. The static open puts the dialog into a modal overlay and waits until it
 * closes; the actions it is given do the sending, copying and checking. Handlers change the state
 * members and call refresh, which brings the widgets in line with them. A send tries the server
 * first, then the mail application, then the copy fallback. The dialog can close while a send or a
 * check is waiting, so both tasks test a QPointer before they touch it again.
 */
#include "support_dialog.h"
#include "utils/coro_timer.h"
#include "utils/platform_name.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/field_limit_note.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_pressable.h"
#include "app_version_check.h"
#include "core/support/support_api.h"
#include "core/support/support_mail_service.h"
#include "core/text/field_limit_check.h"
#include "core/update/version_text.h"
#include "utils/text_utils.h"
#include "utils/coro_utils.h"

#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The dialog opened last. The pointer clears itself when that dialog is deleted, so current() then
// returns null, as it does before the first open.
QPointer<SupportDialog> g_open;

// The colour goes into the palette's WindowText role, the same role refresh changes later to
// recolour the result line of the version check.
QLabel *label(const QString &text, double px, int weight, const QColor &color)
{
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setFont(TesmorMaterialTheme::font(px, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// The box is 2 px larger than the icon each way: an icon of 24 sits centred in 26 × 26.
QLabel *iconLabel(const QString &name, const QColor &color, double px)
{
    auto *l = new QLabel;
    l->setPixmap(TesmorIcons::pixmap(name, color, px));
    l->setFixedSize(int(px) + 2, int(px) + 2);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The panels share corner and intensity and differ in state and depth: the description uses 8, the
// error 2, the version row 4.
NeuStyle panelStyle(const QWidget *w, NeuState state, double depth)
{
    NeuStyle s = TesmorNeuPlus::style(w, state, 14);
    s.depth = depth;
    s.intensity = 0.95;
    s.surfaceIntensity = 0.28;
    return s;
}

// `w` is only read for the theme; it does not become the parent, so the caller has to add the
// field to a layout.
QLineEdit *field(const QString &hint, const QString &icon, const QWidget *w)
{
    auto *e = new QLineEdit;
    e->setPlaceholderText(hint);
    e->setFont(TesmorMaterialTheme::font(14, 500));
    e->setStyleSheet((TesmorTokens::isDark(w) ? TesmorMaterialTheme::dark() : TesmorMaterialTheme::light()).inputStyleSheet);
    e->addAction(TesmorIcons::icon(icon, TesmorTokens::textMuted(w), 18), QLineEdit::LeadingPosition);
    e->setMinimumHeight(44);
    return e;
}

// The version-check row: a pressable panel, reached by Tab and pressed
// with Space or Enter too.
class VersionRow : public TesmorPressable
{
public:
    explicit VersionRow(std::function<void()> onPressed)
    {
        setObjectName(QStringLiteral("versionCheckRow"));
        setAccessibleName(QStringLiteral("Provjeri ažuriranje"));
        // Tab reaches it; a click checks without taking the keyboard there.
        setTakesFocus(true, false);
        setOnPressed(std::move(onPressed));
    }
};

} // namespace

SupportDialog *SupportDialog::current() { return g_open; }

// Builds the widgets in the order they appear. Colours are read from `context`, since the dialog
// has no parent of its own yet. m_overlay is still unset here; open fills it in after the
// constructor returns, which is why the handlers test it.
SupportDialog::SupportDialog(QPointer<QWidget> context, QString defaultUserName, SupportDialogActions actions,
                             QString appVersion)
    : m_context(context), m_actions(std::move(actions)), m_appVersion(std::move(appVersion))
{
    const QWidget *w = context;
    const QColor text = TesmorTokens::text(w);
    const QColor muted = TesmorTokens::textMuted(w);
    const bool dark = TesmorTokens::isDark(w);
    const QColor errorColor = TesmorMaterialTheme::scheme(dark).error;

    auto *col = new QVBoxLayout;
    col->setSpacing(12);
    col->setContentsMargins(0, 0, 0, 0);

    // Header.
    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(QStringLiteral("support_agent"), TesmorTokens::accent(w), 24));
    header->addSpacing(8);
    header->addWidget(label(QStringLiteral("Podrška"), 18, 600, text), 1);
    m_close = new NeuSoftButton({.icon = TesmorIcon::close, .iconSize = 16, .padding = QMargins(8, 8, 8, 8),
                                 .corner = 10, .onPressed = [this] {
                                     // As a press outside: a typed description is asked about first.
                                     if (!m_sending && m_overlay)
                                         m_overlay->dismiss(NeuModalOverlay::None);
                                 }});
    header->addWidget(m_close);
    col->addLayout(header);

    col->addWidget(label(QStringLiteral("Pošalji opis problema. Pokušat ćemo poslati direktno preko servera; ako ne "
                                        "uspije, otvorit ćemo mail aplikaciju."),
                         13, 400, muted));

    m_user = field(QStringLiteral("Korisničko ime (opcionalno)"), QStringLiteral("person"), w);
    // Filled in before textChanged is connected, so the given name does not count as an edit.
    m_user->setText(tesmor::trim(defaultUserName));
    m_subject = field(QStringLiteral("Tema (opcionalno)"), QStringLiteral("label"), w);
    // Typing takes away a shown error. With no error shown setMessage returns at once, so ordinary
    // typing causes no refresh.
    connect(m_user, &QLineEdit::textChanged, this, [this] { setMessage(QString()); });
    connect(m_user, &QLineEdit::returnPressed, m_subject, qOverload<>(&QWidget::setFocus));
    neuKeepsEnter(m_user);
    col->addWidget(m_user);
    col->addWidget(new FieldLimitNote(m_user, tesmor::limits::support::username, this));
    col->addWidget(m_subject);

    // The description in a raised panel, 5 to 10 lines high.
    m_description = new QPlainTextEdit;
    m_description->setPlaceholderText(QStringLiteral("Opis problema"));
    // Tab moves on, as in every field of a dialog, instead of typing a tab.
    m_description->setTabChangesFocus(true);
    m_description->setFont(TesmorMaterialTheme::font(14, 500));
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;color:%1;}")
                                     .arg(text.name(QColor::HexArgb)));
    {
        QPalette pal = m_description->palette();
        pal.setColor(QPalette::PlaceholderText, tesmor::withAlpha(TesmorMaterialTheme::scheme(dark).onSurface, 120));
        m_description->setPalette(pal);
    }
    // The heights follow the font, so it has to be set before this line. With a line spacing of 19
    // the field is between 103 and 198 px high, and longer texts scroll.
    const int lineH = QFontMetrics(m_description->font()).lineSpacing();
    m_description->setMinimumHeight(lineH * 5 + 8);
    m_description->setMaximumHeight(lineH * 10 + 8);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { setMessage(QString()); });
    auto *descPanel = new NeuSurface(panelStyle(w, NeuState::raised, 8));
    descPanel->setPadding(QMargins(12, 10, 12, 10));
    descPanel->setChild(m_description);
    col->addWidget(descPanel);
    col->addWidget(new FieldLimitNote(m_description, tesmor::limits::support::message, this));

    // The small error pill.
    m_error = new QWidget;
    {
        auto *row = new QHBoxLayout(m_error);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(iconLabel(TesmorIcon::errorOutline, errorColor, 18));
        m_errorText = label(QString(), 13, 500, errorColor);
        row->addWidget(m_errorText, 1);
    }
    auto *errorPanel = new NeuSurface(panelStyle(w, NeuState::raised, 2));
    errorPanel->setPadding(QMargins(12, 8, 12, 8));
    errorPanel->setChild(m_error);
    // From here on m_error means the whole panel, so hiding it hides the padding and the icon
    // along with the text.
    m_error = errorPanel;
    m_error->hide();
    col->addWidget(m_error);

    // The row starts empty; the refresh at the end of the constructor puts the buttons in.
    m_buttonRow = new QWidget;
    new QHBoxLayout(m_buttonRow);
    m_buttonRow->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_buttonRow);

    // The version-check row.
    auto *row = new VersionRow([this] { doCheckVersion(); });
    {
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(iconLabel(TesmorIcon::systemUpdate, TesmorTokens::accent(w), 22));
        h->addSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(QStringLiteral("Provjeri ažuriranje"), 14, 600, text));
        // An unknown version shows a dash: "1.4.0" gives "v1.4.0 • " and the platform's name, an
        // empty one "v— • " and the name.
        const QString v = m_appVersion.isEmpty() ? QStringLiteral("—") : m_appVersion;
        texts->addWidget(label(QStringLiteral("v") + v + QStringLiteral(" • ") + _platform(), 12, 400, muted));
        m_checkLine = label(QString(), 12, 500, muted);
        m_checkLine->hide();
        texts->addWidget(m_checkLine);
        h->addLayout(texts, 1);
        m_chevron = iconLabel(QStringLiteral("chevron_right"), muted, 20);
        h->addWidget(m_chevron);
        auto *spinner = new NeuProgressIndeterminate;
        spinner->setFixedSize(18, 18);
        m_spinner = spinner;
        m_spinner->hide();
        h->addWidget(m_spinner);
    }
    auto *rowPanel = new NeuSurface(panelStyle(w, NeuState::raised, 4));
    rowPanel->setPadding(QMargins(12, 10, 12, 10));
    rowPanel->setChild(row);
    // The member holds the panel around the row, so disabling it in refresh also disables the
    // pressable row inside.
    m_versionRow = rowPanel;
    col->addWidget(m_versionRow);

    auto *inner = new QWidget;
    inner->setLayout(col);
    auto *card = new NeuSurface(panelStyle(w, NeuState::flat, 8));
    card->setPadding(QMargins(18, 18, 18, 18));
    card->setChild(inner);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // Has to stay last: refresh uses the error text, the close button, the version row, the
    // chevron and the spinner without checking them.
    refresh();
}

QString SupportDialog::_platform() { return tesmor::platformName(); }

QWidget *SupportDialog::closeButton() const { return m_close; }
QWidget *SupportDialog::defaultControl() const { return m_send; }
QWidget *SupportDialog::escapeControl() const { return m_close; }

// isVisibleTo asks whether the panel would show if the dialog did, so the answer is right even
// while the dialog itself is not on screen.
QString SupportDialog::shownMessage() const { return m_error->isVisibleTo(this) ? m_errorText->text() : QString(); }

// The label keeps its old text while it is hidden, so visibility decides: during a new check this
// returns an empty text.
QString SupportDialog::checkResultText() const { return m_checkLine->isVisibleTo(this) ? m_checkLine->text() : QString(); }

// Shows `m` in the error panel; an empty text hides the panel.
void SupportDialog::setMessage(const QString &m)
{
    if (m_message == m)
        return;
    m_message = m;
    refresh();
}

// Sets the widgets from m_message, m_sending, m_checking and the check's result. Whoever changes
// one of these has to call it afterwards; repeated calls do no harm, as the buttons are made only
// on the first.
void SupportDialog::refresh()
{
    const QWidget *w = m_context;
    m_errorText->setText(m_message);
    m_error->setVisible(!m_message.isEmpty());
    m_user->setEnabled(!m_sending);
    m_subject->setEnabled(!m_sending);
    // Read-only instead of disabled, so a long description can still be scrolled and selected
    // during the send.
    m_description->setReadOnly(m_sending);
    m_close->setEnabled(!m_sending);

    // The buttons are made once: one made again under the pointer would drop
    // a click landing on it, and "Pošalji" keeps the work of its press (the
    // send), which holds it inert until the answer.
    if (!m_send) {
        // The cast relies on the constructor having given this row a QHBoxLayout.
        auto *lay = static_cast<QHBoxLayout *>(m_buttonRow->layout());
        m_copy = new NeuPrimaryButton({.label = QStringLiteral("Kopiraj"),
                                       .onPressed = [this] { doCopy(); },
                                       .icon = QStringLiteral("content_copy")});
        m_send = new NeuPrimaryButton({.label = QStringLiteral("Pošalji"),
                                       .onPressed = [this] { doSend(); },
                                       .icon = QStringLiteral("send"),
                                       .accent = TesmorTokens::accent(w)});
        lay->addWidget(m_copy, 1);
        lay->addWidget(m_send, 1);
    }

    // A send locks and dims the version row as a check does, but only a check swaps the chevron
    // for the spinner.
    const bool busy = m_sending || m_checking;
    m_versionRow->setEnabled(!busy);
    // Setting null deletes the effect of an earlier refresh, so the row returns to full strength
    // once nothing is running.
    m_versionRow->setGraphicsEffect(nullptr);
    if (busy) {
        auto *fx = new QGraphicsOpacityEffect;
        fx->setOpacity(0.55);
        m_versionRow->setGraphicsEffect(fx);
    }
    m_chevron->setVisible(!m_checking);
    m_spinner->setVisible(m_checking);
    const bool dark = TesmorTokens::isDark(w);
    QPalette pal = m_checkLine->palette();
    if (m_checkFailed) {
        m_checkLine->setText(QStringLiteral("Provjera nije uspjela."));
        pal.setColor(QPalette::WindowText, TesmorMaterialTheme::scheme(dark).error);
    } else if (m_checkResult == false) {
        m_checkLine->setText(QStringLiteral("Verzija je aktualna."));
        pal.setColor(QPalette::WindowText, tesmor::withAlpha(tesmor::argb(0xFF2BD36B), 210));
    }
    m_checkLine->setPalette(pal);
    // An empty optional is not equal to false, so nothing shows before the first check or while
    // one runs. A result of true shows no line either; only false and a failure do.
    m_checkLine->setVisible(m_checkFailed || m_checkResult == false);
}

// Ends the overlay directly, unlike the close button, whose dismiss asks about typed text first.
// Does nothing before open has set the overlay or once it has finished.
void SupportDialog::close()
{
    if (m_overlay && !m_overlay->isFinished())
        m_overlay->finish(NeuModalOverlay::None);
}

void SupportDialog::doCopy()
{
    // All five arguments are texts, so a swapped pair would still compile: version, description,
    // platform, subject, user name.
    const QString body = m_actions.buildPlainBody ? m_actions.buildPlainBody(m_appVersion, tesmor::trim(m_description->toPlainText()),
                                                                             _platform(), tesmor::trim(m_subject->text()),
                                                                             tesmor::trim(m_user->text()))
                                                  : QString();
    // An action given by the caller takes the place of the system clipboard; the open that takes a
    // SupportApi sets none, so there the clipboard is used.
    if (m_actions.copyToClipboard)
        m_actions.copyToClipboard(body);
    else
        QGuiApplication::clipboard()->setText(body);
    if (m_context)
        showNeuSnackBar(m_context, QStringLiteral("Tekst kopiran."), NeuSnackType::success, 2000);
}

void SupportDialog::doSend()
{
    tesmor::fireAndForget(sendTask(), "support dialog: send");
}

void SupportDialog::doCheckVersion()
{
    // One check at a time, and none during a send. The test stands here as well as in the row's
    // disabled state, so it holds for a call from elsewhere too.
    if (m_sending || m_checking)
        return;
    tesmor::fireAndForget(checkTask(), "support dialog: version check");
}

// Checks the description, locks the fields, then tries the ways of delivery in turn. The checks
// come before the first wait, so a refused description leaves the dialog editable with the reason
// shown.
QCoro::Task<void> SupportDialog::sendTask()
{
    const QString user = tesmor::trim(m_user->text());
    const QString subject = tesmor::trim(m_subject->text());
    const QString description = tesmor::trim(m_description->toPlainText());
    // The text is already trimmed, so a description of nothing but spaces is refused as well.
    if (description.isEmpty()) {
        setMessage(QStringLiteral("Unesi opis problema"));
        co_return;
    }
    // A description that fits gives no refusal; otherwise the returned text is shown as it is.
    if (const auto refusal = tesmor::limits::tooLong(tesmor::limits::support::message, description)) {
        setMessage(*refusal);
        co_return;
    }
    setMessage(QString());
    m_sending = true;
    refresh();
    // The dialog and the window behind it can each go away during the wait, so both are held
    // weakly and tested separately afterwards.
    QPointer<SupportDialog> self(this);
    QPointer<QWidget> context = m_context;
    const SupportDialogActions actions = m_actions; // the dialog may close while we wait
    const QString version = m_appVersion;
    // Built before the wait, while the fields can still be read; the mail application needs it if
    // the server fails.
    const QString body = actions.buildPlainBody ? actions.buildPlainBody(version, description, _platform(), subject, user)
                                                : QString();
    bool delivered = false;
    try {
        // A missing sender is thrown into the catch below, so it takes the same way as a server
        // that failed.
        if (!actions.send)
            throw std::runtime_error("no sender");
        // An empty version or user name is passed on as absent, not as an empty text.
        const std::optional<QString> v = version.isEmpty() ? std::nullopt : std::optional<QString>(version);
        const std::optional<QString> u = user.isEmpty() ? std::nullopt : std::optional<QString>(user);
        const QString platform = _platform();
        co_await actions.send(v, description, platform, u);
        delivered = true;
    } catch (const std::exception &) {
    }
    if (delivered) {
        // The message appears on the window behind, because the dialog is closed just before it.
        if (context) {
            if (self)
                self->close();
            showNeuSnackBar(context, QStringLiteral("Zahtjev poslan."), NeuSnackType::success, 2000);
        }
    } else {
        // Reached only when the server did not take the report. Without an openMailto action this
        // counts as not opened and the copy fallback follows.
        const bool opened = actions.openMailto && actions.openMailto(body);
        if (opened) {
            if (self)
                self->close();
            if (context)
                showNeuSnackBar(context, QStringLiteral("Otvorena je mail aplikacija."), NeuSnackType::info, 2000);
        } else if (actions.copyEmailFallback) {
            // The dialog is not closed on this path, so the typed description stays for another
            // try.
            co_await actions.copyEmailFallback(context);
        }
    }
    // Unlocks the fields again, which matters above all after the fallback, where the dialog
    // remains open.
    if (context && self) {
        self->m_sending = false;
        self->refresh();
    }
}

// Runs the version check and keeps its outcome in m_checkResult and m_checkFailed. An answer of
// false leads to "Verzija je aktualna.", an exception to "Provjera nije uspjela.".
QCoro::Task<void> SupportDialog::checkTask()
{
    m_checking = true;
    // The old outcome is cleared before refresh, so its line disappears while the new check runs.
    m_checkResult.reset();
    m_checkFailed = false;
    refresh();
    QPointer<SupportDialog> self(this);
    // A copy of the action, so the function and what it captured stay alive if the dialog is
    // deleted during the wait.
    auto check = m_actions.checkVersion;
    std::optional<bool> result;
    bool failed = false;
    try {
        if (check)
            result = co_await check(m_context);
    } catch (const std::exception &) {
        failed = true;
    }
    // The result has nowhere to go once the dialog is gone, and the members below must not be
    // touched then.
    if (!self)
        co_return;
    m_checking = false;
    m_checkResult = result;
    m_checkFailed = failed;
    refresh();
}

// Completes only after the dialog has closed, so a caller that awaits it continues once the user
// is done. Without a context it returns at once and shows nothing.
QCoro::Task<void> SupportDialog::open(QPointer<QWidget> context, QString defaultUserName, SupportDialogActions actions,
                                      QString appVersion)
{
    if (!context)
        co_return;
    auto *dialog = new SupportDialog(context, defaultUserName, std::move(actions), appVersion);
    auto *overlay = NeuModalOverlay::open(neuOverlayHost(context), dialog, tesmor::argb(0x8C000000), 560, 16, true);
    // Set before the first wait, so the close button and close() have an overlay to act on by the
    // time the user can press anything.
    dialog->m_overlay = overlay;
    // The fields as they open (the user's name) are the saved state.
    leave_guard::guardDialog(overlay);
    g_open = dialog;
    QPointer<NeuModalOverlay> guard(overlay);
    co_await neuAwaitOverlay(overlay);
    // The fields live on briefly so that a closing animation never reads freed text.
    co_await tesmor::sleepFor(std::chrono::milliseconds(250));
}

// Fills the actions with the real services and hands over to the other open.
QCoro::Task<void> SupportDialog::open(SupportApi &api, UpdateServices updates, QPointer<QWidget> context,
                                      QString defaultUserName)
{
    SupportDialogActions a;
    // Only the address is kept, so `api` has to outlive the dialog and also a send that is still
    // waiting after the dialog has closed.
    SupportApi *apiPtr = &api;
    a.send = [apiPtr](std::optional<QString> v, QString m, QString p, std::optional<QString> u) {
        return apiPtr->sendSupportMail(std::move(v), std::move(m), std::move(p), std::move(u));
    };
    // The parameters come in the order doCopy and sendTask pass them: version, description,
    // platform, subject, user name.
    a.buildPlainBody = [](QString v, QString m, QString p, QString s, QString u) {
        return SupportMailService::buildPlainBody(v, m, p, s, u);
    };
    a.openMailto = [](QString body) { return SupportMailService::openMailto(body); };
    // This coroutine captures nothing and gets the window as a parameter, so it does not depend on
    // the lambda object staying alive. The copy is made even when the window is gone; only the
    // message is left out.
    a.copyEmailFallback = [](QPointer<QWidget> c) -> QCoro::Task<void> {
        SupportMailService::copyEmailFallback();
        if (c)
            showNeuSnackBar(c, SupportMailService::clipboardFallbackMessage(), NeuSnackType::warning, 3000);
        co_return;
    };
    // The update services are captured by value, so the action does not refer to this function's
    // parameter.
    a.checkVersion = [updates](QPointer<QWidget> c) { return checkVersionAndShow(c, updates); };
    // Any failure to read the version leaves it empty.
    QString version = runningAppVersionWithoutBuild();
    co_await open(context, std::move(defaultUserName), std::move(a), std::move(version));
}

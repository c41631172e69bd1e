/*
 * Lets the user see, pick and clear the folder stored under one preference key. The constructor
 * builds a two-page stack, a spinner and a card, then starts _loadFolder(), which copies the
 * stored value into m_folder. Choosing and resetting change the preference and m_folder together.
 * After each such change rebuild() must run, since it alone carries the state into the widgets.
 * Texts, colours and the reset button's visibility are derived from the trimmed folder, so a blank
 * value behaves like none.
 */
#include "ponude/screens/pdf_ponude_settings_screen.h"
#include "app/widgets/file_chooser.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "core/preferences.h"
#include "ponude/utils/ponuda_pdf.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString kNoFolder = QStringLiteral("Nije odabrana nijedna mapa.");
// rebuild() compares the status text with this constant to choose its colour, so it must stay
// different from the other status texts.
const QString kExists = QStringLiteral("Mapa postoji na disku.");
const QString kMissing = QStringLiteral("Upozorenje: mapa ne postoji ili nije dostupna.");
const QString kChoose = QStringLiteral("Odaberi mapu gdje se spremaju PDF ponude.");

// Load, choose and reset all go through this key, so they address the same entry.
QString key() { return QString::fromLatin1(ponude::kPdfFolderKey); }

// A folder counts as set when its trimmed text is not empty.
QString trimmedOrEmpty(const std::optional<QString> &f) { return f ? tesmor::trim(*f) : QString(); }

} // namespace

// The preferences are kept by reference and must outlive the screen.
PdfPonudeSettingsScreen::PdfPonudeSettingsScreen(Preferences &prefs, FolderChooser chooser, QWidget *parent)
    : QWidget(parent), m_prefs(prefs), m_chooser(std::move(chooser))
{
    // Test the member here, not the parameter, which has already been moved from.
    if (!m_chooser) {
        m_chooser = tesmor::chooser::folderChooser(this, QStringLiteral("ponude_pdf_folder"));
    }

    auto *refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"), [this] {
        tesmor::fireAndForget(_loadFolder(), "PdfPonudeSettingsScreen::_loadFolder");
    });
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("PDF ponude");
    bar.icon = QStringLiteral("picture_as_pdf");
    bar.actions = {refresh};
    bar.showBack = true;
    // The stack is looked up on each press, because the screen need not be in one while it is
    // being constructed. Outside a stack the screen closes itself.
    bar.onBack = [this] {
        if (auto *stack = PageStack::of(this))
            tesmor::fireAndForget(stack->pop(), "PdfPonudeSettingsScreen back");
        else
            close();
    };

    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    auto *spinnerHost = new QWidget;
    auto *spinnerBox = new QVBoxLayout(spinnerHost);
    spinnerBox->addStretch(1);
    spinnerBox->addWidget(new NeuProgressIndeterminate, 0, Qt::AlignHCenter);
    spinnerBox->addStretch(1);
    // Added first, so this is index 0; rebuild() selects the pages by number.
    m_stack->addWidget(spinnerHost);

    // The card: folder tile, the folder row with its button, the status line
    // with "Reset".
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    auto *tileRow = new QHBoxLayout;
    tileRow->addWidget(dsInset(new DsIcon(QStringLiteral("folder"), 22,
                                          [](const QWidget *w) { return TesmorTokens::accent(w); }),
                               QMargins(10, 10, 10, 10), 12));
    tileRow->addWidget(new DsText(QStringLiteral("Mapa za PDF ponude"), 16, 600, onSurface(235, 225)), 1);
    col->addLayout(tileRow);

    auto *pathRow = new QWidget;
    auto *pathBox = new QHBoxLayout(pathRow);
    pathBox->setContentsMargins(0, 0, 0, 0);
    pathBox->setSpacing(10);
    m_folderText = new DsText(QString(), 14, 500, onSurface(230, 220));
    m_folderText->setMinimumWidth(60);
    pathBox->addWidget(m_folderText, 1);
    m_choose = new NeuIconAction(QStringLiteral("folder_open"), QStringLiteral("Odaberi mapu"), [this] {
        tesmor::fireAndForget(_chooseFolder(), "PdfPonudeSettingsScreen::_chooseFolder");
    });
    pathBox->addWidget(m_choose);
    col->addWidget(dsInset(pathRow, QMargins(14, 8, 8, 8)));

    auto *statusRow = new QHBoxLayout;
    m_status = new DsText(QString(), 13, 500, onSurface(170, 160));
    m_status->setMaxLines(2);
    statusRow->addWidget(m_status, 1);
    NeuSoftButton::Params reset;
    reset.label = QStringLiteral("Reset");
    reset.icon = QStringLiteral("delete");
    reset.fg = TesmorMaterialTheme::scheme(TesmorTokens::isDark(this)).error;
    reset.onPressed = [this] { tesmor::fireAndForget(_resetFolder(), "PdfPonudeSettingsScreen::_resetFolder"); };
    m_reset = new NeuSoftButton(reset);
    statusRow->addWidget(m_reset);
    col->addLayout(statusRow);

    auto *cardHost = new QWidget;
    auto *cardCol = new QVBoxLayout(cardHost);
    cardCol->setContentsMargins(16, 16, 16, 16);
    auto *card = dsCard(content);
    card->setMaximumWidth(760);
    // Centred, as wide as the room allows up to the limit (an aligned widget
    // would keep its narrow size hint).
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    // The stretches share the width 1:100:1, so in 510 pixels the card gets about 500. Once it
    // reaches its maximum of 760, the side stretches take the rest equally.
    centre->addWidget(card, 100);
    centre->addStretch(1);
    cardCol->addLayout(centre);
    cardCol->addStretch(1);
    m_stack->addWidget(cardHost);

    TesmorScreenShell::Params shell;
    shell.appBar = new TesmorNeuAppBar(bar);
    shell.body = body;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TesmorScreenShell(shell));

    // Needs every widget above to exist, as it writes to them without null checks.
    rebuild();
    // QCoro tasks start running when called and this one never suspends, so the card page is
    // already selected when the constructor returns.
    tesmor::fireAndForget(_loadFolder(), "PdfPonudeSettingsScreen::_loadFolder");
}

QCoro::Task<void> PdfPonudeSettingsScreen::_loadFolder()
{
    // The value is kept as stored; trimming happens where it is read.
    m_folder = m_prefs.getString(key());
    m_loading = false;
    rebuild();
    co_return;
}

QCoro::Task<void> PdfPonudeSettingsScreen::_chooseFolder()
{
    // The screen may be destroyed while the dialog is open. Whatever is needed after the wait is
    // therefore held in locals, and the preferences object must still exist then.
    QPointer<PdfPonudeSettingsScreen> self(this);
    Preferences &prefs = m_prefs;
    const FolderChooser chooser = m_chooser;
    const std::optional<QString> chosen = co_await chooser(QString(ponude::kPdfFolderTitle));
    const QString folder = chosen ? tesmor::trim(*chosen) : QString();
    // A cancelled dialog and a blank answer both leave the current folder as it was.
    if (folder.isEmpty())
        co_return;
    // Stored even when the screen was closed meanwhile.
    const bool saved = prefs.setString(key(), folder);
    // Members may be touched only after this check.
    if (!self)
        co_return;
    m_folder = folder;
    rebuild();
    if (saved)
        showNeuSnackBar(this, QStringLiteral("Mapa za PDF ponude spremljena."), NeuSnackType::success, 3000);
    else
        showNeuSnackBar(this, QStringLiteral("Greška: postavke se ne mogu spremiti."), NeuSnackType::error, 4000);
}

QCoro::Task<void> PdfPonudeSettingsScreen::_resetFolder()
{
    // Only the setting is forgotten; the folder on disk and its files stay.
    m_prefs.remove(key());
    m_folder.reset();
    rebuild();
    showNeuSnackBar(this, QStringLiteral("Mapa resetirana."), NeuSnackType::warning, 3000);
    co_return;
}

QString PdfPonudeSettingsScreen::folderText() const
{
    const QString f = trimmedOrEmpty(m_folder);
    return f.isEmpty() ? kNoFolder : f;
}

QString PdfPonudeSettingsScreen::statusText() const
{
    const QString f = trimmedOrEmpty(m_folder);
    if (f.isEmpty())
        return kChoose;
    // The disk is asked on every call, so a folder created or deleted elsewhere shows up at the
    // next rebuild, for example after a refresh. A path that names a plain file counts as missing.
    return QFileInfo(f).isDir() ? kExists : kMissing;
}

bool PdfPonudeSettingsScreen::resetShown() const { return !trimmedOrEmpty(m_folder).isEmpty(); }

QWidget *PdfPonudeSettingsScreen::resetButton() const { return m_reset; }

void PdfPonudeSettingsScreen::rebuild()
{
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    const bool set = resetShown();
    m_folderText->setText(folderText());
    m_folderText->setColor(set ? onSurface(230, 220) : onSurface(130, 120));
    // Read once, so that text and colour come from the same disk check.
    const QString status = statusText();
    m_status->setText(status);
    // With no folder set the prompt to choose one also gets the error colour.
    m_status->setColor(status == kExists ? onSurface(170, 160) : errorColor());
    m_reset->setVisible(set);
}

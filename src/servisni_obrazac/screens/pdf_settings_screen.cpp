/*
 * Lets the user choose the folder for service form PDFs and the parts of their file names, with a
 * live example of the name. The two are stored differently: a chosen folder is written as soon as
 * the chooser answers, while name edits change only m_settings until _saveSettings writes them.
 * m_savedSettings holds the name settings last loaded or successfully written. The constructor
 * builds the widgets, loads the stored values into them and then sets the leave guard. Handlers
 * change a member first and then call refresh, which redraws from the members.
 */
#include "servisni_obrazac/screens/pdf_settings_screen.h"
#include "core/text/field_limits.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/file_chooser.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_switch.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "core/preferences.h"
#include "servisni_obrazac/widgets/servis_ui.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace servis;

namespace {

// Makes the fixed-width label used for the folder path and the example name; its text can be
// selected with the mouse for copying.
QLabel *monoText()
{
    auto *l = new QLabel;
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(13);
    l->setFont(f);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The cap follows the font: a line spacing of 16 gives 16 * 2 + 4 = 36 pixels. Longer text is
    // cut off and does not stretch the card.
    l->setMaximumHeight(QFontMetrics(f).lineSpacing() * 2 + 4); // at most two lines
    return l;
}

// Builds a card with an icon and title above `content`. The layout makes `content` a child of the
// card, so the caller must not delete it.
QWidget *card(const QString &icon, const QString &title, QWidget *content)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(dsIconTile(icon, 36, 18, [](const QWidget *x) { return TesmorTokens::iconBrandBlue(x); },
                               [](const QWidget *x) {
                                   return dsStyle(x, 2, 0.65, 0.25, 10, neuBase(x), TesmorTokens::stroke(x));
                               }));
    head->addWidget(new DsText(title, 13.5, 600, onSurface(235, 220)), 1);
    v->addLayout(head);
    v->addWidget(content);
    return dsSurface(w, QMargins(16, 16, 16, 16), [](const QWidget *x) {
        return dsStyle(x, 4, 0.65, 0.25, 14, neuBase(x), TesmorTokens::stroke(x));
    });
}

QWidget *inset(QWidget *child) { return dsInset(child, QMargins(12, 10, 12, 10), 12); }

} // namespace

PdfSettingsScreen::PdfSettingsScreen(Preferences &prefs, FolderChooser chooser, QWidget *parent)
    : QWidget(parent), m_prefs(prefs), m_chooser(std::move(chooser))
{
    setObjectName(QStringLiteral("PdfSettingsScreen"));
    // The callbacks below capture this guarded pointer and not `this`, since one may run after the
    // screen is deleted; it is then null and the callback does nothing.
    QPointer<PdfSettingsScreen> self(this);
    // A chooser handed in by the caller wins; the standard one is made only when the given
    // function is empty.
    if (!m_chooser) {
        m_chooser = tesmor::chooser::folderChooser(this, QStringLiteral("servis_pdf_folder"));
    }
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Postavke PDF-a za servisne obrasce");
    bar.icon = QStringLiteral("picture_as_pdf");
    bar.showBack = true;
    bar.onBack = [self] {
        if (!self)
            return;
        // Inside a page stack, going back pops the page; a screen shown without a stack has
        // nothing to pop and closes itself.
        if (auto *stack = PageStack::of(self))
            tesmor::fireAndForget(stack->pop(), "PdfSettingsScreen back");
        else
            self->close();
    };

    auto *body = new QWidget;
    // The order of the pages matters: refresh selects them by index, 0 for the spinner added first
    // and 1 for the scrolled content added at the end.
    m_stack = new QStackedLayout(body);
    auto *spinnerHost = new QWidget;
    auto *sv = new QVBoxLayout(spinnerHost);
    sv->setContentsMargins(0, 24, 0, 0);
    sv->addWidget(new NeuProgressIndeterminate, 0, Qt::AlignHCenter | Qt::AlignTop);
    sv->addStretch(1);
    m_stack->addWidget(spinnerHost);

    // Folder card.
    m_folderText = monoText();
    m_folderText->setObjectName(QStringLiteral("folderText"));
    NeuSoftButton::Params choose;
    choose.label = QStringLiteral("Odaberi folder");
    choose.icon = QStringLiteral("folder_open");
    choose.labelSize = 13;
    choose.depth = 4;
    // The press handler cannot wait for a coroutine, so the choice runs on its own and the button
    // returns at once.
    choose.onPressed = [self] {
        if (self)
            tesmor::fireAndForget(self->_selectFolder(), "PdfSettingsScreen::_selectFolder");
    };
    m_choose = new NeuSoftButton(choose);
    auto *folderBody = new QWidget;
    auto *fb = new QVBoxLayout(folderBody);
    fb->setContentsMargins(0, 0, 0, 0);
    fb->setSpacing(12);
    fb->addWidget(inset(m_folderText));
    fb->addWidget(m_choose, 0, Qt::AlignLeft);

    // Name card.
    NeuFieldParams pp;
    pp.label = QStringLiteral("Prefiks");
    pp.icon = QStringLiteral("short_text");
    pp.limit = &tesmor::limits::servisPdf::prefix;
    // Each edit goes straight into m_settings so that the example name follows the typing; nothing
    // is stored yet.
    pp.onChanged = [self](const QString &t) {
        if (self) {
            self->m_settings.prefix = t;
            self->refresh();
        }
    };
    m_prefix = new NeuField(pp);
    m_prefix->setObjectName(QStringLiteral("prefix"));
    auto *nameBody = new QWidget;
    auto *nb = new QVBoxLayout(nameBody);
    nb->setContentsMargins(0, 0, 0, 0);
    nb->setSpacing(8);
    nb->addWidget(m_prefix);
    nb->addSpacing(4);
    // Pairs each label with the NameSettings member it switches, so one loop builds all the rows.
    // The order must match the values array in _loadSettings, which fills the switches by
    // position.
    const QList<std::pair<QString, bool NameSettings::*>> rows{
        {QStringLiteral("Uključi ime i prezime korisnika"), &NameSettings::includeUserName},
        {QStringLiteral("Uključi proizvođača"), &NameSettings::includeProizvodjac},
        {QStringLiteral("Uključi model uređaja"), &NameSettings::includeModel},
        {QStringLiteral("Uključi serijski broj"), &NameSettings::includeSerijskiBroj},
        {QStringLiteral("Uključi datum"), &NameSettings::includeDatum}};
    for (const auto &[label, member] : rows) {
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *text = new DsText(label, 12.8, 500, onSurface(225, 215));
        h->addWidget(text, 1);
        // `m` copies the member pointer into the handler, which outlives the loop; each switch
        // then writes its own member.
        auto *sw = new NeuSwitch(false, [self, m = member](bool on) {
            // Only the screen's state changes until "Spremi postavke".
            if (self) {
                self->m_settings.*m = on;
                self->refresh();
            }
        });
        // The visible label is a separate widget, so the switch needs a name of its own for
        // assistive tools.
        sw->setObjectName(label);
        sw->setAccessibleName(label);
        h->addWidget(sw);
        m_switches << sw;
        nb->addWidget(inset(row));
    }
    nb->addSpacing(4);
    nb->addWidget(new DsText(QStringLiteral("Primjer naziva"), 13, 600, onSurface(225, 215)));
    m_preview = monoText();
    m_preview->setObjectName(QStringLiteral("preview"));
    nb->addWidget(inset(m_preview));
    nb->addSpacing(6);
    // An empty holder keeps the button's place in the card. It must have its layout before
    // placeSaveButton runs, because that adds the button to it.
    m_saveHost = new QWidget;
    new QVBoxLayout(m_saveHost);
    m_saveHost->layout()->setContentsMargins(0, 0, 0, 0);
    nb->addWidget(m_saveHost);
    placeSaveButton();

    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(14);
    auto *cards = new QWidget;
    cards->setMaximumWidth(780);
    auto *cc = new QVBoxLayout(cards);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(14);
    cc->addWidget(card(QStringLiteral("folder"), QStringLiteral("Folder za PDF datoteke"), folderBody));
    cc->addWidget(card(QStringLiteral("drive_file_rename_outline"), QStringLiteral("Naziv PDF datoteke"), nameBody));
    // Centred, as wide as the room allows up to the limit (an aligned widget
    // would keep its narrow size hint).
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    // The factor 100 against 1 on each side gives the cards nearly all the width until their limit
    // of 780; with about 980 to share, the remaining 200 is split between the two sides.
    centre->addWidget(cards, 100);
    centre->addStretch(1);
    col->addLayout(centre);
    col->addStretch(1);
    m_stack->addWidget(servis_ui::plainScroll(content));

    auto *shell = servis_ui::shell(new TesmorNeuAppBar(bar), body);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);
    // Must come after all the widgets exist, because it writes into the prefix field, the switches
    // and both labels.
    _loadSettings();
    // Leaving asks before changed name settings go; "Spremi" stores them first.
    leave_guard::guardPage(this, {.hasUnsavedWork = [self] { return self && self->hasUnsavedWork(); },
                                  .message =
                                      [] {
                                          return QStringLiteral("Postavke naziva PDF-a nisu spremljene.");
                                      },
                                  .save = [self]() -> QCoro::Task<bool> {
                                      if (self)
                                          self->_saveSettings();
                                      // Success is judged by asking again for unsaved work, since
                                      // _saveSettings returns nothing. A page that is already gone
                                      // counts as done, and the null test comes first so that it
                                      // is never called through.
                                      co_return !self || !self->hasUnsavedWork();
                                  }});
}

void PdfSettingsScreen::_loadSettings()
{
    m_folder = m_prefs.getString(kFolderKey).value_or(QString());
    m_settings = NameSettings::read(m_prefs);
    // The snapshot is taken before the widgets are filled, so it holds what was read from the
    // preferences.
    m_savedSettings = m_settings;
    m_prefix->setText(m_settings.prefix);
    // Same order as the rows in the constructor: m_switches[2] takes includeModel. A row added
    // there needs a value here too, or the loop reads past the end of this array.
    const bool values[] = {m_settings.includeUserName, m_settings.includeProizvodjac, m_settings.includeModel,
                           m_settings.includeSerijskiBroj, m_settings.includeDatum};
    for (int i = 0; i < m_switches.size(); ++i)
        m_switches[i]->setOn(values[i]);
    // Cleared before refresh, which would otherwise keep the spinner in front.
    m_loading = false;
    refresh();
}

// The screen can be deleted while the chooser is open, so what is needed afterwards is taken into
// locals first. The preferences are held by reference and must outlive the wait.
QCoro::Task<void> PdfSettingsScreen::_selectFolder()
{
    QPointer<PdfSettingsScreen> self(this);
    Preferences &prefs = m_prefs;
    // A copy, so that the function being awaited is not destroyed together with the screen's
    // member.
    const FolderChooser chooser = m_chooser;
    const std::optional<QString> chosen = co_await chooser(QStringLiteral("Odaberi folder za spremanje PDF-a"));
    // A cancelled choice and a blank path both end up empty here and leave the stored folder as it
    // was.
    const QString folder = chosen ? tesmor::trim(*chosen) : QString();
    if (folder.isEmpty())
        co_return;
    // Stored at once, even when the page has been closed meanwhile; the
    // folder it replaces stays one whose PDFs the list may open and delete.
    const bool saved = setPdfFolder(prefs, folder);
    // From here on members are used, so a deleted screen has to stop at this point.
    if (!self)
        co_return;
    m_folder = folder;
    refresh();
    if (!saved)
        showNeuSnackBar(this, QStringLiteral("Greška pri spremanju: postavke se ne mogu zapisati."), NeuSnackType::error);
}

// Runs to its end without waiting, which lets the leave guard check the outcome right after the
// call.
void PdfSettingsScreen::_saveSettings()
{
    // All six keys in one write: a failure leaves the old ones, never a mix.
    const bool ok = m_settings.write(m_prefs);
    // The snapshot moves only after a successful write. On failure the edits stay in m_settings
    // and pressing the button again retries them.
    if (ok)
        m_savedSettings = m_settings;
    if (ok)
        showNeuSnackBar(this, QStringLiteral("✅ Postavke spremljene."), NeuSnackType::success);
    else
        showNeuSnackBar(this, QStringLiteral("Greška pri spremanju: postavke se ne mogu zapisati."),
                        NeuSnackType::error);
}

// Uses today's date, so a name that includes the date changes with the day on which refresh runs.
QString PdfSettingsScreen::_fileNamePreview() const { return fileNamePreview(m_settings, QDate::currentDate()); }

QString PdfSettingsScreen::folderText() const
{
    // Trimmed just as in refresh, so the placeholder text and its muted colour always appear
    // together.
    const QString f = tesmor::trim(m_folder);
    return f.isEmpty() ? QStringLiteral("Nije odabran folder") : f;
}

// Returns what the label holds since the last refresh, not a newly built name.
QString PdfSettingsScreen::previewText() const { return m_preview->text(); }

void PdfSettingsScreen::placeSaveButton()
{
    // Made once: the write is done before the press returns, and a button
    // made again under the pointer would drop the click that lands on it.
    QPointer<PdfSettingsScreen> self(this);
    NeuSoftButton::Params p;
    p.label = QStringLiteral("Spremi postavke");
    p.icon = QStringLiteral("save");
    p.labelSize = 13;
    p.depth = 6;
    p.fg = TesmorTokens::accent(this);
    p.onPressed = [self] {
        if (self)
            self->_saveSettings();
    };
    m_save = new NeuSoftButton(p);
    m_save->setObjectName(QStringLiteral("saveSettings"));
    m_saveHost->layout()->addWidget(m_save);
}

// Only reads the members and updates widgets, so it can be called after any change, and
// repeatedly, without storing anything.
void PdfSettingsScreen::refresh()
{
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    const QColor text = TesmorTokens::text(this);
    const QColor muted = TesmorTokens::textMuted(this);
    const bool set = !tesmor::trim(m_folder).isEmpty();
    m_folderText->setText(folderText());
    // A real path gets the normal text colour and the placeholder the muted one. The colour is
    // written into the style sheet as a fixed value, so it has to be set again when the palette
    // changes.
    m_folderText->setStyleSheet(QStringLiteral("color: %1;").arg((set ? text : muted).name()));
    m_preview->setText(_fileNamePreview());
    m_preview->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
}

void PdfSettingsScreen::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // The event can arrive while the constructor is still running. m_preview is the last made of
    // the widgets that refresh writes to, so once it is set the others exist too.
    if (e->type() == QEvent::PaletteChange && m_preview)
        refresh();
}

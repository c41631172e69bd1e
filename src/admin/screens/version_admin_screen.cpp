/*
 * Builds the screen that lists, adds, edits and deletes application versions and uploads their
 * installers. The constructor lays out the widgets once, then draws the view model's state and
 * starts its loading; later changes in the view model bring the screen back through rebuild.
 * Typing writes straight into the view model's form, and rebuild copies that form back into the
 * fields, so the form is the state shared by both. The edit dialog works on a form of its own, yet
 * uses the same upload routine. Work that waits runs as coroutines, which test a guarded pointer
 * to the screen before they touch it again.
 */
#include "admin/screens/version_admin_screen.h"
#include "app/widgets/focus_in_view.h"
#include "app/widgets/shared_press_work.h"
#include "utils/hr_format.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/file_chooser.h"

#include "admin/utils/admin_rules.h"
#include "admin/vm/versions_vm.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/help_action_button.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/tesmor_small_panels.h"
#include "app/widgets/width_switch.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The returned function asks for the colour with the widget it is handed, so the colour is looked
// up at each call and not fixed when the text is created.
ColorFn textColour()
{
    return [](const QWidget *w) { return TesmorTokens::text(w); };
}
ColorFn mutedColour()
{
    return [](const QWidget *w) { return TesmorTokens::textMuted(w); };
}

// The form's texts in the order of its fields.
QString &formText(VersionForm &f, int i)
{
    // The array is local but holds addresses inside f, so the returned reference is valid for as
    // long as the form lives. The index must be 0 to 6; index 3, for example, gives the link.
    QString *parts[] = {&f.version, &f.releaseNotes, &f.instructions, &f.link, &f.apkLink, &f.winSha, &f.apkSha};
    return *parts[i];
}


// Dims the screen under it and takes every press, so nothing below can be used.
class RestrictionOverlay : public QWidget
{
public:
    // The callback is moved into the back button, the one control offered here. The overlay is
    // given no place in a layout of its parent, so the screen has to set its geometry.
    explicit RestrictionOverlay(std::function<void()> onBack, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("versionsRestricted"));
        // Without this attribute Qt would pass a press that the overlay does not handle on to the
        // parent screen.
        setAttribute(Qt::WA_NoMousePropagation);
        auto *body = new QWidget;
        auto *v = new QVBoxLayout(body);
        v->setSpacing(14);
        v->addWidget(new DsIcon(QStringLiteral("lock"), 56, [](const QWidget *w) { return TesmorTokens::accent(w); }), 0,
                     Qt::AlignHCenter);
        // A label wraps and asks for the height its lines need.
        auto *t = new QLabel(QStringLiteral("Ovaj odjeljak je dostupan samo administratorima"));
        t->setObjectName(QStringLiteral("versionsRestrictedText"));
        t->setAlignment(Qt::AlignCenter);
        t->setWordWrap(true);
        t->setFont(TesmorMaterialTheme::font(16, 600));
        QPalette pal = t->palette();
        // The colour is taken once from the parent and stored in the palette, unlike the icon
        // above, which carries a colour function.
        pal.setColor(QPalette::WindowText, TesmorTokens::text(parent));
        t->setPalette(pal);
        v->addWidget(t);
        auto *back = new NeuPrimaryButton({.label = QStringLiteral("Natrag"), .onPressed = std::move(onBack),
                                           .icon = QStringLiteral("arrow_back")});
        back->setObjectName(QStringLiteral("versionsBack"));
        v->addWidget(back, 0, Qt::AlignHCenter);
        auto *card = dsCard(body, this, 24);
        card->setMaximumWidth(520);
        // Equal stretches above and below keep the card in the vertical middle at any height.
        auto *outer = new QVBoxLayout(this);
        outer->addStretch(1);
        outer->addWidget(card, 0, Qt::AlignCenter);
        outer->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Alpha 140 of 255 is about 55 percent black. Qt paints children after their parent, so
        // the card itself is not dimmed.
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 140));
    }
};

} // namespace

// The class declares m_snacks before m_vm, so the snack object already exists when its address is
// handed to the view model. Changing the order of those two members would break that.
VersionAdminScreen::VersionAdminScreen(AppInfoService &service, Preferences &prefs, UserActivityLogger &logger,
                                       FileShareRules rules, std::function<void()> onBack, FileChooser chooser,
                                       QWidget *parent)
    : QWidget(parent), m_vm(new VersionsVM(service, prefs, &logger, std::move(rules), &m_snacks, this)),
      m_onBack(std::move(onBack)), m_chooser(std::move(chooser))
{
    setObjectName(QStringLiteral("VersionAdminScreen"));
    // An empty chooser means the real file dialog. The extension becomes a name filter: "apk"
    // turns into "*.apk". A chooser passed in replaces the dialog entirely.
    if (!m_chooser)
        m_chooser = [](const QString &title, const QString &ext) {
            return tesmor::chooser::openFile(QApplication::activeWindow(), QStringLiteral("installer"), title,
                                             QStringLiteral("*.") + ext);
        };
    // The callbacks below hold this guarded pointer, which turns null when the screen is
    // destroyed, and they test it before use.
    QPointer<VersionAdminScreen> self(this);

    // ---- Header.
    auto *titleRow = new QWidget;
    auto *tr = new QHBoxLayout(titleRow);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(10);
    tr->addWidget(new DsIcon(QStringLiteral("system_update"), 22, [](const QWidget *w) { return TesmorTokens::accent(w); }));
    tr->addWidget(new DsText(QStringLiteral("Verzioniranje aplikacije"), 17.5, 600, textColour()));
    // The running version is read once, so the chip does not follow later changes. When it is
    // empty no chip is made and m_chip stays null.
    const QString running = m_vm->runningVersion();
    if (!running.isEmpty()) {
        m_chip = new TesmorPill(QStringLiteral("v") + running, QStringLiteral("tag"), TesmorTokens::accent(this));
        m_chip->setObjectName(QStringLiteral("runningVersion"));
        tr->addWidget(m_chip);
    }
    tr->addStretch(1);
    m_pillSlot = new QWidget;
    auto *ps = new QVBoxLayout(m_pillSlot);
    ps->setContentsMargins(0, 0, 0, 0);
    auto *refresh = new NeuIconBox({.icon = QStringLiteral("refresh"), .size = 40, .onTap = [self] {
                                        if (self)
                                            tesmor::fireAndForget(self->m_vm->fetch(), "versions refresh");
                                    },
                                    .tooltip = QStringLiteral("Osvježi")});
    // An empty slot with a layout of its own: rebuild puts the save button in, so the button can
    // be replaced without touching the header's arrangement.
    m_headerSave = new QWidget;
    new QVBoxLayout(m_headerSave);
    m_headerSave->layout()->setContentsMargins(0, 0, 0, 0);
    auto *buttons = new QWidget;
    auto *bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(10);
    bl->addStretch(1);
    bl->addWidget(refresh);
    bl->addWidget(m_headerSave);
    auto *headerHost = new QWidget;
    auto *hg = new QGridLayout(headerHost);
    hg->setContentsMargins(0, 0, 0, 0);
    hg->setSpacing(12);
    // The same three widgets are arranged anew at each switch: side by side in one row when wide,
    // stacked in three rows across all columns when narrow. They leave the grid first, so that no
    // widget keeps its old cell; on the first run there is nothing to remove, which Qt accepts.
    auto *headerSwitch = new WidthSwitch(980, [hg, titleRow, pill = m_pillSlot, buttons](bool wide) {
        for (QWidget *w : {titleRow, pill, buttons})
            hg->removeWidget(w);
        if (wide) {
            hg->addWidget(titleRow, 0, 0);
            hg->addWidget(pill, 0, 1);
            hg->addWidget(buttons, 0, 2);
            hg->setColumnStretch(1, 1);
        } else {
            hg->addWidget(titleRow, 0, 0, 1, 3);
            hg->addWidget(pill, 1, 0, 1, 3);
            hg->addWidget(buttons, 2, 0, 1, 3);
            // A column's stretch stays with the grid when its widgets leave, so the value from the
            // wide arrangement has to be taken back.
            hg->setColumnStretch(1, 0);
        }
    });
    auto *hsl = new QVBoxLayout(headerSwitch);
    hsl->setContentsMargins(0, 0, 0, 0);
    hsl->addWidget(headerHost);

    // ---- Form card.
    struct FieldDef
    {
        const char *label, *icon;
        int lines;
    };
    // The order must match formText, formToFields and the limits table, since all of them are
    // addressed by the same index. Positions 5 and 6 are the checksums, which rebuild keeps
    // disabled.
    const FieldDef defs[] = {{"Verzija (npr. 1.0.4)", "sell", 1},
                             {"Release notes", "sticky_note_2", 2},
                             {"Upute za korisnike", "description", 3},
                             {"Link (opcionalno)", "link", 1},
                             {"APK link (Android)", "android", 1},
                             {"SHA256 (Windows installer) — auto", "verified", 1},
                             {"SHA256 (APK) — auto", "verified", 1}};
    auto *form = new QWidget;
    auto *fv = new QVBoxLayout(form);
    fv->setSpacing(12);
    fv->addWidget(admin_ui::sectionHead(QStringLiteral("add"), QStringLiteral("Dodaj / uredi verziju")));
    for (int i = 0; i < 7; ++i) {
        NeuFieldParams p;
        p.label = QString::fromUtf8(defs[i].label);
        p.icon = QString::fromLatin1(defs[i].icon);
        p.maxLines = defs[i].lines;
        p.limit = tesmor::limits::versions::kForm[size_t(i)];
        // Each keystroke's text goes to the view model's form at this field's index, so saving
        // needs no separate step that collects the fields.
        p.onChanged = [self, i](const QString &t) {
            if (!self)
                return;
            formText(*self->m_vm->form(), i) = t;
        };
        auto *field = new NeuField(p);
        field->setObjectName(QStringLiteral("versionField%1").arg(i));
        m_fields << field;
        // The upload buttons are added before field 5 itself, so their row stands between the APK
        // link and the Windows checksum.
        if (i == 5) {
            auto *up = new QWidget;
            auto *ul = new QHBoxLayout(up);
            ul->setContentsMargins(0, 0, 0, 0);
            ul->setSpacing(10);
            ul->addStretch(1);
            for (const QString &platform : {QStringLiteral("win"), QStringLiteral("apk")}) {
                auto *b = new NeuSoftButton({.label = platform == QLatin1String("win") ? QStringLiteral("Upload WIN")
                                                                                       : QStringLiteral("Upload APK"),
                                             .icon = QStringLiteral("upload"),
                                             .onPressed = [self, platform] {
                                                 // No target is passed here, so the upload goes to
                                                 // the screen's own form; the dialog's buttons pass
                                                 // theirs.
                                                 if (self)
                                                     tesmor::fireAndForget(self->uploadInto(platform), "versions upload");
                                             }});
                b->setObjectName(QStringLiteral("formUpload_") + platform);
                m_uploadButtons << b;
                ul->addWidget(b);
            }
            fv->addWidget(up);
        }
        fv->addWidget(field);
    }
    m_formAdd = new QWidget;
    new QVBoxLayout(m_formAdd);
    m_formAdd->layout()->setContentsMargins(0, 0, 0, 0);
    fv->addWidget(m_formAdd, 0, Qt::AlignRight);
    fv->addStretch(1);
    auto *formScroll = admin_ui::plainScroll(form);
    auto *formCard = dsCard(formScroll);

    // ---- List card.
    auto *listHost = new QWidget;
    // The order of pages is fixed: 0 loading, 1 empty note, 2 tiles. rebuild selects these by
    // number, so a new page belongs after them; the failure panel is selected by its pointer
    // instead.
    m_list = new QStackedLayout(listHost);
    m_list->addWidget(admin_ui::loadingPanel());
    m_list->addWidget(admin_ui::centredNote(QStringLiteral("Nema spremljenih verzija.")));
    auto *tilesBody = new QWidget;
    m_tiles = new QVBoxLayout(tilesBody);
    m_tiles->setContentsMargins(4, 4, 8, 4);
    m_tiles->setSpacing(10);
    auto *tilesScroll = admin_ui::plainScroll(tilesBody);
    tilesScroll->setObjectName(QStringLiteral("versionsList"));
    m_list->addWidget(tilesScroll);
    // Trying again runs the same fetch as the refresh button in the header.
    m_failure = new ListLoadFailure([this] { tesmor::fireAndForget(m_vm->fetch(), "versions: again"); });
    m_list->addWidget(m_failure);
    auto *listCard = dsCard(listHost);

    auto *bodyHost = new QWidget;
    auto *bodyLayout = new QVBoxLayout(bodyHost);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto *wideRow = new QWidget;
    auto *wr = new QHBoxLayout(wideRow);
    wr->setContentsMargins(0, 0, 0, 0);
    wr->setSpacing(12);
    auto *narrowCol = new QWidget;
    auto *nc = new QVBoxLayout(narrowCol);
    nc->setContentsMargins(0, 0, 0, 0);
    nc->setSpacing(12);
    auto *narrowScroll = admin_ui::plainScroll(narrowCol);
    bodyLayout->addWidget(wideRow);
    bodyLayout->addWidget(narrowScroll);
    // Adding a card to the other layout also moves it to that layout's parent widget, so both
    // cards exist once and keep their contents across a switch. Every size limit set in one branch
    // must be undone in the other.
    auto *bodySwitch = new WidthSwitch(980, [=](bool wide) {
        if (wide) {
            // A fixed width sets both minimum and maximum, which is why the narrow branch resets
            // the two of them.
            formCard->setFixedWidth(420);
            formScroll->setMinimumHeight(0);
            listCard->setMinimumHeight(0);
            listCard->setMaximumHeight(QWIDGETSIZE_MAX);
            wr->addWidget(formCard);
            wr->addWidget(listCard, 1);
        } else {
            formCard->setMinimumWidth(0);
            formCard->setMaximumWidth(QWIDGETSIZE_MAX);
            // In the scrolling column the form shows whole.
            formScroll->setMinimumHeight(formScroll->widget()->sizeHint().height());
            // The column scrolls and so offers no height to fill; the list gets a fixed 560 and
            // scrolls within it. The wide branch lifts this again through its minimum and maximum
            // height.
            listCard->setFixedHeight(560);
            nc->addWidget(formCard);
            nc->addWidget(listCard);
        }
        // Both containers stay in the body layout, and hiding the one without cards leaves the
        // whole space to the other.
        wideRow->setVisible(wide);
        narrowScroll->setVisible(!wide);
    });
    auto *bsl = new QVBoxLayout(bodySwitch);
    bsl->setContentsMargins(0, 0, 0, 0);
    bsl->addWidget(bodyHost);

    m_pages = admin_ui::headedPages(this, headerSwitch, bodySwitch);

    // Created after the pages, the overlay starts above them in the stacking order. The callback
    // may be empty, so it is tested before the call.
    m_overlay = new RestrictionOverlay(
        [self] {
            if (self && self->m_onBack)
                self->m_onBack();
        },
        this);
    // Qt shows a child together with its parent unless it was hidden explicitly, so without this
    // the overlay would appear before the role is known.
    m_overlay->hide();

    // rebuild uses the pages, slots, fields and overlay without null checks, so it may run only
    // once all of them exist. It is called directly once, so that the first state is drawn before
    // the view model starts its work.
    admin_ui::rebuildLater(this, m_vm, [this] { rebuild(); });
    rebuild();
    tesmor::fireAndForget(m_vm->start(), "versions start");
}

// Members such as m_snacks are destroyed after this body, but before the QWidget base deletes the
// child objects. Disposing here therefore happens while the snack object given to the view model
// still exists.
VersionAdminScreen::~VersionAdminScreen() { m_vm->dispose(); }

// No layout manages the overlay, so it is stretched over the screen by hand at every resize,
// whether it is shown or hidden.
void VersionAdminScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_overlay->setGeometry(rect());
}

// Copies the view model's form into the fields, in the same order as formText. A field whose text
// already matches is left alone, so a rebuild in the middle of typing does not set the text again;
// after a change to winSha alone, only field 5 is written.
void VersionAdminScreen::formToFields()
{
    const VersionForm &f = *m_vm->form();
    const QString texts[] = {f.version, f.releaseNotes, f.instructions, f.link, f.apkLink, f.winSha, f.apkSha};
    for (int i = 0; i < 7; ++i)
        if (m_fields[i]->text() != texts[i])
            m_fields[i]->setText(texts[i]);
}

// Draws everything that depends on the view model's state. It can run at any time and any number
// of times, so it compares before it replaces the buttons and the field texts.
void VersionAdminScreen::rebuild()
{
    m_pages->setCurrentIndex(m_vm->roleLoaded() ? 1 : 0);
    const bool admin = m_vm->isAdmin();
    const bool busy = m_vm->busy();
    QPointer<VersionAdminScreen> self(this);
    // A refused limit ends the save here, with its own message. A blank version only marks its
    // field and goes on, because the message for it comes from the view model's save.
    auto save = [self] {
        if (!self)
            return;
        // A text past its limit is named before anything is sent.
        if (const std::optional<QString> refusal = NeuField::refusalOf(self->m_fields)) {
            showNeuSnackBar(self, *refusal, NeuSnackType::error);
            return;
        }
        // The version a save refuses without (said by the view model).
        if (!self->m_fields.isEmpty() && tesmor::isBlank(self->m_fields.first()->text()))
            pointAtField(self->m_fields.first());
        tesmor::fireAndForget(self->m_vm->save(), "versions save");
    };
    // An empty function gives the buttons nothing to call when the user is no administrator or
    // work is running.
    const std::function<void()> saveAction = admin && !busy ? std::function<void()>(save) : std::function<void()>();
    // An upload shows how far its file has gone in the header's busy caption.
    const std::optional<int> sent = m_vm->uploadPercent();
    const QString busyCaption =
        sent ? QStringLiteral("Šaljem datoteku… ") + tesmor::formatPercentHr(*sent, 0) : QStringLiteral("Spremam…");
    // Packs what the buttons depend on into one number: bit 0 for admin, bit 1 for busy, the
    // percentage plus one above them. An administrator's upload at 37 percent gives 1 + 2 + 38 * 4
    // = 155. The plus one keeps 0 percent (4) apart from no upload (0).
    const int state = (admin ? 1 : 0) | (busy ? 2 : 0) | (sent ? (*sent + 1) << 2 : 0);
    // The initial -1 matches no packed state, so the first run always builds the buttons. A kept
    // button still has the right action, since the action depends only on admin and busy, and both
    // are part of the number.
    if (state != m_buttonState) {
        // The buttons are built anew only when what they show changes.
        m_buttonState = state;
        auto put = [](QWidget *slot, NeuPrimaryButton *b, const QString &name) {
            b->setObjectName(name);
            admin_ui::replaceIn(slot, b);
        };
        auto *headerSave = new NeuPrimaryButton({.label = busy ? busyCaption : QStringLiteral("Spremi"),
                                                 .onPressed = saveAction, .icon = QStringLiteral("save")});
        headerSave->setToolTip(QStringLiteral("Spremi"));
        put(m_headerSave, headerSave, QStringLiteral("versionsHeaderSave"));
        put(m_formAdd, new NeuPrimaryButton({.label = QStringLiteral("Dodaj"), .onPressed = saveAction,
                                             .icon = QStringLiteral("add")}),
            QStringLiteral("versionsAdd"));
    }
    // Only the first five fields can be typed into, and only by an administrator while nothing
    // runs. The two checksums stay disabled in every state.
    for (int i = 0; i < 7; ++i)
        m_fields[i]->setEnabled(i < 5 && admin && !busy);
    // Only the busy state counts here; whether an upload is allowed is asked by uploadInto when
    // the button is pressed.
    for (QWidget *b : m_uploadButtons)
        b->setEnabled(!busy);
    formToFields();

    // A count that was never loaded is no figure.
    const bool loaded = !m_vm->loading() && !m_vm->loadError();
    auto *pill = new NeuInfoPillMini(
        QStringLiteral("history"),
        {{QStringLiteral("Ukupno"), loaded ? tesmor::formatIntHr(m_vm->versions().size()) : QStringLiteral("—")},
         {QStringLiteral("Status"), m_vm->loading() ? QStringLiteral("Učitavam…") : QStringLiteral("Spremno")},
         {QStringLiteral("Ovlasti"), admin ? QStringLiteral("Admin") : QStringLiteral("Samo čitanje")}});
    admin_ui::replaceIn(m_pillSlot, pill);

    // The text is set before the page is chosen, so the panel never comes up with the message of
    // an earlier failure.
    m_failure->setText(m_vm->loadError().value_or(QString()));
    // The order of these tests matters: a failed load may leave no versions, and testing for
    // emptiness first would then claim that none are saved.
    if (m_vm->loading())
        m_list->setCurrentIndex(0);
    else if (m_vm->loadError())
        m_list->setCurrentWidget(m_failure);
    else if (m_vm->versions().isEmpty())
        m_list->setCurrentIndex(1);
    else {
        // Tiles are built anew at each rebuild that shows them, and before their page is brought
        // up.
        fillList();
        m_list->setCurrentIndex(2);
    }
    // Until the role is loaded a user may not yet count as an administrator, so the overlay waits
    // for it instead of flashing up for everyone.
    m_overlay->setVisible(m_vm->roleLoaded() && !admin);
    // isVisible is true only when the parents are shown as well. Before that the geometry is left
    // to resizeEvent.
    if (m_overlay->isVisible()) {
        m_overlay->setGeometry(rect());
        m_overlay->raise();
    }
}

// Empties the tile column and fills it from the view model's versions, keeping their order.
void VersionAdminScreen::fillList()
{
    // takeAt hands over the layout item but not its widget, so both are deleted. The closing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_tiles->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    bool first = true;
    for (const AppVersion &v : m_vm->versions()) {
        // Editing and deleting both go by the id, so a version without a valid one gets no tile.
        if (!VersionsVM::validId(v))
            continue;
        // The line goes before every tile but the first, so three tiles get two lines. The flag is
        // cleared only after the id test, so a skipped entry leaves no stray line.
        if (!first) {
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
            m_tiles->addWidget(line);
        }
        first = false;
        QWidget *tile = versionTile(v);
        m_tiles->addWidget(tile);
        // A widget added to a parent that is already on screen is not visible right away; this
        // shows it at once.
        tile->show();
    }
    // Takes up the spare height, so a few tiles stay at the top and do not spread out.
    m_tiles->addStretch(1);
}

// Builds the card of one version. The caller puts it into a layout, which gives it its parent. The
// reference is used only during this call; whatever a button needs later is copied.
QWidget *VersionAdminScreen::versionTile(const AppVersion &v)
{
    QPointer<VersionAdminScreen> self(this);
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("versionTile"));
    auto *tv = new QVBoxLayout(tile);
    tv->setContentsMargins(6, 6, 6, 6);
    tv->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new DsIcon(QStringLiteral("system_update"), 20, [](const QWidget *w) { return TesmorTokens::accent(w); }));
    head->addWidget(new DsText(QStringLiteral("Verzija ") + v.version, 15.5, 600, textColour()));
    // A missing date and an invalid one both show as a dash.
    const QString date = v.releaseDate && v.releaseDate->isValid()
        ? v.releaseDate->toString(QStringLiteral("dd.MM.yyyy."))
        : QStringLiteral("-");
    head->addWidget(new DsText(date, 13, 400, mutedColour()));
    head->addStretch(1);
    if (m_vm->isAdmin()) {
        // The version is captured by value, because the list it comes from may be replaced before
        // the button is pressed.
        auto *edit = new NeuIconBox({.icon = QStringLiteral("edit"), .size = 34, .iconSize = 17, .corner = 10,
                                     .onTap = [self, v] {
                                         if (self)
                                             tesmor::fireAndForget(self->showEditDialog(v), "versions edit");
                                     },
                                     .tooltip = QStringLiteral("Uredi")});
        edit->setObjectName(QStringLiteral("versionEdit"));
        // The fallback is not reached from fillList, which passes on only versions with a valid
        // id.
        const qint64 id = v.id.value_or(0);
        auto *del = new NeuIconBox({.icon = QStringLiteral("delete"), .size = 34, .iconSize = 17, .corner = 10,
                                    .iconColor = TesmorTokens::iconDanger(this),
                                    .onTap = [self, id] {
                                        if (self)
                                            tesmor::fireAndForget(self->confirmDelete(id), "versions delete");
                                    },
                                    .tooltip = QStringLiteral("Obriši")});
        del->setObjectName(QStringLiteral("versionDelete"));
        // A render during the deletion makes the card anew: its button stays
        // inert while the deletion runs.
        joinPressWork(del, QStringLiteral("versions: delete %1").arg(id));
        head->addWidget(edit);
        head->addWidget(del);
    }
    tv->addLayout(head);
    // An absent text counts as blank, so the tests below also guard the dereferences that follow
    // them.
    auto blank = [](const std::optional<QString> &s) { return tesmor::isBlank(s.value_or(QString())); };
    if (!blank(v.releaseNotes)) {
        auto *notes = new DsText(*v.releaseNotes, 13.5, 400, textColour());
        notes->setMaxLines(0);
        tv->addWidget(notes);
    }
    // The help button goes on the first hint row that is really made: with no instructions but a
    // link, it stands beside the link.
    bool helpShown = false;
    // This captures local variables by reference, so it may be called only within this function
    // and must not be stored in a callback.
    auto hint = [&](const QString &icon, const QString &text) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new DsIcon(icon, 16, mutedColour()), 0, Qt::AlignTop);
        auto *t = new DsText(text, 12.8, 400, mutedColour());
        t->setMaxLines(0);
        row->addWidget(t, 1);
        if (!helpShown) {
            row->addWidget(new HelpActionButton(QStringLiteral("Verzioniranje aplikacije"),
                                                QStringLiteral("Verzioniranje aplikacije"), true));
            helpShown = true;
        }
        tv->addLayout(row);
    };
    if (!blank(v.instructions))
        hint(QStringLiteral("info"), *v.instructions);
    if (!blank(v.link))
        hint(QStringLiteral("link"), *v.link);
    if (!blank(v.apkLink))
        hint(QStringLiteral("android"), *v.apkLink);
    if (!blank(v.winSha256))
        hint(QStringLiteral("verified"), QStringLiteral("WIN SHA: ") + *v.winSha256);
    if (!blank(v.apkSha256))
        hint(QStringLiteral("verified"), QStringLiteral("APK SHA: ") + *v.apkSha256);
    return tile;
}

// The parameters are taken by value because callers do not wait for the task: a coroutine keeps
// its own copies across the wait, while references could dangle.
QCoro::Task<void> VersionAdminScreen::uploadInto(QString platform, std::shared_ptr<VersionForm> target,
                                                 std::function<void()> afterwards)
{
    if (!m_vm->canUpload())
        co_return;
    QPointer<VersionAdminScreen> self(this);
    const QString path = m_chooser(admin::uploadChooserTitle(platform), admin::uploadExtension(platform));
    // The dialog may process events while it is open, so the screen can be gone when it returns. A
    // blank path means the choice was cancelled.
    if (!self || tesmor::isBlank(path))
        co_return;
    co_await m_vm->upload(platform, path, target);
    // The upload's result is not looked at, so the callback also runs after a failed upload, but
    // not once the screen is gone.
    if (self && afterwards)
        afterwards();
}

QCoro::Task<void> VersionAdminScreen::showEditDialog(AppVersion version)
{
    // The tile shows its edit button to administrators alone, but this method is public, so the
    // right is tested here as well.
    if (!m_vm->isAdmin())
        co_return;
    if (!VersionsVM::validId(version)) {
        m_snacks.showSnack(QStringLiteral("Neispravan ID verzije."), true);
        co_return;
    }
    QPointer<VersionAdminScreen> self(this);
    // The dialog edits a copy, so closing it without saving leaves the list and the screen's form
    // as they were. Shared ownership keeps the copy alive for an upload that is still running when
    // the dialog closes.
    auto form = std::make_shared<VersionForm>(VersionForm::of(version));
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const char *labels[] = {"Verzija (npr. 1.0.4)", "Release notes", "Upute za korisnike", "Link (opcionalno)",
                            "APK link (Android)", "SHA256 (Windows installer)", "SHA256 (APK)"};
    const int lines[] = {1, 2, 3, 1, 1, 1, 1};
    // The pointers turn null when the dialog deletes its fields, so refill can still be called
    // after an upload that outlasts the dialog.
    auto fields = std::make_shared<QList<QPointer<NeuField>>>();
    const auto slotOf = formText;
    // Brings the texts an upload wrote into the copy back into the fields, skipping deleted fields
    // and those that already match.
    auto refill = [fields, form, slotOf] {
        for (int i = 0; i < fields->size(); ++i)
            if ((*fields)[i] && (*fields)[i]->text() != slotOf(*form, i))
                (*fields)[i]->setText(slotOf(*form, i));
    };
    // Read once at opening: these buttons do not follow later changes of the busy state. A press
    // still goes through the test at the start of uploadInto.
    const bool busyAtOpen = m_vm->busy();
    for (int i = 0; i < 7; ++i) {
        NeuFieldParams p;
        p.label = QString::fromUtf8(labels[i]);
        p.maxLines = lines[i];
        p.limit = tesmor::limits::versions::kForm[size_t(i)];
        p.onChanged = [form, i, slotOf](const QString &t) { slotOf(*form, i) = t; };
        auto *field = new NeuField(p);
        field->setObjectName(QStringLiteral("editField%1").arg(i));
        field->setText(slotOf(*form, i));
        fields->append(field);
        if (i == 5) {
            auto *up = new QWidget;
            auto *ul = new QHBoxLayout(up);
            ul->setContentsMargins(0, 0, 0, 0);
            ul->addStretch(1);
            for (const QString &platform : {QStringLiteral("win"), QStringLiteral("apk")}) {
                auto *b = new NeuSoftButton(
                    {.label = platform == QLatin1String("win") ? QStringLiteral("Upload WIN") : QStringLiteral("Upload APK"),
                     .icon = QStringLiteral("upload"),
                     .onPressed = [self, platform, form, refill] {
                         // Passing the dialog's form makes the upload fill the copy, not the
                         // screen's form; refill then shows the result.
                         if (self)
                             tesmor::fireAndForget(self->uploadInto(platform, form, refill), "versions dialog upload");
                     }});
                b->setObjectName(QStringLiteral("dialogUpload_") + platform);
                b->setEnabled(!busyAtOpen);
                ul->addWidget(b);
            }
            v->addWidget(up);
        }
        v->addWidget(field);
    }
    // The dialog stays open with what was typed until the version is stored.
    const qint64 id = version.id.value_or(0);
    // The answer tells the dialog how the save went: no value after a stored version, a text when
    // a limit refuses, an empty string when the save itself fails or the screen is gone. The
    // lambda is a coroutine that reads its captures after waiting, so the lambda object must
    // outlive the run.
    auto store = [self, id, form, fields]() -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return QString();
        // Plain pointers are enough here, as the list is used up before the coroutine waits.
        QList<NeuField *> typed;
        for (const QPointer<NeuField> &f : *fields)
            if (f)
                typed << f.data();
        if (const std::optional<QString> refusal = NeuField::refusalOf(typed))
            co_return refusal;
        QCoro::Task<bool> saving = self->m_vm->saveEdit(id, form);
        const bool saved = co_await saving;
        if (saved)
            co_return std::nullopt;
        co_return QString();
    };
    // Waiting here keeps this coroutine's frame, and with it store, alive until the dialog has
    // finished.
    co_await admin_ui::showFormDialog(this, QStringLiteral("Uredi verziju"), QStringLiteral("edit"), body,
                                      QStringLiteral("Spremi"), QStringLiteral("save"), store);
}

// Tests the right, asks, and only then deletes. The id is taken by value, since the tile that was
// pressed may be rebuilt while the question is open.
QCoro::Task<void> VersionAdminScreen::confirmDelete(qint64 id)
{
    if (!m_vm->isAdmin())
        co_return;
    QPointer<VersionAdminScreen> self(this);
    const std::optional<bool> yes = co_await TesmorNeuConfirmDialog::show(
        this, QStringLiteral("Brisanje verzije"),
        QStringLiteral("Želite li obrisati verziju (ID: ") + QString::number(id) + QStringLiteral(")?"));
    // The answer has three outcomes: yes, no and none at all. Comparing with a set true lets only
    // a clear yes through, and the screen is tested again because it may have gone during the
    // wait.
    if (self && yes == std::optional<bool>(true))
        co_await m_vm->deleteVersion(id);
}

/*
 * Shows the service intake form and keeps it in step with ServisFormState, which holds the values
 * and does the saving. Edits go from the widgets to the state under a field key; the state's
 * changed signal leads to rebuild(), which writes values, chips and the busy state back. The state
 * also calls the screen to show messages, point at a field or ask for a folder. arrange() fits the
 * same widgets into one or two columns by width, and the state is started when the screen is first
 * shown.
 */
#include "servisni_obrazac/screens/servis_form_screen.h"

#include "app/widgets/focus_in_view.h"
#include "app/widgets/file_chooser.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/neu_switch.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "utils/hr_format.h"
#include "utils/text_utils.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "servisni_obrazac/models/servis_values.h"
#include "servisni_obrazac/widgets/servis_ui.h"
#include "utils/coro_utils.h"
#include "utils/live_pointer.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace servis;

namespace {

// Measured on the whole screen's width, not on the content's. From here the two columns stand side
// by side, and so do the paired fields.
constexpr int kTwoColumnsFrom = 1000;
const QColor kChipTeal = QColor::fromRgba(0xFF1DE9B6);

// The content's width at `available` pixels.
int maxContentWidth(int available)
{
    // The limits go from widest to narrowest and the first match counts: 1250 px fails 1600 and
    // 1300, passes 1100 and gives 980.
    if (available >= 1600)
        return 1180;
    if (available >= 1300)
        return 1100;
    if (available >= 1100)
        return 980;
    return 860;
}

QWidget *section(const QString &title, QWidget *body)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    v->addWidget(new DsText(title, 17.5, 600, onSurface(235, 220)));
    v->addWidget(body);
    return dsCard(w);
}

} // namespace

// Creates the state before the widgets, whose callbacks use it, then builds the sections, connects
// changed and draws once.
ServisFormScreen::ServisFormScreen(ServisApi &api, Preferences &prefs, UserActivityLogger &logger,
                                   FolderChooser chooser, FileOpener opener, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ServisFormScreen"));
    // The fields' slots run from the focus leaving too, which happens while
    // the screen's children are deleted after its own destructor.
    tesmor::LivePointer<ServisFormScreen> self(this);
    // The fallback has to be in place before the chooser is moved into the state below.
    if (!chooser) {
        chooser = tesmor::chooser::folderChooser(this, QStringLiteral("servis_pdf_folder"));
    }
    // The screen goes in twice: as the interface the state calls back and as its QObject parent.
    m_state = new ServisFormState({api, prefs, &logger, std::move(chooser), givenOrDesktop(std::move(opener)), {}},
                                  this, this);

    // Makes a text field bound to one key. The key names the value in the state, picks the length
    // limit, serves as object name and is the key in m_fields, by which rebuild() and pointAt()
    // find the field.
    auto field = [this, self](const QString &key, const QString &label, const QString &icon, int lines = 1,
                              std::optional<TesmorKeyboard> keyboard = std::nullopt) {
        NeuFieldParams p;
        p.label = label;
        p.icon = icon;
        p.maxLines = lines;
        p.keyboard = keyboard;
        p.limit = limitOf(key);
        p.onChanged = [self, key](const QString &t) {
            if (self)
                self->m_state->setText(key, t);
        };
        auto *f = new NeuField(p);
        f->setObjectName(key);
        m_fields.insert(key, f);
        return f;
    };
    // The two dates are not put into m_fields, because the state keeps them as dates and not as
    // text under a key. rebuild() and pointAt() therefore treat them separately.
    auto dateField = [self](const QString &label, bool purchase) {
        NeuFieldParams p;
        p.label = label;
        p.icon = QStringLiteral("event");
        p.onTap = [self, purchase] {
            // Checked at the click, so no calendar opens over a running save.
            if (self && !self->m_state->busy())
                tesmor::fireAndForget(self->pickDate(purchase), "service form date");
        };
        p.hint = QStringLiteral("dd.mm.gggg.");
        auto *f = new NeuField(p);
        // A click opens the calendar; a keyboard user types the day.
        if (QLineEdit *line = f->lineEdit())
            QObject::connect(line, &QLineEdit::editingFinished, f, [self, purchase] {
                if (self)
                    self->takeTypedDate(purchase);
            });
        return f;
    };
    // Two fields of equal width side by side. The layout is remembered in m_pairs, so arrange()
    // can turn it to one above the other.
    auto pair = [this](QWidget *a, QWidget *b) {
        auto *w = new QWidget;
        auto *l = new QBoxLayout(QBoxLayout::LeftToRight, w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(12);
        l->addWidget(a, 1);
        l->addWidget(b, 1);
        m_pairs << l;
        return w;
    };
    auto stack = [](std::initializer_list<QWidget *> ws) {
        auto *w = new QWidget;
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        for (QWidget *x : ws)
            v->addWidget(x);
        return w;
    };

    // 1. Point of sale and date.
    m_handOver = dateField(QStringLiteral("Datum predaje"), false);
    QWidget *s1 = section(QStringLiteral("Prodajno mjesto i datum"),
                          pair(field(keys::prodajnoMjesto, QStringLiteral("Prodajno mjesto"), QStringLiteral("store")),
                               m_handOver));
    // 2. Customer.
    QWidget *s2 = section(
        QStringLiteral("Podaci o korisniku"),
        stack({pair(field(keys::ime, QStringLiteral("Ime"), QStringLiteral("person")),
                    field(keys::prezime, QStringLiteral("Prezime"), QStringLiteral("person_outline"))),
               pair(field(keys::email, QStringLiteral("E-mail"), QStringLiteral("mail"), 1, TesmorKeyboard::email),
                    field(keys::msisdn, QStringLiteral("Telefon"), QStringLiteral("phone"), 1, TesmorKeyboard::phone))}));
    // 3. Device and warranty.
    m_warranty = new NeuSwitch(false, [self](bool on) {
        if (self)
            self->m_state->setJamstvo(on);
    });
    // The visible label is a separate text widget, so the switch needs a name of its own for
    // screen readers.
    m_warranty->setAccessibleName(QStringLiteral("U garanciji"));
    auto *warrantyRow = new QWidget;
    auto *wr = new QHBoxLayout(warrantyRow);
    wr->setContentsMargins(0, 0, 0, 0);
    wr->addWidget(new DsText(QStringLiteral("U garanciji"), 14, 600, onSurface(230, 220)), 1);
    wr->addWidget(m_warranty);
    // Kept as a member because it reads the warranty from the state each time it is called, and
    // rebuild() hands it to the panel again after a change.
    m_warrantyStyle = [self](const QWidget *w) {
        // Pressed in, with an accent outline, while the warranty is on.
        const bool on = self && self->m_state->jamstvo();
        QColor border = on ? TesmorTokens::accent(w) : TesmorTokens::stroke(w);
        if (on)
            border.setAlpha(140);
        return dsStyle(w, on ? -3 : 3, 0.65, 0.25, 14, neuBase(w), border);
    };
    m_warrantyPanel = dsSurface(warrantyRow, QMargins(14, 12, 14, 12), m_warrantyStyle);
    m_purchase = dateField(QStringLiteral("Datum kupnje"), true);
    // The purchase date is its own row; rebuild() shows it only while the warranty is on.
    m_purchaseRow = m_purchase;
    QWidget *s3 = section(
        QStringLiteral("Podaci o uređaju"),
        stack({pair(field(keys::proizvodjac, QStringLiteral("Proizvođač"), QStringLiteral("factory")),
                    field(keys::model, QStringLiteral("Model"), QStringLiteral("devices"))),
               field(keys::serijskiBroj, QStringLiteral("Serijski broj"), QStringLiteral("qr_code")), m_warrantyPanel,
               m_purchase}));
    // 4. Damage and accessories.
    auto chips = [this, self](const QStringList &labels, bool damage) {
        auto *wrap = new DsWrap(10, 10);
        for (const QString &label : labels) {
            TesmorMetricChipParams p;
            p.label = label;
            p.icon = QStringLiteral("add");
            p.color = kChipTeal;
            p.radius = 10;
            p.onTap = [self, label, damage] {
                if (!self)
                    return;
                if (damage)
                    self->m_state->toggleDamage(label);
                else
                    self->m_state->toggleAccessory(label);
            };
            auto *chip = new TesmorMetricChip(p);
            chip->setObjectName(label);
            (damage ? m_damageChips : m_accessoryChips) << chip;
            wrap->addWidget(chip);
        }
        return wrap;
    };
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(128,128,128,60);"));
    QWidget *s4 = section(QStringLiteral("Oštećenja i oprema"),
                          stack({new DsText(QStringLiteral("Oštećenja"), 14, 600, onSurface(210, 200)),
                                 chips(damageLabels(), true), divider,
                                 new DsText(QStringLiteral("Oprema"), 14, 600, onSurface(210, 200)),
                                 chips(accessoryLabels(), false)}));
    // 5. Fault and note.
    QWidget *s5 = section(QStringLiteral("Opis i napomena"),
                          stack({field(keys::opisKvara, QStringLiteral("Opis kvara"), QStringLiteral("report_problem"), 3),
                                 field(keys::napomena, QStringLiteral("Napomena"), QStringLiteral("notes"), 2)}));
    // 6. The button.
    m_saveHost = new QWidget;
    auto *sh = new QVBoxLayout(m_saveHost);
    sh->setContentsMargins(0, 0, 0, 0);
    NeuPrimaryButton::Params save;
    save.label = QStringLiteral("Generiraj i spremi PDF");
    save.icon = QStringLiteral("picture_as_pdf");
    save.runningLabel = QStringLiteral("Spremam PDF…");
    save.onPressed = [self] {
        // No field is required: validation always passes.
        if (self)
            tesmor::fireAndForget(self->m_state->save(), "service form save");
    };
    m_save = new NeuPrimaryButton(save);
    m_save->setObjectName(QStringLiteral("saveButton"));
    sh->addWidget(m_save);

    m_content = new QWidget;
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, m_content);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(16);
    auto *left = new QVBoxLayout;
    left->setSpacing(16);
    left->addWidget(s1);
    left->addWidget(s2);
    left->addWidget(s3);
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->setSpacing(16);
    right->addWidget(s4);
    right->addWidget(s5);
    right->addWidget(m_saveHost);
    right->addStretch(1);
    // The columns share the width 7 to 5. At the widest content of 1180, less the 16 px gap, that
    // is about 679 and 485.
    m_columns->addLayout(left, 7);
    m_columns->addLayout(right, 5);

    auto *page = new QWidget;
    auto *pv = new QVBoxLayout(page);
    pv->setContentsMargins(16, 12, 16, 16);
    // Centred between stretches, not by an alignment: an aligned item is asked
    // its height at the page's width, past its own maximum, and the wrapped
    // chips then get a height one row too short.
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_content, 100);
    centred->addStretch(1);
    pv->addLayout(centred);
    pv->addStretch(1);
    m_scroll = servis_ui::plainScroll(page);

    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Servisni obrazac");
    bar.icon = QStringLiteral("handyman");
    auto *shell = servis_ui::shell(new TesmorNeuAppBar(bar), m_scroll);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    connect(m_state, &ServisFormState::changed, this, [self] {
        if (self)
            self->rebuild();
    });
    // Fills the widgets from the state before the first layout, so that the purchase row's
    // visibility is already settled.
    rebuild();
    arrange();
    // A rail click, signing out or closing the window asks before typed values go.
    QPointer<ServisFormState> state(m_state);
    // Asks the state through a guarded pointer of its own; if the state has gone, the answer is
    // that nothing is unsaved.
    leave_guard::guardPage(this, {.hasUnsavedWork = [state] { return state && state->hasUnsavedWork(); },
                                  .message =
                                      [] {
                                          return QStringLiteral("Servisni obrazac nije spremljen. Upisani podaci bit "
                                                                "će izgubljeni.");
                                      },
                                  .save = {}});
}

// Called while the screen's members still exist. The state is a child object and is deleted later,
// with the other children.
ServisFormScreen::~ServisFormScreen() { m_state->dispose(); }

// Starts the state on the first show only. Qt sends a show event each time the page comes back
// into view, and a second start would run over a form that may be half filled.
void ServisFormScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_started)
        return;
    // Set before the start, so a show event arriving while it is under way does not begin another.
    m_started = true;
    tesmor::fireAndForget(m_state->start(), "service form start");
}

void ServisFormScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    arrange();
}

// Sets the content's width and the direction of the columns and pairs from the screen's width. It
// runs on each resize, so it leaves the layouts alone when their direction already fits.
void ServisFormScreen::arrange()
{
    const int available = width();
    const int margin = available < 520 ? 12 : 16;
    m_content->setMaximumWidth(maxContentWidth(available));
    // The minimum holds the content near its full width in place of the smaller size its layout
    // might accept. At 900 px the limit is 860 and the minimum 900 - 32 - 16 = 852; at 1200 both
    // are 980. For a very narrow screen the difference would be negative, which is no valid
    // minimum, so it stops at 0.
    m_content->setMinimumWidth(std::max(0, std::min(maxContentWidth(available), available - 2 * margin - 16)));
    const bool two = available >= kTwoColumnsFrom;
    // The direction is compared as well as the flag, because the layouts are built left to right.
    // A flag that already says one column must not skip the first turn to top to bottom.
    if (two == m_twoColumns && m_columns->direction() == (two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_twoColumns = two;
    m_columns->setDirection(two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    for (QBoxLayout *p : m_pairs)
        p->setDirection(two ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// Writes the state into the widgets after each changed signal. Texts and chips are compared first,
// and the enabled state is renewed only when busy has changed.
void ServisFormScreen::rebuild()
{
    const bool busy = m_state->busy();
    // Texts the program sets (the stored point of sale) reach the fields;
    // setText is no edit and writes nothing back.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        // A field that already shows the value is left alone, so the one being typed in keeps its
        // cursor and selection.
        const QString value = m_state->text(it.key());
        if (it.value()->text() != value)
            it.value()->setText(value);
    }
    m_handOver->setText(ServisFormState::dateFieldText(m_state->datumPredaje()));
    // The purchase date may be missing, and the field is then empty; the hand-over date has a
    // value at all times.
    const auto kupnja = m_state->datumKupnje();
    m_purchase->setText(kupnja ? ServisFormState::dateFieldText(*kupnja) : QString());
    m_purchaseRow->setVisible(m_state->jamstvo());
    m_warranty->setOn(m_state->jamstvo());
    // The function is the same one as before; setting it again makes the panel take its look from
    // the present warranty state.
    m_warrantyPanel->setStyleFunction(m_warrantyStyle);
    // Each chip list is matched with its set by label. The icon changes along with the selection:
    // a check mark when chosen, a plus when not.
    for (auto [list, set] : {std::pair{&m_damageChips, m_state->ostecenja()}, std::pair{&m_accessoryChips, m_state->oprema()}}) {
        for (TesmorMetricChip *chip : *list) {
            TesmorMetricChipParams p = chip->params();
            const bool selected = set.contains(p.label);
            if (p.selected != selected) {
                p.selected = selected;
                p.icon = selected ? QStringLiteral("check") : QStringLiteral("add");
                chip->setParams(p);
            }
        }
    }
    // Locks the form while the state is busy and opens it afterwards, so the values cannot be
    // edited under a running save.
    if (busy != m_shownBusy) {
        m_shownBusy = busy;
        for (NeuField *f : std::as_const(m_fields)) {
            NeuFieldParams p = f->params();
            p.enabled = !busy;
            f->setParams(p);
        }
        // The date fields are not in m_fields and need a pass of their own.
        for (NeuField *f : {m_handOver, m_purchase}) {
            NeuFieldParams p = f->params();
            p.enabled = !busy;
            f->setParams(p);
        }
        // Replaced only when busy changes, never from inside its own callback.
        tesmor::LivePointer<ServisFormScreen> self(this);
        // While busy the switch gets an empty callback, so a flip does not reach the state;
        // afterwards it gets the same callback as in the constructor.
        m_warranty->setOnToggled(busy ? std::function<void(bool)>() : [self](bool on) {
            if (self)
                self->m_state->setJamstvo(on);
        });
        // The save button shows its own work ("Spremam PDF…" beside its
        // ring) and takes no second press until the save ends.
    }
}

// Lets the calendar choose one of the two dates; purchase tells which. It opens on the stored day,
// or on today when no purchase date is set yet.
QCoro::Task<void> ServisFormScreen::pickDate(bool purchase)
{
    QPointer<ServisFormScreen> self(this);
    QDateTime initial = m_state->datumPredaje();
    if (purchase)
        initial = m_state->datumKupnje().value_or(QDateTime(QDate::currentDate(), QTime(0, 0)));
    // The calendar covers 1 January 2000 to 1 January 2100.
    const std::optional<QDateTime> chosen = co_await showTesmorNeuDatePicker(
        this, QDateTime(QDate(2000, 1, 1), QTime(0, 0)), initial, QDateTime(QDate(2100, 1, 1), QTime(0, 0)));
    // The screen may have been closed while the calendar was open, so self is tested before any
    // member is used. Without a choice the stored day stays.
    if (!self || !chosen)
        co_return;
    if (purchase)
        m_state->setDatumKupnje(*chosen);
    else
        m_state->setDatumPredaje(*chosen);
}

// Takes over a day typed into a date field. It runs when editing ends, by Enter or by the focus
// leaving, so it also comes when nothing was typed. It either stores the new day or puts the
// stored one back, and never leaves the field with text the state does not know.
void ServisFormScreen::takeTypedDate(bool purchase)
{
    NeuField *field = purchase ? m_purchase : m_handOver;
    // The hand-over date is wrapped in an optional so both dates can be handled by the same code
    // below.
    const std::optional<QDateTime> stored =
        purchase ? m_state->datumKupnje() : std::optional<QDateTime>(m_state->datumPredaje());
    const QString typed = tesmor::trim(field->text());
    // Text equal to the stored day's is no edit. Without this test, passing through the field with
    // Tab would set the date again.
    if (typed == (stored ? ServisFormState::dateFieldText(*stored) : QString()))
        return;
    if (typed.isEmpty()) {
        // Emptied: the stored day stays (the warranty switch removes it).
        field->setText(stored ? ServisFormState::dateFieldText(*stored) : QString());
        return;
    }
    // Stored as midnight of the typed day, as the calendar's own limits are.
    if (const std::optional<QDate> day = tesmor::parseTypedDate(typed)) {
        if (purchase)
            m_state->setDatumKupnje(QDateTime(*day, QTime(0, 0)));
        else
            m_state->setDatumPredaje(QDateTime(*day, QTime(0, 0)));
        // Called directly, so a day typed in another form is rewritten in the field's usual one,
        // even if the state saw no change in the date.
        rebuild();
        return;
    }
    // What does not read as a day gives way to the stored one, and says so.
    field->setText(stored ? ServisFormState::dateFieldText(*stored) : QString());
    showSnack(QStringLiteral("Datum nije ispravan: upiši ga kao npr. 05.03.2025."), ServisSnack::error);
}

// The purchase date is looked up by name because it is not in m_fields. A key that the map does
// not hold gives a null field.
void ServisFormScreen::pointAt(const QString &field)
{
    pointAtField(field == keys::datumKupnje ? m_purchase : m_fields.value(field));
}

void ServisFormScreen::showSnack(const QString &message, ServisSnack kind)
{
    showNeuSnackBar(this, message, servis_ui::snackType(kind));
}

// Asks whether the user wants to choose a folder; it does not open the chooser itself. An empty
// missingFolder means none was ever chosen, a filled one names the folder that is no longer there.
QCoro::Task<bool> ServisFormScreen::askForFolder(QString missingFolder)
{
    const bool gone = !missingFolder.isEmpty();
    const QString title = gone ? QStringLiteral("Folder ne postoji") : QStringLiteral("Folder nije odabran");
    const QString message =
        gone ? QStringLiteral("Folder %1 više ne postoji. Molimo odaberite folder za spremanje PDF-a.")
                   .arg(QDir::toNativeSeparators(missingFolder))
             : QStringLiteral("Molimo odaberite folder za spremanje PDF-a.");
    const std::optional<bool> answer =
        co_await showNeuConfirmDialog(this, title, message, QStringLiteral("Odaberi folder"), NeuDialogType::info);
    // Only an explicit yes counts: a dialog closed without an answer gives an empty optional,
    // which compares unequal to true and so returns false.
    co_return answer == std::optional<bool>(true);
}

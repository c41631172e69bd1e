/*
 * Builds the form for the mail defaults and keeps it in step with m_vm, which holds the values.
 * The constructor creates the widgets first, then loads the stored values, copies them into the
 * fields and switches, and only then listens for changes. From there data flows one way for text
 * and switches: an edit calls a setter of m_vm, and the save button asks m_vm to store what it has
 * gathered. The Reply-To list goes both ways, since addReplyTo() and the row buttons change it in
 * m_vm and rebuildList() draws it again from there.
 */
#include "features/settings/screens/order_mail_settings_screen.h"
#include "app/widgets/focus_in_view.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_switch.h"
#include "core/text/field_limit_check.h"
#include "features/settings/utils/inquiry_reply_default.h"
#include "features/settings/vm/order_mail_settings_vm.h"
#include "features/settings/widgets/settings_tiles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

OrderMailSettingsScreen::OrderMailSettingsScreen(Preferences &prefs, std::unique_ptr<OneShotTimer> timer,
                                                 QWidget *parent)
    : QWidget(parent), m_vm(new OrderMailSettingsVM(prefs, std::move(timer), this))
{
    QVBoxLayout *col = settingsPageShell(this, QStringLiteral("Postavke mailova"), QStringLiteral("mail"));
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(new DsText(QStringLiteral("Reply-To adrese"), 14, 700, onSurface(235, 225)));
    // The sentence names the address used when the list is empty. If inquiryDefaultReplyTo() gives
    // no text, the words for the server's address stand in, so the brackets are never left empty.
    const QString fallback = settings_texts::inquiryDefaultReplyTo();
    auto *explain = new DsText(
        QStringLiteral("Kad dobavljač odgovori na upit, odgovor ide na ove adrese. Ako je prazno, koristi se default (")
            + (fallback.isEmpty() ? QStringLiteral("adresa poslužitelja") : fallback) + QStringLiteral(")."),
        12.5, 400, onSurface(170, 160));
    explain->setMaxLines(4);
    // With the width hint ignored, the long sentence wraps inside the card instead of setting the
    // width of the page.
    explain->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v->addWidget(explain);

    NeuSoftButton::Params add;
    add.label = QStringLiteral("Dodaj");
    add.icon = QStringLiteral("add");
    add.padding = QMargins(10, 6, 10, 6);
    add.onPressed = [this] { addReplyTo(); };
    NeuFieldParams rp;
    rp.label = QStringLiteral("Dodaj Reply-To e-mail");
    rp.icon = QStringLiteral("alternate_email");
    rp.keyboard = TesmorKeyboard::email;
    rp.suffix = new NeuSoftButton(add);
    // The same limit is checked again in addReplyTo() to pick the warning text, so both places
    // must name the same constant.
    rp.limit = &tesmor::limits::inquiry::replyTo;
    m_replyInput = new NeuField(rp);
    v->addWidget(m_replyInput);
    m_list = new QVBoxLayout;
    m_list->setSpacing(4);
    v->addLayout(m_list);

    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    v->addWidget(line);
    v->addWidget(new DsText(QStringLiteral("Default za dialog prije slanja"), 14, 700, onSurface(235, 225)));
    v->addWidget(new DsText(QStringLiteral("Možeš koristiti placeholder: {supplierName}"), 12.5, 400, onSurface(170, 160)));

    // The true here is only a starting state; the loaded value replaces it further down.
    m_signature = new NeuSwitch(true, [this](bool on) { m_vm->setIncludeSignature(on); });
    // m_stdReq does not exist yet at this point. The callback reads the member when it runs, so
    // the switch must not be toggled before the field has been created below.
    m_includeStdReq = new NeuSwitch(true, [this](bool on) {
        m_stdReq->setVisible(on);
        m_vm->setIncludeStdReq(on);
    });
    NeuFieldParams sp;
    sp.label = QStringLiteral("Tekst zahtjeva");
    sp.maxLines = 2;
    sp.limit = &tesmor::limits::inquiry::standardText;
    sp.onChanged = [this](const QString &t) { m_vm->setStdReqText(t); };
    m_stdReq = new NeuField(sp);
    m_autoNote = new NeuSwitch(true, [this](bool on) { m_vm->setIncludeAutoNote(on); });
    v->addWidget(settingsSwitchRow(QStringLiteral("Uključi potpis tvrtke (logo + podaci)"), m_signature));
    v->addWidget(settingsSwitchRow(QStringLiteral("Uključi standardni zahtjev za ponudu"), m_includeStdReq));
    v->addWidget(m_stdReq);
    v->addWidget(settingsSwitchRow(QStringLiteral("Uključi oznaku “Automatski generiran upit”"), m_autoNote));
    NeuFieldParams subj;
    subj.label = QStringLiteral("Predmet (Subject)");
    subj.limit = &tesmor::limits::inquiry::subject;
    subj.onChanged = [this](const QString &t) { m_vm->setSubject(t); };
    m_subject = new NeuField(subj);
    NeuFieldParams msg;
    msg.label = QStringLiteral("Poruka");
    msg.maxLines = 6;
    msg.limit = &tesmor::limits::inquiry::message;
    msg.onChanged = [this](const QString &t) { m_vm->setMessage(t); };
    m_message = new NeuField(msg);
    v->addWidget(m_subject);
    v->addWidget(m_message);
    // Nothing is read from the fields here, because their edits have already reached m_vm through
    // onChanged. The result of save() alone decides between the success and the error message.
    auto *save = new NeuPrimaryButton({.label = QStringLiteral("Spremi"), .onPressed = [this] {
                                           if (m_vm->save())
                                               showNeuSnackBar(this, QStringLiteral("Postavke spremljene."),
                                                               NeuSnackType::success);
                                           else
                                               showNeuSnackBar(this,
                                                               QStringLiteral("Greška: postavke se ne mogu spremiti."),
                                                               NeuSnackType::error);
                                       },
                                       .icon = QStringLiteral("save")});
    v->addWidget(save);
    col->addWidget(dsCard(body));
    col->addStretch(1);

    // Loading has to wait until the widgets exist, as the values go straight into them. The
    // changed signal is connected after this filling, so nothing emitted meanwhile can start
    // rebuildList(); the one direct call at the end draws the first list.
    m_vm->load();
    const order_inquiry::Defaults &loaded = m_vm->values();
    m_signature->setOn(loaded.includeSignature);
    m_includeStdReq->setOn(loaded.includeStdReq);
    m_autoNote->setOn(loaded.includeAutoNote);
    // Set directly from the loaded value, so the right state does not depend on whether setOn()
    // runs the switch's callback. With includeStdReq false the text field starts hidden, yet still
    // receives its text below and shows it once the switch is turned on.
    m_stdReq->setVisible(loaded.includeStdReq);
    m_subject->setText(loaded.subject);
    m_message->setText(loaded.message);
    m_stdReq->setText(loaded.stdReqText);
    connect(m_vm, &SafeChangeNotifier::changed, this, &OrderMailSettingsScreen::rebuildList);
    rebuildList();
}

// dispose() runs while the child widgets still exist, as QWidget deletes its children only after
// this body has finished.
OrderMailSettingsScreen::~OrderMailSettingsScreen() { m_vm->dispose(); }

// Tries to add the typed address through m_vm, which decides whether it is accepted. Accepted text
// is cleared for the next entry; refused text stays in the field to be corrected.
void OrderMailSettingsScreen::addReplyTo()
{
    if (m_vm->addReplyTo(m_replyInput->text())) {
        m_replyInput->setText(QString());
        return;
    }
    pointAtField(m_replyInput);
    // An address over the limit gets the message from tooLong(). When that returns nothing, the
    // refusal had another cause and the general text about a valid e-mail is shown.
    showNeuSnackBar(this,
                    tesmor::limits::tooLong(tesmor::limits::inquiry::replyTo, m_replyInput->text())
                        .value_or(QStringLiteral("Unesite ispravan email.")),
                    NeuSnackType::warning);
}

// Draws the whole list anew after each change signal, so no row has to be matched with an address.
// An empty list gets one line of text in place of rows.
void OrderMailSettingsScreen::rebuildList()
{
    clearLayout(m_list);
    const QStringList list = m_vm->values().replyTo;
    if (list.isEmpty()) {
        m_list->addWidget(new DsText(QStringLiteral("Nema spremljenih Reply-To adresa."), 13, 500, onSurface(170, 160)));
        return;
    }
    QPointer<OrderMailSettingsScreen> self(this);
    for (const QString &a : list) {
        auto *rowW = new QWidget;
        auto *row = new QHBoxLayout(rowW);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new DsIcon(QStringLiteral("reply"), 18, [](const QWidget *w) { return TesmorTokens::accent(w); }));
        auto *t = new DsText(a, 13.5, 500, onSurface(230, 220));
        // A long address must not widen the page, so its width hint is ignored and the stretch of
        // 1 gives it the space left by the icon and the button.
        t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(t, 1);
        // The address is captured by value because the loop's reference is gone by the time the
        // button is pressed. The removed row disappears through the changed signal, not here.
        row->addWidget(new NeuIconAction(QStringLiteral("close"), QStringLiteral("Ukloni"), [self, a] {
            if (self)
                self->m_vm->removeReplyTo(a);
        }, 30));
        m_list->addWidget(rowW);
    }
}

/*
 * Lists the report's email recipients and lets a user with the right to do so add and remove them.
 * The constructor builds the fixed parts, and sync() rebuilds the address rows when needed and
 * refreshes the field, the buttons and the rights note. The view model owns both the addresses and
 * the text being typed: edits go to it through the field's signal and the button actions, and come
 * back with the next sync(). The m_shown members record the state the rows were built for.
 */
#include "features/daily_sales/widgets/unos/email_recipients_card.h"
#include "app/widgets/shared_press_work.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"
#include "features/daily_sales/vm/daily_sales_vm.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_email_field.h"
#include "app/widgets/neu_pill.h"
#include "utils/coro_utils.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using tesmor::over;
using tesmor::withAlpha;

namespace {
// These controls use this orange, a shade apart from the accent token's.
const QColor kOrange = QColor::fromRgba(0xFFE64F12);
const QColor kRed = QColor::fromRgba(0xFFFF5252);

// Returns a button without a parent; the layout it is put in gives it one. The colour functions
// ask the widget whether it is dark, so one Look serves both themes.
DsNeuButton *miniDangerButton()
{
    DsNeuButton::Look l;
    l.icon = QStringLiteral("delete_outline");
    l.fixedSize = QSize(40, 40);
    l.corner = 12;
    l.depths = {0, -3.2, 4, 3};
    l.fill = [](const QWidget *w, bool) { return over(withAlpha(kRed, TesmorTokens::isDark(w) ? 14 : 10), neuBase(w)); };
    l.border = [](const QWidget *w, bool) { return withAlpha(kRed, TesmorTokens::isDark(w) ? 85 : 70); };
    // The icon stays in a muted text colour and turns red only while the button is active.
    l.iconColor = [](const QWidget *w, bool active) {
        return active ? withAlpha(kRed, 235) : withAlpha(TesmorTokens::text(w), TesmorTokens::isDark(w) ? 120 : 110);
    };
    return new DsNeuButton(l);
}

DsNeuButton *makeAddButton()
{
    DsNeuButton::Look l;
    l.icon = QStringLiteral("add");
    l.label = QStringLiteral("Dodaj");
    l.depths = {0, -4, 5, 4};
    l.fill = [](const QWidget *w, bool) { return over(withAlpha(kOrange, TesmorTokens::isDark(w) ? 18 : 14), neuBase(w)); };
    l.border = [](const QWidget *w, bool) { return withAlpha(kOrange, TesmorTokens::isDark(w) ? 75 : 60); };
    l.iconColor = [](const QWidget *, bool) { return kOrange; };
    return new DsNeuButton(l);
}

// One address: a sunk strip with an "@" box, the address and the delete button.
QWidget *recipientRow(const QString &address, DsNeuButton **remove)
{
    // The button goes back through remove, which must not be null, without an object name or
    // action; sync() adds both. It ends up nested inside the returned strip, so removeButton() has
    // to search for it.
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(dsIconTile(QStringLiteral("alternate_email"), 28, 16, fixedColor(kOrange), [](const QWidget *w) {
        return dsStyle(w, 2, 0.85, 0.18, 8, neuBase(w), TesmorTokens::stroke(w));
    }));
    auto *text = new DsText(address, 13, 500, onSurface(230, 220));
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(text, 1);
    *remove = miniDangerButton();
    row->addWidget(*remove);
    return dsInset(body, QMargins(10, 6, 6, 6), 14);
}
} // namespace

// ---------------------------------------------------------------- card

EmailRecipientsCard::EmailRecipientsCard(DailySalesVM *vm, QWidget *parent) : QWidget(parent), m_vm(vm)
{
    setObjectName(QStringLiteral("EmailRecipientsCard"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *header = dsCardHeader(QStringLiteral("mail_outline"), QStringLiteral("Email primatelji"), fixedColor(kOrange));
    m_pill = new NeuPill(QString(), QStringLiteral("alternate_email"), onSurface(170, 155));
    // The cast relies on dsCardHeader() giving its header a QHBoxLayout; another layout type there
    // would break this line.
    static_cast<QHBoxLayout *>(header->layout())->addWidget(m_pill);
    col->addWidget(header);

    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    col->addWidget(m_list);

    auto *input = new QHBoxLayout;
    input->setSpacing(10);
    // Enter in the field presses "Dodaj", so it waits for an add under way
    // as the button does.
    QPointer<EmailRecipientsCard> card(this);
    m_field = new NeuEmailField({.onEditingComplete =
                                     [card] {
                                         // m_add is created only after the field, so it is read
                                         // when Enter is pressed, not when this lambda is made.
                                         if (card && card->m_add)
                                             card->m_add->click();
                                     },
                                 .accent = kOrange,
                                 .hint = QStringLiteral("npr. ime.prezime@tvrtka.hr"),
                                 .limit = &tesmor::limits::recipients::report});
    m_field->setObjectName(QStringLiteral("RecipientField"));
    input->addWidget(m_field, 1);
    m_add = makeAddButton();
    m_add->setObjectName(QStringLiteral("AddRecipientButton"));
    input->addWidget(m_add);
    col->addLayout(input);
    m_rightsNote = new DsText(QStringLiteral("Primatelje izvještaja mijenjaju samo administrator i menadžer."), 12.5, 600,
                              onSurface(200, 190));
    m_rightsNote->setMaxLines(3);
    m_rightsNote->setObjectName(QStringLiteral("RecipientsRightsNote"));
    m_rightsNote->hide();
    col->addWidget(m_rightsNote);
    // The field's text lives in the view model, which clears it after an add.
    connect(m_field->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &t) {
        // Stops the echo between field and view model. When an add clears the text, sync() empties
        // the field, textChanged fires with an empty text, and that already matches the view
        // model, so nothing is sent back.
        if (m_vm && m_vm->recipientText() != t)
            m_vm->setRecipientText(t);
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(dsCard(body));
    // An empty recipient list could otherwise match the empty m_shown, and the "Nema email adresa"
    // line would not be built. sync() replaces the marker straight away.
    m_shown << QStringLiteral("\x01"); // force the first build
    sync();
}

// Works in two parts: the rows are rebuilt only when something they depend on has changed, while
// the note, counter, field and add button are set on every call.
void EmailRecipientsCard::sync()
{
    const QStringList recipients = m_vm ? m_vm->recipients() : QStringList{};
    // Only a load locks the list; an add or a removal under way keeps the
    // others off through the list's one work group.
    const bool busy = m_vm && m_vm->loading();
    // Without a view model nothing is sent either way.
    const bool mayEdit = !m_vm || m_vm->mayEditRecipients();
    m_rightsNote->setVisible(!mayEdit);

    m_pill->set(tesmor::formatIntHr(recipients.size()) + QStringLiteral(" adresa"), QStringLiteral("alternate_email"),
                recipients.isEmpty() ? onSurface(170, 155) : ColorFn([](const QWidget *w) { return TesmorTokens::shift1(w); }));

    // Busy and mayEdit belong to the test because a row gets its remove action only when it is
    // built; a change in either has to rebuild the rows to give or take that action.
    if (recipients != m_shown || busy != m_shownBusy || mayEdit != m_shownMayEdit) {
        clearLayout(m_listLayout);
        if (recipients.isEmpty()) {
            auto *none = new DsText(QStringLiteral("Nema email adresa"), 12.5, 500, onSurface(170, 155));
            none->setObjectName(QStringLiteral("NoRecipients"));
            m_listLayout->addWidget(none);
        }
        QPointer<DailySalesVM> vm(m_vm);
        for (const QString &address : recipients) {
            DsNeuButton *remove = nullptr;
            QWidget *row = recipientRow(address, &remove);
            remove->setObjectName(QStringLiteral("RemoveRecipientButton"));
            // Ties each row's button to the one add button, which is why the constructor must
            // create m_add before its first sync().
            sharePressWork({m_add, remove});
            // Without this call the row still shows its button, but a press has no action. The
            // address is captured by value because the button may be pressed long after this list
            // of recipients is gone.
            if (!busy && mayEdit)
                remove->setAction([vm, address] {
                    if (vm)
                        tesmor::fireAndForget(vm->removeRecipient(address), "daily sales: removeRecipient");
                });
            m_listLayout->addWidget(row);
        }
        // Recorded only after the rows are in place, so the next sync() compares with what is
        // really on screen.
        m_shown = recipients;
        m_shownBusy = busy;
        m_shownMayEdit = mayEdit;
    }

    m_field->setFieldEnabled(!busy && mayEdit);
    // setText() moves the cursor to the end even when the text is the same, so it is skipped then;
    // otherwise typing in the middle of an address would throw the cursor to the end at the next
    // sync().
    if (m_vm && m_field->lineEdit()->text() != m_vm->recipientText())
        m_field->lineEdit()->setText(m_vm->recipientText());
    QPointer<DailySalesVM> vm(m_vm);
    // An empty function takes the action away, which also covers Enter in the field, since that
    // only clicks this button.
    m_add->setAction(busy || !mayEdit ? std::function<void()>() : [vm] {
        if (vm)
            tesmor::fireAndForget(vm->addRecipient(), "daily sales: addRecipient");
    });
}

// Gives the addresses of the last build, which can lag behind the view model until sync() runs.
QStringList EmailRecipientsCard::shownAddresses() const { return m_shown; }

bool EmailRecipientsCard::showsEmptyText() const
{
    // Searches the children of m_list, not its layout, so a label from an earlier build that still
    // awaits deletion can turn up; the hidden test leaves it out.
    for (QWidget *w : m_list->findChildren<QWidget *>(QStringLiteral("NoRecipients")))
        if (!w->isHidden())
            return true;
    return false;
}

DsNeuButton *EmailRecipientsCard::removeButton(int row) const
{
    // Rows of an earlier build wait hidden for their deletion: skip them.
    QList<DsNeuButton *> shown;
    // Going through the layout reaches only the current rows. The "Nema email adresa" label has no
    // such button and is passed over, so with an empty list any index gives null.
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (QWidget *w = m_listLayout->itemAt(i)->widget())
            if (auto *b = w->findChild<DsNeuButton *>(QStringLiteral("RemoveRecipientButton")))
                shown << b;
    // Rows count from 0 in the order of the recipients; with two rows, 1 is the last and both -1
    // and 2 give null.
    return row >= 0 && row < shown.size() ? shown[row] : nullptr;
}

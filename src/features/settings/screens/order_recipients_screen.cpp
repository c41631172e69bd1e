/*
 * Shows the order e-mail recipients held by m_vm and lets managers add and remove them. Loading,
 * adding and removing are coroutines started without waiting; m_vm reports its progress through
 * the changed signal, and rebuild() then draws the list and sets the buttons from its current
 * state. The outcome of an add or remove comes back separately and becomes a snack bar message. As
 * the screen can be closed while such a call is waiting, the coroutines hold it by QPointer and
 * check it before touching it again.
 */
#include "features/settings/screens/order_recipients_screen.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/focus_in_view.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "features/settings/vm/order_recipients_page_vm.h"
#include "features/settings/widgets/settings_tiles.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The default branch also covers the ignored kind, but both callers drop that one before asking
// for a message style.
NeuSnackType snackOf(OrderRecipientsPageVM::Outcome::Kind k)
{
    switch (k) {
    case OrderRecipientsPageVM::Outcome::Kind::invalid:
        return NeuSnackType::warning;
    case OrderRecipientsPageVM::Outcome::Kind::failed:
        return NeuSnackType::error;
    default:
        return NeuSnackType::success;
    }
}

} // namespace

OrderRecipientsScreen::OrderRecipientsScreen(StockApi &api, UserRights rights, QWidget *parent)
    : QWidget(parent), m_vm(new OrderRecipientsPageVM(api, this)), m_mayEdit(rights.isManager())
{
    QVBoxLayout *col = settingsPageShell(this, QStringLiteral("Primatelji narudžbi"), QStringLiteral("mail"));
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto *head = new QHBoxLayout;
    head->addWidget(new DsText(QStringLiteral("Email primatelji"), 16, 700, onSurface(235, 225)), 1);
    NeuSoftButton::Params rp;
    rp.label = QStringLiteral("Osvježi");
    rp.icon = QStringLiteral("refresh");
    rp.labelSize = 13;
    rp.padding = QMargins(10, 6, 10, 6);
    rp.onPressed = [this] {
        // A press during a running load starts no second one.
        if (!m_vm->loading())
            tesmor::fireAndForget(m_vm->load(), "recipients refresh");
    };
    m_refresh = new NeuSoftButton(rp);
    head->addWidget(m_refresh);
    v->addLayout(head);
    m_list = new QVBoxLayout;
    m_list->setSpacing(6);
    v->addLayout(m_list);
    auto *inputRow = new QHBoxLayout;
    NeuFieldParams fp;
    fp.showLabel = false;
    fp.icon = QStringLiteral("alternate_email");
    fp.keyboard = TesmorKeyboard::email;
    fp.hint = QStringLiteral("narudzbe@trgovina.hr");
    fp.limit = &tesmor::limits::recipients::order;
    // Enter takes the same path as the button. rebuild() disables only the button while m_vm is
    // busy, so an Enter can still arrive then.
    fp.onSubmitted = [this](const QString &) { add(); };
    m_input = new NeuField(fp);
    inputRow->addWidget(m_input, 1);
    NeuSoftButton::Params ap;
    ap.label = QStringLiteral("Dodaj");
    ap.icon = QStringLiteral("add");
    ap.onPressed = [this] { add(); };
    m_add = new NeuSoftButton(ap);
    inputRow->addWidget(m_add);
    v->addLayout(inputRow);
    // Users without manager rights keep the list and the refresh button but get no controls for
    // changing it. Both widgets already have a parent through the layout; showing a widget without
    // one would open it as a separate window.
    m_input->setVisible(m_mayEdit);
    m_add->setVisible(m_mayEdit);
    col->addWidget(dsCard(body));
    col->addStretch(1);

    // The order matters: a QCoro task runs at once up to its first wait, so load() may signal a
    // change immediately. The slot must be connected and the widgets it uses must exist by then.
    connect(m_vm, &SafeChangeNotifier::changed, this, &OrderRecipientsScreen::rebuild);
    rebuild();
    tesmor::fireAndForget(m_vm->load(), "recipients load");
}

OrderRecipientsScreen::~OrderRecipientsScreen() { m_vm->dispose(); }

void OrderRecipientsScreen::add()
{
    QPointer<OrderRecipientsScreen> self(this);
    // The values are parameters: they live in the task, not in the lambda.
    auto run = [](QPointer<OrderRecipientsScreen> self, QString text) -> QCoro::Task<void> {
        // The screen is alive when the task starts, since add() itself is running on it. After the
        // wait it may be gone, so self is tested before anything else.
        const OrderRecipientsPageVM::Outcome out = co_await self->m_vm->add(text);
        if (!self || out.kind == OrderRecipientsPageVM::Outcome::Kind::ignored)
            co_return;
        // Only a completed add clears the field. After a failure the text stays, so the user can
        // try again without typing it anew.
        if (out.kind == OrderRecipientsPageVM::Outcome::Kind::done)
            self->m_input->setText(QString());
        // A refused address is put right where it was typed, also when "Dodaj"
        // was reached by Tab.
        if (out.kind == OrderRecipientsPageVM::Outcome::Kind::invalid)
            pointAtField(self->m_input);
        showNeuSnackBar(self, out.text, snackOf(out.kind));
    };
    tesmor::fireAndForget(run(self, m_input->text()), "recipients add");
}

// Gives the list area as text, testing the states in the same order as rebuild(): loading, error,
// empty, addresses. Two drawn rows give two lines.
QString OrderRecipientsScreen::listText() const
{
    if (m_vm->loading())
        return QStringLiteral("Učitavam…");
    if (m_vm->error())
        return *m_vm->error();
    return m_shown.isEmpty() ? QStringLiteral("Nema email adresa.") : m_shown.join(u'\n');
}

void OrderRecipientsScreen::rebuild()
{
    clearLayout(m_list);
    // Emptied before the early returns below, so listText() cannot report addresses from an
    // earlier drawing.
    m_shown.clear();
    m_refresh->setEnabled(!m_vm->loading());
    m_add->setEnabled(!m_vm->busy());
    // Loading comes before error and rows, so a refresh replaces whatever was shown with the
    // spinner until it ends.
    if (m_vm->loading()) {
        auto *row = new QHBoxLayout;
        row->addWidget(new DsSpinner(16, 2));
        row->addWidget(new DsText(QStringLiteral("Učitavam…"), 13, 500, onSurface(180, 170)), 1);
        m_list->addLayout(row);
        return;
    }
    if (m_vm->error()) {
        auto *t = new DsText(*m_vm->error(), 13, 500, errorColor());
        t->setMaxLines(3);
        t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_list->addWidget(t);
        return;
    }
    if (m_vm->addresses().isEmpty()) {
        m_list->addWidget(new DsText(QStringLiteral("Nema email adresa."), 13, 500, onSurface(180, 170)));
        return;
    }
    QPointer<OrderRecipientsScreen> self(this);
    for (const QString &a : m_vm->addresses()) {
        m_shown << a;
        auto *rowW = new QWidget;
        auto *row = new QHBoxLayout(rowW);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(dsInset(new DsIcon(QStringLiteral("alternate_email"), 16,
                                          [](const QWidget *w) { return TesmorTokens::accent(w); }),
                               QMargins(6, 6, 6, 6), 10));
        auto *t = new DsText(a, 13.5, 500, onSurface(230, 220));
        t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(t, 1);
        auto *remove = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Ukloni"), [self, a] {
            if (!self)
                return;
            // The lambda captures nothing and gets copies as parameters, because a rebuild during
            // the wait can clear the row together with the button that holds the outer lambda.
            auto run = [](QPointer<OrderRecipientsScreen> self, QString a) -> QCoro::Task<void> {
                const auto out = co_await self->m_vm->remove(a);
                if (self && out.kind != OrderRecipientsPageVM::Outcome::Kind::ignored)
                    showNeuSnackBar(self, out.text, snackOf(out.kind));
            };
            tesmor::fireAndForget(run(self, a), "recipients remove");
        }, 32);
        // Rows are created anew on each change, so the busy state is read here once and needs no
        // later update.
        remove->setEnabled(!m_vm->busy());
        row->addWidget(remove);
        // Called after the button has joined the row: made visible without a parent, it would
        // appear as its own window.
        remove->setVisible(m_mayEdit);
        m_list->addWidget(rowW);
    }
}

/*
 * Builds and runs the modal dialog for a supplier inquiry, from its first field to the notice
 * after sending. The view model holds the state: fields and boxes write into it, its changed
 * signal calls InquiryBody::sync(), and sync() brings boxes, enabled state, error and addresses
 * back in line with it. showSupplierInquiryDialog() wires body, buttons and overlay together,
 * starts the address loading once the signal is connected, and waits for the overlay to close. A
 * press on send starts runSend(), which runs apart from that wait and so holds guarded pointers to
 * what can vanish meanwhile.
 */
#include "features/zaliha_i_narudzbe/screens/supplier_inquiry_dialog.h"
#include "utils/hr_format.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/focus_in_view.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/tesmor_primary_button.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace {

// The icon and the selected flag both follow `on`, so a box shows a new state only through newly
// built params. `onTap` is expected to change the view model, whose signal then brings those
// params. An empty `onTap` takes the tap away, which is how boxes are locked during a send.
TesmorMetricChipParams checkbox(const QString &label, bool on, std::function<void()> onTap)
{
    TesmorMetricChipParams p;
    p.label = label;
    p.icon = on ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank");
    p.selected = on;
    p.color = QColor(0x1DE9B6);
    p.radius = 10;
    p.onTap = std::move(onTap);
    return p;
}

// The dialog's body: it follows the view model (the addresses arriving, the
// choices, the error text), rebuilding only the parts that change.
class InquiryBody : public QWidget
{
public:
    // Creates the widgets once and leaves what varies to sync(). The group and the texts are read
    // right here, so `vm` must be ready before the body is made; the caller makes it a child of
    // the body only afterwards.
    InquiryBody(SupplierInquiryVM *vm, std::function<void()> send) : m_vm(vm), m_send(std::move(send))
    {
        setObjectName(QStringLiteral("SupplierInquiryBody"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        const auto &g = m_vm->group();
        col->addWidget(new DsText(g.name, 15, 700, onSurface(240, 225)));
        col->addWidget(new DsText(QStringLiteral("%1 • %2 kom").arg(tesmor::itemsHr(qint64(g.lines.size()))).arg(tesmor::formatIntHr(m_vm->totalQty())), 13, 500,
                                  onSurface(185, 165)));
        // Subject, message and request text are put into their fields only in this constructor.
        // From then on the text flows one way, from field to view model: sync() does not write
        // these three back, so a change made to them elsewhere would not appear.
        m_subject = new NeuField({.label = QStringLiteral("Predmet"),
                                  .onChanged = [vm](const QString &t) { vm->setSubject(t); },
                                  .dense = true,
                                  .limit = &tesmor::limits::inquiry::subject});
        m_subject->setObjectName(QStringLiteral("SubjectField"));
        m_subject->setText(m_vm->subject());
        col->addWidget(m_subject);
        m_message = new NeuField({.label = QStringLiteral("Poruka (opcionalno)"),
                                  .onChanged = [vm](const QString &t) { vm->setMessage(t); },
                                  .maxLines = 3,
                                  .dense = true,
                                  .limit = &tesmor::limits::inquiry::message});
        m_message->setObjectName(QStringLiteral("MessageField"));
        m_message->setText(m_vm->message());
        col->addWidget(m_message);
        col->addWidget(new DsText(QStringLiteral("Footer"), 12.5, 700, onSurface(180, 160)));
        // Made without params: the sync() that ends the constructor gives this box and the two
        // below their label, state and tap.
        m_signature = new TesmorMetricChip({});
        m_signature->setObjectName(QStringLiteral("SignatureBox"));
        col->addWidget(m_signature, 0, Qt::AlignLeft);
        auto *subtitle = new DsText(QStringLiteral("Logo + naziv + OIB + e-mail (iz company_profile)."), 11.5, 500,
                                    onSurface(165, 145));
        col->addWidget(subtitle);
        m_stdReq = new TesmorMetricChip({});
        m_stdReq->setObjectName(QStringLiteral("StandardRequestBox"));
        col->addWidget(m_stdReq, 0, Qt::AlignLeft);
        m_stdReqText = new NeuField({.label = QStringLiteral("Tekst zahtjeva"),
                                     .onChanged = [vm](const QString &t) { vm->setStandardRequestText(t); },
                                     .maxLines = 2,
                                     .dense = true,
                                     .limit = &tesmor::limits::inquiry::standardText});
        m_stdReqText->setObjectName(QStringLiteral("StandardRequestField"));
        m_stdReqText->setText(m_vm->standardRequestText());
        col->addWidget(m_stdReqText);
        m_autoNote = new TesmorMetricChip({});
        m_autoNote->setObjectName(QStringLiteral("AutoNoteBox"));
        col->addWidget(m_autoNote, 0, Qt::AlignLeft);
        col->addWidget(new DsText(QStringLiteral("Primatelji"), 12.5, 700, onSurface(180, 160)));
        // The addresses get a widget and layout of their own, so rebuildAddresses() can empty that
        // layout without touching the rest of the column.
        m_addresses = new QWidget;
        m_addressCol = new QVBoxLayout(m_addresses);
        m_addressCol->setContentsMargins(0, 0, 0, 0);
        m_addressCol->setSpacing(6);
        col->addWidget(m_addresses);
        auto *manualRow = new QHBoxLayout;
        manualRow->setSpacing(8);
        // Enter in this field and the button beside it both go through addManual(), so a refused
        // address is handled alike for both.
        m_manual = new NeuField({.keyboard = TesmorKeyboard::email,
                                 .onChanged = [vm](const QString &t) { vm->setManualText(t); },
                                 .onSubmitted = [this](const QString &) { addManual(); },
                                 .showLabel = false,
                                 .dense = true,
                                 .hint = QStringLiteral("Dodaj ručni e-mail"),
                                 .limit = &tesmor::limits::inquiry::recipient});
        m_manual->setObjectName(QStringLiteral("ManualField"));
        manualRow->addWidget(m_manual, 1);
        m_add = new TesmorPrimaryButton({.label = QStringLiteral("Dodaj"),
                                         .onPressed = [this] { addManual(); },
                                         .icon = QStringLiteral("add"),
                                         .color = QColor(0x64B5F6),
                                         .variant = TesmorButtonVariant::tonal});
        m_add->setObjectName(QStringLiteral("AddManualButton"));
        manualRow->addWidget(m_add);
        col->addLayout(manualRow);
        col->addWidget(new DsText(QStringLiteral("Preview stavki"), 12.5, 700, onSurface(180, 160)));
        auto *preview = new QWidget;
        preview->setObjectName(QStringLiteral("InquiryPreview"));
        // The id selector keeps the transparent background to this widget; a rule without it would
        // pass on to the child widgets too.
        preview->setStyleSheet(QStringLiteral("#InquiryPreview { background: transparent; }"));
        auto *pcol = new QVBoxLayout(preview);
        pcol->setContentsMargins(0, 0, 6, 0);
        pcol->setSpacing(6);
        for (const OrderAdminLine &l : g.lines) {
            auto *row = new QHBoxLayout;
            // The name comes first and a non-empty sku follows in brackets: "Vijak" with sku "V8"
            // reads "Vijak (V8)".
            QString name = l.naziv ? *l.naziv : l.sku.value_or(QString());
            if (l.sku && !l.sku->isEmpty())
                name += QStringLiteral(" (") + *l.sku + u')';
            auto *n = new DsText(name, 12.5, 500, onSurface(220, 205));
            n->setMaxLines(1);
            row->addWidget(n, 1);
            // A missing or blank unit is shown as "kom", so a quantity never stands without one.
            const QString unit = l.jmj && !tesmor::isBlank(*l.jmj) ? tesmor::trim(*l.jmj) : QStringLiteral("kom");
            row->addWidget(new DsText(stock_format::qty(double(l.qty)) + u' ' + unit, 12.5, 700, onSurface(230, 215)));
            pcol->addLayout(row);
        }
        // Takes up spare height below the last row, so a few rows stay together at the top instead
        // of spreading out.
        pcol->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(preview);
        scroll->setMaximumHeight(180);
        // The minimum grows with the order until it meets the maximum. Three lines ask for 3 * 26
        // + 8 = 86; seven would ask for 190 and are held at 180, where minimum and maximum are
        // equal and further rows are reached by scrolling.
        scroll->setMinimumHeight(std::min(180, int(g.lines.size()) * 26 + 8));
        col->addWidget(scroll);
        m_error = new DsText(QString(), 13, 600, errorColor());
        m_error->setObjectName(QStringLiteral("InquiryError"));
        m_error->setMaxLines(4);
        col->addWidget(m_error);
        m_lastAddressState = -1;
        sync();
    }

    // Reads everything afresh from the view model, so the caller need not say what changed. It
    // runs at the end of construction and again on each changed signal, and must therefore stay
    // repeatable.
    void sync()
    {
        const bool busy = m_vm->sending();
        m_signature->setParams(checkbox(QStringLiteral("Uključi potpis tvrtke"), m_vm->includeSignature(),
                                        busy ? std::function<void()>() : [this] {
                                            // Negates the value held at the moment of the tap, not
                                            // one captured when the box was built, so the view
                                            // model stays the only place that knows the state.
                                            m_vm->setIncludeSignature(!m_vm->includeSignature());
                                        }));
        m_stdReq->setParams(checkbox(QStringLiteral("Uključi standardni zahtjev za ponudu"), m_vm->includeStandardRequest(),
                                     busy ? std::function<void()>() : [this] {
                                         m_vm->setIncludeStandardRequest(!m_vm->includeStandardRequest());
                                     }));
        m_autoNote->setParams(checkbox(QStringLiteral("Uključi “Automatski generiran upit”"), m_vm->includeAutoNote(),
                                       busy ? std::function<void()>() : [this] {
                                           m_vm->setIncludeAutoNote(!m_vm->includeAutoNote());
                                       }));
        // Hiding the field leaves its text in the view model, so unticking and ticking the box
        // again does not lose what was typed.
        m_stdReqText->setVisible(m_vm->includeStandardRequest());
        // While a send runs, the fields are disabled and the boxes and the add button have no
        // action, so the inquiry cannot be edited from here under the running request.
        for (NeuField *f : {m_subject, m_message, m_stdReqText, m_manual})
            f->setEnabled(!busy);
        m_add->setOnPressed(busy ? std::function<void()>() : [this] { addManual(); });
        // Written only when the two differ. While the user types, the view model already holds the
        // same text and the field is left alone; when the view model changes the text itself, the
        // field follows.
        if (m_manual->text() != m_vm->manualText())
            m_manual->setText(m_vm->manualText());
        m_error->setText(m_vm->error().value_or(QString()));
        // A hidden label takes no room in the column, so without an error there is no gap under
        // the preview.
        m_error->setVisible(m_vm->error() && !tesmor::isBlank(*m_vm->error()));
        rebuildAddresses(busy);
    }

private:
    // The address is not passed along: onChanged has already put the typed text into the view
    // model, which takes it from there. Both an error and a remaining text are needed to move the
    // focus, so an error alone does not pull the user into this field.
    void addManual()
    {
        m_vm->addManualRecipient();
        // A refused address stays in its field, which takes the focus back
        // to be put right.
        if (m_vm->error() && !tesmor::isBlank(m_vm->manualText()))
            pointAtField(m_manual);
    }

    // Throws the address area away and builds it for the current state. The chips get their tick
    // and their tap only here, so each change of choice or of `busy` has to pass through this
    // method; no pointer to a chip is kept between calls.
    void rebuildAddresses(bool busy)
    {
        clearLayout(m_addressCol);
        switch (m_vm->addressState()) {
        case SupplierInquiryVM::Addresses::loading: {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new DsSpinner(16, 2));
            row->addWidget(new DsText(QStringLiteral("Učitavam e-mailove…"), 12.5, 500, onSurface(190, 170)), 1);
            m_addressCol->addLayout(row);
            break;
        }
        case SupplierInquiryVM::Addresses::failed: {
            auto *t = new DsText(QStringLiteral("Greška pri učitavanju e-mailova: ") + m_vm->addressError(), 12.5, 600,
                                 errorColor());
            t->setMaxLines(4);
            m_addressCol->addWidget(t);
            break;
        }
        case SupplierInquiryVM::Addresses::loaded:
            // With no stored address the note is the whole content, as the loop below then adds
            // nothing.
            if (m_vm->storedAddresses().isEmpty()) {
                auto *t = new DsText(QStringLiteral("Nema spremljenih e-mailova za nabavu. Dodaj ručno dolje ili ih "
                                                    "unesi u Ponude → Dobavljači."),
                                     12.5, 500, onSurface(190, 170));
                t->setObjectName(QStringLiteral("NoStoredAddresses"));
                t->setMaxLines(3);
                m_addressCol->addWidget(t);
            }
            for (const QString &a : m_vm->storedAddresses()) {
                // The address is captured by value because the tap comes long after the loop and
                // its reference are gone.
                auto *box = new TesmorMetricChip(checkbox(a, m_vm->isChosen(a), busy ? std::function<void()>() : [this, a] {
                    m_vm->setChosen(a, !m_vm->isChosen(a));
                }));
                box->setObjectName(QStringLiteral("AddressBox"));
                m_addressCol->addWidget(box, 0, Qt::AlignLeft);
            }
            break;
        }
    }

    // A plain pointer is enough: the view model becomes a child of this body, so it is not deleted
    // while the body is in use.
    SupplierInquiryVM *m_vm;
    std::function<void()> m_send;
    // The widgets belong to Qt's parent chain once they are in the layout; these pointers only
    // reach them and must not be deleted here.
    NeuField *m_subject, *m_message, *m_stdReqText, *m_manual;
    TesmorMetricChip *m_signature, *m_stdReq, *m_autoNote;
    TesmorPrimaryButton *m_add;
    QWidget *m_addresses;
    QVBoxLayout *m_addressCol;
    DsText *m_error;
    int m_lastAddressState;
};

// Sends and, on success, closes the dialog and tells the user. The pointers are taken by value so
// that they live in the coroutine across its waits, and each is checked again after a wait, since
// the dialog or the window under it may have been destroyed. A failed send returns quietly and
// leaves the dialog open; the error text reaches the user through sync().
QCoro::Task<void> runSend(QPointer<SupplierInquiryVM> vm, QPointer<NeuModalOverlay> overlay, QPointer<QWidget> context)
{
    if (!vm)
        co_return;
    QCoro::Task<bool> sending = vm->send();
    const bool sent = co_await std::move(sending);
    if (!sent || !vm)
        co_return;
    // Copied before the overlay is finished, because closing the dialog can take the body and with
    // it the view model away.
    const QString message = vm->sentMessage();
    // Dismissed by a press outside while sending: no notice.
    if (!overlay || overlay->isFinished())
        co_return;
    // Closed with True, while cancel and the close request use False, so the overlay's result
    // tells a sent inquiry from an abandoned one.
    overlay->finish(NeuModalOverlay::True);
    if (context)
        co_await showNeuInfoDialog(context, QStringLiteral("Poslano"), message, NeuDialogType::success);
}

} // namespace

QCoro::Task<void> showSupplierInquiryDialog(const QWidget *context, StockApi &api, Preferences &prefs,
                                            SupplierInquiryVM::Group group)
{
    // The context is needed again after the send, when it may be gone; the guarded pointer then
    // turns null and the notice is skipped. The cast is there because the guarded pointer and the
    // notice take a non-const widget.
    QPointer<QWidget> ctx(const_cast<QWidget *>(context));
    // The view model lives as long as the dialog's body.
    auto *vm = new SupplierInquiryVM(api, prefs, std::move(group));
    QPointer<SupplierInquiryVM> weakVm(vm);
    // The buttons are made before the overlay exists, so their handlers share this holder and find
    // the overlay in it once it has been opened below.
    auto overlayHolder = std::make_shared<QPointer<NeuModalOverlay>>();
    auto *body = new InquiryBody(vm, {});
    // From here the body owns the view model. The handlers of the buttons and of the overlay can
    // outlive it and therefore use `weakVm`.
    vm->setParent(body);
    auto *cancel = new NeuSoftButton({.label = QStringLiteral("Odustani"), .onPressed = [overlayHolder, weakVm] {
                                          if (*overlayHolder && weakVm && !weakVm->sending())
                                              (*overlayHolder)->dismiss(NeuModalOverlay::False);
                                      }});
    // The texts as they open (the stored defaults) are the saved state: a
    // typed subject, message, request or address is asked about before it goes.
    const auto texts = [](const SupplierInquiryVM &v) {
        // The manual address is trimmed, so blanks alone do not count as typed text. The ticks of
        // boxes and addresses are not part of the comparison.
        return QStringList{v.subject(), v.message(), v.standardRequestText(), tesmor::trim(v.manualText())};
    };
    // `opened` is computed once, when the lambda is made, while the other side is read at each
    // question. Typing something and then restoring the old text thus counts as unchanged.
    leave_guard::guardForm(body, [weakVm, texts, opened = texts(*vm)] { return weakVm && texts(*weakVm) != opened; });
    cancel->setObjectName(QStringLiteral("InquiryCancel"));
    // A second press during a send starts nothing. The holder is read at the press, not when the
    // handler is made, since it is still empty at this point.
    auto *send = new NeuPrimaryButton({.label = QStringLiteral("Pošalji"), .onPressed = [overlayHolder, weakVm, ctx] {
                                           if (weakVm && !weakVm->sending())
                                               tesmor::fireAndForget(runSend(weakVm, *overlayHolder, ctx), "supplier inquiry send");
                                       }, .icon = QStringLiteral("send")});
    send->setObjectName(QStringLiteral("InquirySend"));
    // Stands in for the send button while sending: the handler below shows exactly one of the two,
    // and this one has no action to press.
    auto *sendingButton = new NeuPrimaryButton({.label = QStringLiteral("Šaljem…"), .loading = true,
                                                .icon = QStringLiteral("send")});
    sendingButton->setObjectName(QStringLiteral("InquirySending"));
    sendingButton->hide();
    // The body is the receiver, so the connection ends with it and the plain pointers captured
    // here are not used after the dialog is torn down.
    QObject::connect(vm, &SafeChangeNotifier::changed, body, [body, vm, send, sendingButton] {
        body->sync();
        send->setVisible(!vm->sending());
        sendingButton->setVisible(vm->sending());
    });
    auto *dialog = new NeuDialog({.title = QStringLiteral("Upit dobavljaču"),
                                  .type = NeuDialogType::confirm,
                                  .icon = QStringLiteral("mail"),
                                  .body = body,
                                  .actions = {cancel, send, sendingButton},
                                  .maxWidth = 640});
    QPointer<NeuModalOverlay> overlay =
        NeuModalOverlay::open(neuOverlayHost(context), dialog, QColor(0, 0, 0, 140), 640 + 48, 18, true);
    *overlayHolder = overlay;
    // The overlay is the receiver, which makes its plain pointer valid whenever this runs. A close
    // request is ignored during a send, and dismissed normally if the view model is already gone.
    QObject::connect(dialog, &NeuDialog::closeRequested, overlay, [o = overlay.data(), weakVm](std::optional<bool>) {
        if (!weakVm || !weakVm->sending())
            o->dismiss(NeuModalOverlay::False);
    });
    // Started after the signal is connected and the dialog is open, so the loading state and its
    // outcome both reach the body. It is not awaited: the user can type while the addresses load.
    tesmor::fireAndForget(vm->start(), "supplier inquiry addresses");
    // Holds the caller until the overlay closes. The notice after a send belongs to runSend(), so
    // this wait does not cover it.
    co_await neuAwaitOverlay(overlay);
}

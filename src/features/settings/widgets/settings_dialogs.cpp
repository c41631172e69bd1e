/*
 * Shows modal dialogs as coroutines that suspend until their overlay closes, then turn its integer
 * result into a choice, a time or a yes. The buttons exist before the overlay does, so they
 * capture a shared function that starts empty and is filled once the overlay is open. pickTime
 * runs on askChoice, while the wipe confirmation builds its own dialog around a button that
 * follows the typed text.
 */
#include "features/settings/widgets/settings_dialogs.h"

#include "app/widgets/ds_color.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "utils/text_utils.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <memory>

namespace settings_dialogs {

QCoro::Task<int> askChoice(const QWidget *context, QString title, QString message, QWidget *body,
                           QList<Button> buttons, double maxWidth)
{
    // The button lambdas copy this pointer, not the function, so they see what is assigned after
    // open(). Until then a press does nothing.
    auto finish = std::make_shared<std::function<void(int)>>();
    QList<QWidget *> actions;
    for (int i = 0; i < buttons.size(); ++i) {
        const Button &b = buttons[i];
        // `i` is captured by value, so a button reports its own place in `buttons`.
        auto pressed = [finish, i] {
            if (*finish)
                (*finish)(i);
        };
        if (b.primary) {
            actions << new NeuPrimaryButton({.label = b.label, .onPressed = pressed, .accent = b.colour});
        } else {
            NeuSoftButton::Params p;
            p.label = b.label;
            p.fg = b.colour;
            p.onPressed = pressed;
            actions << new NeuSoftButton(p);
        }
    }
    NeuDialog::Params p;
    p.title = title;
    p.message = message;
    p.type = NeuDialogType::confirm;
    p.body = body;
    p.actions = actions;
    p.maxWidth = maxWidth;
    auto *dialog = new NeuDialog(p);
    // The width passed here is 48 above the dialog's own: the default 460 gives 508.
    auto *overlay = NeuModalOverlay::open(neuOverlayHost(context), dialog, QColor(0, 0, 0, 120), maxWidth + 48, 16, true);
    // The pointer turns null when the overlay is destroyed, so a late press or close request does
    // nothing.
    QPointer<NeuModalOverlay> guard(overlay);
    *finish = [guard](int r) {
        if (guard)
            guard->finish(r);
    };
    QObject::connect(dialog, &NeuDialog::closeRequested, overlay, [guard](std::optional<bool>) {
        if (guard)
            guard->finish(NeuModalOverlay::None);
    });
    const int r = co_await neuAwaitOverlay(overlay);
    // A result outside the list becomes -1: with two buttons 0 and 1 pass, 2 does not. `buttons`
    // is a by-value parameter, so it is still in the frame after the wait.
    co_return r >= 0 && r < buttons.size() ? r : -1;
}

QCoro::Task<std::optional<QTime>> pickTime(const QWidget *context, QTime start)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    // An invalid start time opens the dialog at 19:00.
    auto *edit = new QTimeEdit(start.isValid() ? start : QTime(19, 0));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setObjectName(QStringLiteral("settingsTimeEdit"));
    QFont f = edit->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    edit->setFont(f);
    col->addWidget(edit);
    // The dialog takes over the body, so the edit may be destroyed before this coroutine resumes.
    QPointer<QTimeEdit> guard(edit);
    QList<Button> buttons;
    buttons << Button{QStringLiteral("Odustani"), std::nullopt, false}
            << Button{QStringLiteral("Odaberi"), std::nullopt, true};
    const int r = co_await askChoice(context, QStringLiteral("Vrijeme slanja"), QString(), body, std::move(buttons), 360);
    // 1 is the place of "Odaberi" in the list above; reordering the buttons must change this test.
    // Both "Odustani" (0) and a plain close (-1) give nothing.
    if (r != 1)
        co_return std::nullopt;
    co_return guard ? std::optional<QTime>(guard->time()) : std::nullopt;
}

QCoro::Task<bool> confirmTypedWipe(const QWidget *context)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *t1 = new DsText(QStringLiteral("Obrisat ce se Daily Sales podaci: manual sales, visitors, email log, schedule "
                                         "runovi i po izboru QMR daily."),
                          13.5, 400, onSurface(225, 215));
    t1->setMaxLines(4);
    col->addWidget(t1);
    col->addWidget(new DsText(QStringLiteral("Tablica email primatelja ostaje netaknuta."), 13.5, 700, onSurface(235, 225)));
    col->addWidget(new DsText(QStringLiteral("Upisi OBRISI za potvrdu:"), 13.5, 600, onSurface(235, 225)));
    auto *field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("OBRISI"));
    field->setObjectName(QStringLiteral("wipeConfirmField"));
    col->addWidget(field);
    auto finish = std::make_shared<std::function<void(int)>>();
    NeuSoftButton::Params cancel;
    cancel.label = QStringLiteral("Odustani");
    // Cancel finishes with 0 and the wipe button with 1; the filter set after open() relies on
    // these two numbers.
    cancel.onPressed = [finish] {
        if (*finish)
            (*finish)(0);
    };
    auto *wipe = new NeuPrimaryButton({.label = QStringLiteral("Obrisi sve"), .onPressed = [finish] {
                                           if (*finish)
                                               (*finish)(1);
                                       }});
    wipe->setObjectName(QStringLiteral("wipeConfirmButton"));
    // textChanged does not fire for the initially empty field, so the button has to start
    // disabled.
    wipe->setEnabled(false);
    QObject::connect(field, &QLineEdit::textChanged, wipe, [wipe](const QString &t) {
        // Case and surrounding spaces do not matter: " obrisi " enables the button, and typing on
        // to "obrisi x" disables it again.
        wipe->setEnabled(tesmor::trim(t).toUpper() == QLatin1String("OBRISI"));
    });
    NeuDialog::Params p;
    p.title = QStringLiteral("Oprez: nepovratno brisanje");
    p.type = NeuDialogType::destructive;
    p.body = body;
    p.actions = {new NeuSoftButton(cancel), wipe};
    p.maxWidth = 480;
    auto *dialog = new NeuDialog(p);
    auto *overlay = NeuModalOverlay::open(neuOverlayHost(context), dialog, QColor(0, 0, 0, 120), 528, 16, true);
    QPointer<NeuModalOverlay> guard(overlay);
    *finish = [guard, wipe](int r) {
        // Cancel passes regardless of the text, but 1 passes only while the typed word still
        // matches. `wipe` is a raw pointer, so the guard is tested before it is touched.
        if (guard && (r == 0 || wipe->isEnabled()))
            guard->finish(r);
    };
    QObject::connect(dialog, &NeuDialog::closeRequested, overlay, [guard](std::optional<bool>) {
        if (guard)
            guard->finish(NeuModalOverlay::None);
    });
    // The field is focused once the dialog is in its overlay, so typing can start at once.
    field->setFocus();
    const int r = co_await neuAwaitOverlay(overlay);
    co_return r == 1;
}

} // namespace settings_dialogs

#include "app/widgets/neu_form_dialog.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "utils/coro_utils.h"
#include "utils/log_utils.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Its arguments live in the coroutine's frame, not in a lambda that is gone
// once the press has been handled.
QCoro::Task<void> runFormAction(std::weak_ptr<NeuFormDialog> weak, NeuFormDialog::Action action)
{
    std::optional<QString> refusal;
    try {
        refusal = co_await action();
    } catch (...) {
        tesmor::logCaught("form dialog: action");
        refusal = QStringLiteral("Spremanje nije uspjelo.");
    }
    const std::shared_ptr<NeuFormDialog> dialog = weak.lock();
    if (!dialog || !dialog->isOpen())
        co_return;
    if (refusal) {
        dialog->showError(*refusal);
        co_return;
    }
    dialog->succeeded = true;
    dialog->showError(QString());
    dialog->overlay->finish(NeuModalOverlay::True);
}

// The form above a line for its refusal, which stays hidden until there is one.
QWidget *formWithErrorLine(QWidget *body, DsText **line)
{
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(body, 1);
    auto *error = new DsText(QString(), 13.5, 700, errorColor());
    error->setMaxLines(0);
    error->setObjectName(QStringLiteral("formDialogError"));
    error->hide();
    col->addWidget(error);
    *line = error;
    return box;
}
} // namespace

bool NeuFormDialog::isOpen() const { return overlay && !overlay->isFinished(); }

void NeuFormDialog::close()
{
    if (isOpen())
        overlay->finish(NeuModalOverlay::False);
}

void NeuFormDialog::dismiss()
{
    if (isOpen())
        overlay->dismiss(NeuModalOverlay::False);
}

void NeuFormDialog::showError(const QString &text)
{
    if (!errorLine)
        return;
    errorLine->setText(text);
    errorLine->setVisible(!text.isEmpty());
}

QString NeuFormDialog::shownError() const
{
    return errorLine && !errorLine->isHidden() ? errorLine->text() : QString();
}

std::shared_ptr<NeuFormDialog> openNeuFormDialog(const QWidget *context, NeuFormDialog::Params p,
                                                 NeuFormDialog::Action action)
{
    auto state = std::make_shared<NeuFormDialog>();
    std::weak_ptr<NeuFormDialog> weak = state;
    NeuSoftButton::Params cancel;
    cancel.label = QStringLiteral("Odustani");
    if (p.cancelInErrorColour)
        cancel.fg = TesmorMaterialTheme::scheme(TesmorTokens::isDark(context)).error;
    cancel.onPressed = [weak] {
        if (auto s = weak.lock())
            s->dismiss();
    };
    auto *cancelButton = new NeuSoftButton(cancel);
    cancelButton->setObjectName(QStringLiteral("formCancel"));
    NeuPrimaryButton::Params save;
    save.label = p.confirmLabel;
    save.icon = p.confirmIcon;
    // One at a time by the button's own work group (a press while the
    // action runs does nothing; Enter presses the same button).
    save.onPressed = [weak, action] { tesmor::fireAndForget(runFormAction(weak, action), "form dialog: action"); };
    auto *saveButton = new NeuPrimaryButton(save);
    saveButton->setObjectName(QStringLiteral("formConfirm"));
    QWidget *body = p.body;
    // A long form scrolls inside the dialog instead of squeezing its fields.
    if (body->sizeHint().height() > 460) {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        body->setContentsMargins(4, 4, 12, 4);
        scroll->setWidget(body);
        scroll->setMinimumHeight(460);
        body = scroll;
    }
    DsText *errorLine = nullptr;
    NeuDialog::Params dp;
    dp.title = p.title;
    dp.type = NeuDialogType::info;
    dp.icon = p.icon;
    dp.body = formWithErrorLine(body, &errorLine);
    dp.actions = {cancelButton, saveButton};
    dp.maxWidth = p.maxWidth;
    dp.closeResult = false;
    auto *dialog = new NeuDialog(dp);
    state->overlay =
        NeuModalOverlay::open(neuOverlayHost(context), dialog, QColor(0, 0, 0, 140), p.maxWidth + 48, 18, false);
    state->saveButton = saveButton;
    state->cancelButton = cancelButton;
    state->errorLine = errorLine;
    // The close button, like "Odustani" and Escape, closes without the action;
    // the layer keeps the dialog's state for as long as it is shown.
    QObject::connect(dialog, &NeuDialog::closeRequested, state->overlay.data(), [state](std::optional<bool>) {
        state->dismiss();
    });
    // What the caller put into the fields is the saved state; leaving typed
    // changes asks first.
    leave_guard::guardDialog(state->overlay);
    return state;
}

QCoro::Task<bool> neuFormDialogClosed(std::shared_ptr<NeuFormDialog> dialog)
{
    if (dialog->isOpen())
        co_await neuAwaitOverlay(dialog->overlay);
    co_return dialog->succeeded;
}

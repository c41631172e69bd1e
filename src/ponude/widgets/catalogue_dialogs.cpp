#include "ponude/widgets/catalogue_dialogs.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "utils/coro_utils.h"
#include <QScrollArea>
#include <QVBoxLayout>
#include "utils/log_utils.h"

namespace {
// Its arguments live in the coroutine's frame, not in a lambda that is gone
// once the press has been handled.
QCoro::Task<void> runSave(std::shared_ptr<bool> busy, std::function<QCoro::Task<void>()> onSave)
{
    try {
        co_await onSave();
    } catch (...) {
        tesmor::logCaught("catalogue form dialog: save");
    }
    *busy = false;
}
} // namespace

bool CatalogueFormDialog::isOpen() const { return overlay && !overlay->isFinished(); }

void CatalogueFormDialog::close()
{
    if (isOpen())
        overlay->finish(NeuModalOverlay::False);
}

void CatalogueFormDialog::dismiss()
{
    if (isOpen())
        overlay->dismiss(NeuModalOverlay::False);
}

std::shared_ptr<CatalogueFormDialog> openCatalogueFormDialog(const QWidget *context, const QString &title,
                                                             const QString &icon, QWidget *body, double maxWidth,
                                                             std::function<QCoro::Task<void>()> onSave)
{
    auto state = std::make_shared<CatalogueFormDialog>();
    auto busy = std::make_shared<bool>(false);
    std::weak_ptr<CatalogueFormDialog> weak = state;
    NeuSoftButton::Params cancel;
    cancel.label = QStringLiteral("Odustani");
    cancel.fg = TesmorMaterialTheme::scheme(TesmorTokens::isDark(context)).error;
    cancel.onPressed = [weak] {
        if (auto s = weak.lock())
            s->dismiss();
    };
    auto *cancelButton = new NeuSoftButton(cancel);
    NeuPrimaryButton::Params save;
    save.label = QStringLiteral("Spremi");
    save.icon = QStringLiteral("save");
    save.onPressed = [busy, onSave] {
        if (*busy)
            return;
        *busy = true;
        tesmor::fireAndForget(runSave(busy, onSave), "catalogue form dialog: save");
    };
    auto *saveButton = new NeuPrimaryButton(save);
    // A long form scrolls inside the dialog instead of squeezing its fields.
    if (body->sizeHint().height() > 460) {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        body->setContentsMargins(4, 4, 12, 4);
        scroll->setWidget(body);
        scroll->setMinimumHeight(460);
        body = scroll;
    }
    NeuDialog::Params dp;
    dp.title = title;
    dp.type = NeuDialogType::info;
    dp.icon = icon;
    dp.body = body;
    dp.actions = {cancelButton, saveButton};
    dp.maxWidth = maxWidth;
    dp.closeResult = false;
    auto *dialog = new NeuDialog(dp);
    state->overlay = new NeuModalOverlay(neuOverlayHost(context), dialog, QColor(0, 0, 0, 140), maxWidth + 48, 18, false);
    state->saveButton = saveButton;
    state->cancelButton = cancelButton;
    QObject::connect(dialog, &NeuDialog::closeRequested, state->overlay.data(),
                     [o = state->overlay](std::optional<bool>) {
                         if (o)
                             o->dismiss(NeuModalOverlay::False);
                     });
    // What the caller put into the fields is the saved state; leaving typed
    // changes asks first.
    leave_guard::guardDialog(state->overlay);
    return state;
}

QCoro::Task<void> catalogueDialogClosed(std::shared_ptr<CatalogueFormDialog> dialog)
{
    if (dialog->isOpen())
        co_await neuAwaitOverlay(dialog->overlay);
}

void layoutCataloguePage(QWidget *screen, TesmorNeuAppBar *appBar, QWidget *toolbarCard, QWidget *content)
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *toolbarRow = new QVBoxLayout;
    toolbarRow->setContentsMargins(16, 12, 16, 10);
    toolbarRow->addWidget(toolbarCard);
    col->addLayout(toolbarRow);
    col->addWidget(content, 1);

    TesmorScreenShell::Params shell;
    shell.appBar = appBar;
    shell.body = body;
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TesmorScreenShell(shell));
}

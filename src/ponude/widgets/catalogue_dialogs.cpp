/*
 * Wraps the shared form dialog for the catalogue screens and builds their common page frame.
 * openCatalogueFormDialog runs the caller's save coroutine inside the form dialog's action and
 * turns the dialog's state afterwards into that action's answer. The returned handle copies the
 * overlay and button pointers out of the form, and catalogueDialogClosed waits on that overlay.
 * layoutCataloguePage installs a new layout on the screen, so the screen must not have one yet.
 */
#include "ponude/widgets/catalogue_dialogs.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_form_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/tesmor_screen_shell.h"
#include <QVBoxLayout>

bool CatalogueFormDialog::isOpen() const { return form && form->isOpen(); }

void CatalogueFormDialog::close()
{
    if (form)
        form->close();
}

void CatalogueFormDialog::dismiss()
{
    if (form)
        form->dismiss();
}

std::shared_ptr<CatalogueFormDialog> openCatalogueFormDialog(const QWidget *context, const QString &title,
                                                             const QString &icon, QWidget *body, double maxWidth,
                                                             std::function<QCoro::Task<void>()> onSave)
{
    auto state = std::make_shared<CatalogueFormDialog>();
    // The action goes to the form dialog, which `state` holds through `form`; capturing `state`
    // itself could tie the two into a circle that is never freed.
    std::weak_ptr<CatalogueFormDialog> weak = state;
    // `onSave` closes the dialog when it succeeded and says any refusal itself.
    auto action = [weak, onSave]() -> QCoro::Task<std::optional<QString>> {
        co_await onSave();
        // The handle may be gone after the wait, so it is locked again here. Still open means the
        // save was refused: the empty text reports that without words of its own. Closed or gone
        // gives nullopt.
        const std::shared_ptr<CatalogueFormDialog> s = weak.lock();
        if (s && s->isOpen())
            co_return QString();
        co_return std::nullopt;
    };
    state->form = openNeuFormDialog(context,
                                    {.title = title, .icon = icon, .body = body, .maxWidth = maxWidth,
                                     .cancelInErrorColour = true},
                                    action);
    state->overlay = state->form->overlay;
    state->saveButton = state->form->saveButton;
    state->cancelButton = state->form->cancelButton;
    return state;
}

// The handle is taken by value so that the coroutine keeps it alive while it is suspended. A
// dialog that has already closed completes at once.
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
    // The stretch of 1 hands `content` the height that the toolbar row leaves over.
    col->addWidget(content, 1);

    TesmorScreenShell::Params shell;
    shell.appBar = appBar;
    shell.body = body;
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TesmorScreenShell(shell));
}

#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class DsText;
class NeuModalOverlay;
class QWidget;

// A dialog that takes input and runs one action on it ("Spremi", "Dodaj"). It
// closes only when the action succeeded: a refusal, whether a check before
// anything is sent or the server's answer, is shown inside the dialog, which
// keeps what was typed. A press outside does not close it; "Odustani", its
// close button and Escape do, asking first when something was typed. Enter
// runs the action (the layer's keys).
struct NeuFormDialog
{
    struct Params
    {
        QString title;
        QString icon;
        QWidget *body = nullptr;
        double maxWidth = 520;
        QString confirmLabel = QStringLiteral("Spremi");
        QString confirmIcon = QStringLiteral("save");
        // "Odustani" in the error colour (the catalogue's forms).
        bool cancelInErrorColour = false;
    };
    // The action: no value when it succeeded (the dialog closes), else the
    // refusal to show in the dialog (empty: already said elsewhere).
    using Action = std::function<QCoro::Task<std::optional<QString>>()>;

    QPointer<NeuModalOverlay> overlay;
    QPointer<QWidget> saveButton;
    QPointer<QWidget> cancelButton;
    QPointer<DsText> errorLine;
    bool succeeded = false;

    bool isOpen() const;
    // Closes it without running the action.
    void close();
    // As "Odustani", its close button and Escape do: closes it without the
    // action, first asking when something was typed (leave_guard).
    void dismiss();
    // Shows a refusal under the form (an empty text hides the line).
    void showError(const QString &text);
    QString shownError() const;
};

// Opens the dialog over `context`'s window. The action runs one at a time: a
// press while it runs does nothing.
std::shared_ptr<NeuFormDialog> openNeuFormDialog(const QWidget *context, NeuFormDialog::Params params,
                                                 NeuFormDialog::Action action);
// Completes when the dialog has closed, by any path: true when its action
// succeeded.
QCoro::Task<bool> neuFormDialogClosed(std::shared_ptr<NeuFormDialog> dialog);

#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class NeuModalOverlay;
class QWidget;
class TesmorNeuAppBar;
struct NeuFormDialog;

// An open form dialog of the catalogue screens: the shared form dialog
// (NeuFormDialog) with "Odustani" (red text) and "Spremi" (save icon).
struct CatalogueFormDialog
{
    std::shared_ptr<NeuFormDialog> form;
    QPointer<NeuModalOverlay> overlay;
    QPointer<QWidget> saveButton;
    QPointer<QWidget> cancelButton;
    bool isOpen() const;
    // Closes it (after a save).
    void close();
    // The user closes it without saving: typed changes are asked about first.
    void dismiss();
};

// Opens the dialog over `context`'s window. "Spremi" runs `onSave` (one at a
// time: a press while it runs does nothing); `onSave` closes the dialog
// itself when it succeeds, and otherwise leaves it open with its input.
// `body`'s fields are filled before: what they hold then counts as saved,
// and "Odustani" or the close button after a change asks before closing.
std::shared_ptr<CatalogueFormDialog> openCatalogueFormDialog(const QWidget *context, const QString &title,
                                                             const QString &icon, QWidget *body, double maxWidth,
                                                             std::function<QCoro::Task<void>()> onSave);
// Completes when the dialog has closed, by any path.
QCoro::Task<void> catalogueDialogClosed(std::shared_ptr<CatalogueFormDialog> dialog);

// The page of a catalogue screen, laid out over all of `screen`: its app bar
// (`appBar`), the toolbar card and, filling the rest, `content` (the list's
// switcher).
void layoutCataloguePage(QWidget *screen, TesmorNeuAppBar *appBar, QWidget *toolbarCard, QWidget *content);

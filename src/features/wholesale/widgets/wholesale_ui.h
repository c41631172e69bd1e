#pragma once
// Small building blocks the wholesale analysis's panels and dialogs share.
#include "app/widgets/ds_color.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class DsText;
class NeuDialog;
class NeuModalOverlay;
class NeuSoftButton;
class QWidget;

namespace wholesale_ui {

// A line of text in the design system's type.
DsText *text(const QString &t, double size, int weight, ColorFn color, int maxLines = 1);
ColorFn muted();
ColorFn standard();
ColorFn secondary();
ColorFn errorColour();

// The flat text button of dialogs ("Zatvori", "Odustani").
NeuSoftButton *flatButton(const QString &label, std::function<void()> onPressed);

// Shows `dialog` modally over the window of `context`, up to `maxWidth`
// wide, over a black backdrop at alpha 140; a press beside it or Escape
// closes it. `close` is set to a function that closes it (no answer).
QCoro::Task<void> showWideDialog(const QWidget *context, NeuDialog *dialog, double maxWidth,
                                 std::shared_ptr<std::function<void()>> close);

} // namespace wholesale_ui

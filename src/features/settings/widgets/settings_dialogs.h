#pragma once
// The settings pages' dialogs, each a card of the design system's modal
// layer: a choice among buttons, the time dialog and the typed wipe
// confirmation.
#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

class QWidget;

namespace settings_dialogs {

struct Button
{
    QString label;
    std::optional<QColor> colour;
    bool primary = false;
};

// The index of the pressed button; -1 when closed otherwise.
QCoro::Task<int> askChoice(const QWidget *context, QString title, QString message, QWidget *body,
                           QList<Button> buttons, double maxWidth = 460);
// A clock time; nothing when cancelled.
QCoro::Task<std::optional<QTime>> pickTime(const QWidget *context, QTime start);
// True only after "OBRISI" was typed and "Obrisi sve" pressed.
QCoro::Task<bool> confirmTypedWipe(const QWidget *context);

} // namespace settings_dialogs

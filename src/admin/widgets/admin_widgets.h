#pragma once
// Small pieces the four administration screens share: the loading panel,
// centred notes, the snack bar the view models ask for, a form dialog and a
// table view in the screens' look.
#include "admin/vm/admin_ui.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class NeuField;
class QObject;
class QScrollArea;
class QStackedLayout;
class QStandardItemModel;
class QTableView;
class SafeChangeNotifier;

namespace admin_ui {

// A small inset panel with a spinner and "Učitavam…" (or `text`), centred.
QWidget *loadingPanel(const QString &text = QStringLiteral("Učitavam…"));
// A centred muted line.
QWidget *centredNote(const QString &text);
// A plain table: no editing, whole rows selected, rows as tall as their text.
QTableView *plainTable(QStandardItemModel *model, QWidget *parent = nullptr);
// Title and icon of a card's head, in the screens' type.
QWidget *sectionHead(const QString &icon, const QString &title, const QString &subtitle = QString());

// The frame of a screen with a header panel: page 0 a centred progress
// indicator (until the screen knows who is signed in), page 1 the header
// panel around `header` above `body`, in the screen shell that fills `screen`.
QStackedLayout *headedPages(QWidget *screen, QWidget *header, QWidget *body);
// A scroll area without a frame or a sideways bar, over `body`.
QScrollArea *plainScroll(QWidget *body);
// Puts `w` into `slot` (a widget with a layout) in place of what it held, shown.
void replaceIn(QWidget *slot, QWidget *w);
// The header's search field with its clear button (shown by the screen while
// there is text): every edit and the clear go to `onText`.
NeuField *searchField(const QString &label, std::function<void(const QString &)> onText, QWidget **clear);
// Calls `rebuild` from the event loop after `vm` changed, once for a burst of
// changes: a button whose press changed the state is never deleted inside
// its own handler.
void rebuildLater(QWidget *screen, SafeChangeNotifier *vm, std::function<void()> rebuild);

// A modal form (NeuFormDialog): `body` under a title with its icon,
// "Odustani" and the confirm button, which runs `action`; the form stays open
// with its input until the action succeeds. True once it has.
QCoro::Task<bool> showFormDialog(QWidget *context, QString title, QString icon, QWidget *body, QString confirmLabel,
                                 QString confirmIcon, std::function<QCoro::Task<std::optional<QString>>()> action);

// The view models' snack bars on a screen (info, or error).
class SnackUi : public AdminUi
{
public:
    explicit SnackUi(QWidget *screen) : m_screen(screen) {}
    void showSnack(const QString &message, bool error) override;
    QCoro::Task<bool> askRestoreDeletedUser(QString username) override;

private:
    QPointer<QWidget> m_screen;
};

} // namespace admin_ui

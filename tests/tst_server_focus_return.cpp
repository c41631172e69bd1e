// Where the keyboard goes when something the user opened closes, against the
// stand-in server's demo data in the application's own window: a page, a
// dialog, a busy layer or a chooser gives the focus back to the control that
// opened it (its twin when a reload rebuilt it), a field done with Enter
// keeps it, a tab switch or a message never hands it to sign-out, and the
// ring shows where it is, seen against the dark theme's surfaces. Each case
// is reached with the keys a user presses.
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_primary_button.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "naljepnice/screens/label_preview_screen.h"
#include "naljepnice/vm/label_import_dialog_state.h"
#include "naljepnice/widgets/label_import_dialog.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/root/tesmor_app.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/analysis/sales_import_card.h"
#include "app/widgets/tesmor_primary_button.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_upload_overlay.h"
#include "app/widgets/page_stack.h"
#include "features/settings/widgets/settings_tiles.h"
#include "glavni.h"
#include "global_window_handler.h"
#include "ponude/screens/kupci_screen.h"
#include "ponude/vm/kupci_vm.h"
#include "ponude/screens/pregled_ponuda_screen.h"
#include "ponude/screens/pregled_stavki_screen.h"
#include "ponude/widgets/neu_ponuda_card.h"
#include "ponude/widgets/pregled_stavki_row.h"
#include "servisni_obrazac/screens/pregled_servis_dokumenata_screen.h"
#include "features/zaliha_i_narudzbe/screens/stock_orders_admin_screen.h"
#include "features/zaliha_i_narudzbe/utils/order_admin_logic.h"
#include "features/zaliha_i_narudzbe/vm/stock_orders_admin_vm.h"
#include "servisni_obrazac/widgets/neu_servis_doc_card.h"
#include "core/preferences.h"
#include "features/sales/screens/sales_analysis_screen.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "utils/coro_utils.h"
#include "support/held_request.h"
#include "support/widgets/chooser_answer.h"
#include "support/widgets/screen_walk.h"
#include "support/widgets/demo_shell.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>

namespace {

// Where the server holds a request a case names (--test-pauses).
const QTemporaryDir &pauses()
{
    static const QTemporaryDir dir;
    return dir;
}

QWidget *signOut(QWidget *window) { return window->findChild<QWidget *>(QStringLiteral("logoutButton")); }

using Shell = DemoShell;

// A settings tile by its title, shown and scrolled into view as a user
// scrolls to it.
SettingsNavTile *tile(QWidget *root, const QString &title)
{
    SettingsNavTile *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (SettingsNavTile *t : root->findChildren<SettingsNavTile *>())
            if (t->title() == title && t->isVisible() && t->focusPolicy() != Qt::NoFocus)
                found = t;
        return found != nullptr;
    }, 15000);
    return found;
}

struct Case
{
    QString key; // the rail entry the window opens on
    // Does what the user does up to the moment the thing closes; answers the
    // control that must hold the focus afterwards (nullptr: failed).
    std::function<QWidget *(Shell &)> run;
    // The thing is opened with press(): the case runs once by keyboard and
    // once by mouse.
    bool pressed = true;
};

// How the case's user presses the control that opens the page or layer:
// Space on it, or a click. A click on a tile, card or icon button leaves the
// keyboard where it was; the user comes from the rail, where the search
// field keeps it (in a dialog, from where the dialog put it: a click beside
// the dialog would close it).
bool g_byMouse = false;

void press(Shell &s, QWidget *control)
{
    if (!g_byMouse) {
        control->setFocus(Qt::TabFocusReason);
        userKey(control, Qt::Key_Space);
        return;
    }
    QWidget *rail = s.window()->findChild<QWidget *>(QStringLiteral("navPanel"));
    NeuModalOverlay *layer = NeuModalOverlay::topmost(s.window());
    if (QLineEdit *search = rail ? rail->findChild<QLineEdit *>() : nullptr; search && !layer)
        userClickCentre(search, QRectF(search->rect()));
    for (QWidget *p = control->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p)) {
            area->ensureWidgetVisible(control);
            break;
        }
    (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
    userClickCentre(control, QRectF(control->rect()));
}

// The customers' add button once it can take the focus (nullptr: never).
QWidget *addCustomerButton(KupciScreen *screen)
{
    QWidget *add = screen ? screen->addButton() : nullptr;
    if (!add || !QTest::qWaitFor([add] { return add->isVisible() && add->focusPolicy() != Qt::NoFocus; }, 15000))
        return nullptr;
    return add;
}

// A page opened from a tile with Space and left with Escape.
QWidget *tilePageAndBack(Shell &s, const QString &title)
{
    SettingsNavTile *t = tile(s.main, title);
    if (!t)
        return nullptr;
    press(s, t);
    PageStack *stack = s.main->shownStack();
    if (!QTest::qWaitFor([stack] { return stack && stack->depth() == 2; }, 15000))
        return nullptr;
    (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
    userKey(s.window(), Qt::Key_Escape);
    if (!QTest::qWaitFor([stack] { return stack->depth() == 1; }, 15000))
        return nullptr;
    // The hub reloads what the page changed: the focus stays through it.
    (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
    QTest::qWait(0);
    return tile(s.main, title);
}

// The first offer's details opened from its card with Space and unlocked
// with Space on the lock (an administrator unlocks at once).
PregledStavkiScreen *unlockedDetails(Shell &s)
{
    auto *list = qobject_cast<PregledPonudaScreen *>(s.main->shownScreen());
    if (!list || !QTest::qWaitFor([list] { return !list->cards().isEmpty(); }, 15000))
        return nullptr;
    (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
    press(s, list->cards().first()->face());
    PregledStavkiScreen *details = nullptr;
    if (!QTest::qWaitFor([&] { return (details = s.main->findChild<PregledStavkiScreen *>()) && details->isVisible() &&
                                      !details->rows().isEmpty(); }, 15000))
        return nullptr;
    (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
    details->lockButton()->setFocus(Qt::TabFocusReason);
    userKey(details->lockButton(), Qt::Key_Space);
    return QTest::qWaitFor([details] { return details->unlocked(); }, 15000) ? details : nullptr;
}

// The sales analysis of the window once its import history shows its tiles.
SalesAnalysisScreen *salesWithImports(Shell &s)
{
    auto *screen = qobject_cast<SalesAnalysisScreen *>(s.main->shownScreen());
    if (!screen || !QTest::qWaitFor([screen] {
            const QList<QWidget *> dels = screen->importCard()->deleteButtons();
            return !dels.isEmpty() && dels.first()->isVisible() && !screen->viewModel()->importsLoading();
        }, 15000))
        return nullptr;
    (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
    return screen;
}

std::map<QString, Case> cases()
{
    std::map<QString, Case> t;
    t[QStringLiteral("schedule editor, back to its tile")] = {
        QStringLiteral("settings"),
        [](Shell &s) { return tilePageAndBack(s, QStringLiteral("Postavke automatskog izvještavanja")); }};
    t[QStringLiteral("offer PDF folder page, back to its tile")] = {
        QStringLiteral("settings"), [](Shell &s) { return tilePageAndBack(s, QStringLiteral("Spremanje PDF ponuda")); }};
    t[QStringLiteral("customer added, back on the add button")] = {
        QStringLiteral("ponude_customers"), [](Shell &s) -> QWidget * {
            auto *screen = qobject_cast<KupciScreen *>(s.main->shownScreen());
            QWidget *add = addCustomerButton(screen);
            if (!add)
                return nullptr;
            press(s, add);
            if (!QTest::qWaitFor([&] { return screen->openDialog() && screen->openDialog()->isOpen(); }, 15000))
                return nullptr;
            userTypeFocused(s.window(), QStringLiteral("Kupac s tipkovnice"));
            // The list's reload with the new customer is slow.
            HeldPoint reload(pauses(), HeldRequest<int>::routePoint("GET", "/kupci_list.php"));
            if (!reload.held())
                return nullptr;
            userKey(s.window(), Qt::Key_Return);
            if (!QTest::qWaitFor([&] { return !screen->openDialog()->isOpen() && reload.reached(); }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            reload.release();
            // The list reloads with the new customer.
            (void)QTest::qWaitFor([&] { return !screen->vm()->loading() && viewSettled(s.window()); }, 15000);
            return screen->addButton();
        }};
    t[QStringLiteral("service form, Enter in a field keeps the keyboard there")] = {
        QStringLiteral("servisni_obrazac"), [](Shell &s) -> QWidget * {
            auto *field = s.main->findChild<NeuField *>(QStringLiteral("prodajnoMjesto"));
            if (!field)
                return nullptr;
            userType(field->editor(), QStringLiteral("Trgovina Centar"));
            userKey(s.window(), Qt::Key_Return);
            QTest::qWait(0);
            return field->lineEdit();
        }, false};
    t[QStringLiteral("stock export, back on its button after the busy layer")] = {
        QStringLiteral("stock"), [](Shell &s) -> QWidget * {
            QWidget *action = nullptr;
            (void)QTest::qWaitFor([&] {
                for (QWidget *w : s.main->findChildren<QWidget *>())
                    if (w->toolTip() == QStringLiteral("Export u XLSX") && w->isVisible() &&
                        w->focusPolicy() != Qt::NoFocus)
                        action = w;
                return action != nullptr;
            }, 15000);
            if (!action)
                return nullptr;
            press(s, action);
            // The export runs under its busy layer, then says where it wrote.
            const auto layerShown = [&s] {
                for (NeuUploadOverlay *o : s.main->findChildren<NeuUploadOverlay *>())
                    if (o->overlayVisible())
                        return true;
                return false;
            };
            if (!QTest::qWaitFor(layerShown, 15000))
                return nullptr;
            if (!QTest::qWaitFor([&] { return !layerShown() && viewSettled(s.window()); }, 60000))
                return nullptr;
            return action;
        }};
    t[QStringLiteral("offer details saved, back on the offer's card")] = {
        QStringLiteral("ponude_list"), [](Shell &s) -> QWidget * {
            auto *list = qobject_cast<PregledPonudaScreen *>(s.main->shownScreen());
            if (!list || !QTest::qWaitFor([list] { return !list->cards().isEmpty(); }, 15000))
                return nullptr;
            const QString offer = list->cards().first()->offer().brojPonude;
            const QPointer<NeuPonudaCard> before = list->cards().first();
            PregledStavkiScreen *details = unlockedDetails(s);
            if (!details)
                return nullptr;
            userType(details->rows().first()->cell(PregledStavkiRow::kolicina), QStringLiteral("4"));
            QWidget *save = details->saveButton();
            if (!QTest::qWaitFor([save] { return save->isVisible() && save->focusPolicy() != Qt::NoFocus; }, 15000))
                return nullptr;
            save->setFocus(Qt::TabFocusReason);
            // The list's reload after the save is slow: the details close
            // while the list still waits for the server's answer.
            HeldPoint reload(pauses(), HeldRequest<int>::routePoint("GET", "/ponude_list.php"));
            if (!reload.held())
                return nullptr;
            userKey(save, Qt::Key_Space);
            if (!QTest::qWaitFor([&] { return s.main->shownStack()->depth() == 1 && reload.reached(); }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            reload.release();
            // The card is built anew (the old one, gone, is not the one to
            // look for).
            (void)QTest::qWaitFor([&] { return !before && !list->cards().isEmpty() && viewSettled(s.window()); }, 15000);
            for (NeuPonudaCard *card : list->cards())
                if (card->offer().brojPonude == offer)
                    return card->face();
            return nullptr;
        }};
    t[QStringLiteral("service document closed, back on its card")] = {
        QStringLiteral("pregled_servisa"), [](Shell &s) -> QWidget * {
            auto *list = qobject_cast<PregledServisDokumenataScreen *>(s.main->shownScreen());
            if (!list || !QTest::qWaitFor([list] { return !list->cards().isEmpty(); }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            const QPointer<NeuServisDocCard> card = list->cards().first();
            press(s, card);
            if (!QTest::qWaitFor([&s] { return s.main->shownStack()->depth() == 2; }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            // The list reloads once the document has closed, slowly.
            HeldPoint reload(pauses(), HeldRequest<int>::routePoint("GET", "/servis_forms/list.php"));
            if (!reload.held())
                return nullptr;
            userKey(s.window(), Qt::Key_Escape);
            if (!QTest::qWaitFor([&] { return s.main->shownStack()->depth() == 1 && reload.reached(); }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            reload.release();
            (void)QTest::qWaitFor([&] { return !list->vm()->loading() && viewSettled(s.window()); }, 15000);
            return list->cards().isEmpty() ? nullptr : list->cards().first();
        }};
    t[QStringLiteral("service document opened from its menu, back on the menu's button")] = {
        QStringLiteral("pregled_servisa"), [](Shell &s) -> QWidget * {
            auto *list = qobject_cast<PregledServisDokumenataScreen *>(s.main->shownScreen());
            if (!list || !QTest::qWaitFor([list] { return !list->cards().isEmpty(); }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            const QPointer<QWidget> menuButton = list->cards().first()->menuButton();
            press(s, menuButton);
            NeuPopupMenu *menu = nullptr;
            if (!QTest::qWaitFor([&] { return (menu = NeuPopupMenu::current()) && menu->isVisible(); }, 15000))
                return nullptr;
            // "Detalji", chosen as the menu was opened: clicked, or Enter.
            if (g_byMouse)
                userClickCentre(menu, QRectF(menu->itemRect(QStringLiteral("details"))));
            else
                userKey(menu, Qt::Key_Return);
            if (!QTest::qWaitFor([&s] { return s.main->shownStack()->depth() == 2; }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            userKey(s.window(), Qt::Key_Escape);
            if (!QTest::qWaitFor([&s] { return s.main->shownStack()->depth() == 1; }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&] { return !list->vm()->loading() && viewSettled(s.window()); }, 15000);
            return list->cards().isEmpty() ? nullptr : list->cards().first()->menuButton();
        }};
    t[QStringLiteral("order status changed, kept beside the status pressed")] = {
        QStringLiteral("admin_orders"), [](Shell &s) -> QWidget * {
            auto *screen = qobject_cast<StockOrdersAdminScreen *>(s.main->shownScreen());
            if (!screen)
                return nullptr;
            const auto chip = [screen](const QString &key) {
                return screen->detailPanel()->findChild<QWidget *>(QStringLiteral("Status_") + key);
            };
            QWidget *entry = nullptr;
            if (!QTest::qWaitFor([&] {
                    entry = screen->listPanel()->findChild<QWidget *>(QStringLiteral("OrderEntry"));
                    return entry && entry->isVisible() && entry->focusPolicy() != Qt::NoFocus;
                }, 15000))
                return nullptr;
            entry->setFocus(Qt::TabFocusReason);
            userKey(entry, Qt::Key_Space);
            if (!QTest::qWaitFor([&] {
                    QWidget *first = chip(QStringLiteral("draft"));
                    return screen->vm().detail() && first && first->isVisible();
                }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            // A status that is not the order's, pressed: it becomes the
            // order's own, shown pressed in and no stop any more, and the
            // order's details reload.
            const QString current = order_admin::normalizeStatus(screen->vm().detail()->order.status);
            const QList<order_admin::StatusInfo> &all = order_admin::knownStatuses();
            qsizetype k = 1;
            while (k + 1 < all.size() && (all[k].key == current || all[k + 1].key == current))
                ++k;
            const QString pressedKey = all[k].key;
            const QString nextKey = all[k + 1].key;
            QWidget *pressed = chip(pressedKey);
            pressed->setFocus(Qt::TabFocusReason);
            userKey(pressed, Qt::Key_Space);
            if (!QTest::qWaitFor([&] {
                    QWidget *c = chip(pressedKey);
                    return screen->vm().detail() && !screen->vm().detailLoading() &&
                           order_admin::normalizeStatus(screen->vm().detail()->order.status) == pressedKey && c &&
                           c->isVisible() && c->focusPolicy() == Qt::NoFocus;
                }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&] { return !screen->vm().listLoading() && viewSettled(s.window()); }, 15000);
            return chip(nextKey);
        }, false};
    t[QStringLiteral("window close question cancelled, back where the user was")] = {
        QStringLiteral("ponude_customers"), [](Shell &s) -> QWidget * {
            auto *screen = qobject_cast<KupciScreen *>(s.main->shownScreen());
            QWidget *add = addCustomerButton(screen);
            if (!add)
                return nullptr;
            add->setFocus(Qt::TabFocusReason);
            // The window's close button asks to sign out, as the
            // application's own window does; "Odustani" (Escape) keeps it.
            GlobalWindowHandler::setNavigator(s.window());
            const auto forget = qScopeGuard([] { GlobalWindowHandler::setNavigator(nullptr); });
            QtWindowBackend backend(s.window());
            backend.setPreventClose(true);
            WindowPersist persist(backend, *s.demo.env.prefs);
            AppWindowHandler handler(persist, backend, *s.demo.env.prefs, [&s] { return &s.demo.services->authService(); });
            backend.setHandler(&handler);
            bool cancelled = false;
            QObject::connect(&handler, &AppWindowHandler::closeCancelled, [&cancelled] { cancelled = true; });
            if (s.window()->close())
                return nullptr;
            NeuModalOverlay *layer = nullptr;
            if (!QTest::qWaitFor([&] { return (layer = NeuModalOverlay::topmost(s.window())) && viewSettled(s.window()); },
                                 15000))
                return nullptr;
            userKey(s.window(), Qt::Key_Escape);
            if (!QTest::qWaitFor([&] { return cancelled; }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            return add;
        }, false};
    t[QStringLiteral("offer item saved, back on its edit button")] = {
        QStringLiteral("ponude_list"), [](Shell &s) -> QWidget * {
            PregledStavkiScreen *details = unlockedDetails(s);
            if (!details)
                return nullptr;
            const auto editButton = [details]() -> QWidget * {
                for (QWidget *w : details->findChildren<QWidget *>())
                    if (w->toolTip() == QStringLiteral("Uredi stavku") && w->isVisible() &&
                        w->focusPolicy() != Qt::NoFocus)
                        return w;
                return nullptr;
            };
            QWidget *edit = nullptr;
            if (!QTest::qWaitFor([&] { return (edit = editButton()) != nullptr; }, 15000))
                return nullptr;
            press(s, edit);
            NeuModalOverlay *layer = nullptr;
            if (!QTest::qWaitFor([&] { return (layer = NeuModalOverlay::topmost(s.window())) && viewSettled(s.window()); },
                                 15000))
                return nullptr;
            // "Spremi stavku" with what the item holds.
            QPointer<NeuModalOverlay> shown(layer);
            if (QWidget *saveItem = layer->defaultControl()) {
                saveItem->setFocus(Qt::TabFocusReason);
                userKey(saveItem, Qt::Key_Space);
            }
            if (!QTest::qWaitFor([&] { return !shown || shown->isFinished(); }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            return editButton();
        }};
    t[QStringLiteral("sales import history rebuilt, kept on the delete button")] = {
        QStringLiteral("analysis"), [](Shell &s) -> QWidget * {
            SalesAnalysisScreen *screen = salesWithImports(s);
            if (!screen)
                return nullptr;
            const QPointer<QWidget> del = screen->importCard()->deleteButtons().first();
            del->setFocus(Qt::TabFocusReason);
            // The history reloads as a change on the server makes it: its
            // tiles are built anew under the user's place.
            tesmor::fireAndForget(screen->viewModel()->refreshImports(), "test: imports");
            if (!QTest::qWaitFor([&] { return !del; }, 15000))
                return nullptr;
            if (!salesWithImports(s))
                return nullptr;
            return screen->importCard()->deleteButtons().first();
        }, false};
    t[QStringLiteral("sales file chooser cancelled, back on its button")] = {
        QStringLiteral("analysis"), [](Shell &s) -> QWidget * {
            SalesAnalysisScreen *screen = salesWithImports(s);
            if (!screen)
                return nullptr;
            QWidget *pick = screen->importCard()->pickButton();
            bool shown = false;
            answerNextChooser([&shown](QFileDialog *) { shown = true; }, QString());
            press(s, pick);
            if (!QTest::qWaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            return screen->importCard()->pickButton();
        }};
    t[QStringLiteral("label file chosen, back on the import button")] = {
        QStringLiteral("labels"), [](Shell &s) -> QWidget * {
            auto *screen = qobject_cast<LabelPreviewScreen *>(s.main->shownScreen());
            if (!screen)
                return nullptr;
            static const QTemporaryDir folder;
            const QString csv = folder.filePath(QStringLiteral("naljepnice.csv"));
            QFile file(csv);
            if (!file.open(QIODevice::WriteOnly))
                return nullptr;
            file.write("SIFRA;NAZIV;JMJ;CIJENA\n1001;Kabel PP-Y 3x1,5;m;1,20\n1002;Utičnica bijela;kom;4,50\n"
                       "1003;Sklopka izmjenična;kom;5,90\n");
            file.close();
            // "Mod rada": "Uvezeni fajl", then "Otvori dijalog uvoza", by the keys.
            const auto shown = [&s](const QString &name) -> QWidget * {
                for (QWidget *w : s.main->findChildren<QWidget *>(name))
                    if (w->isVisible() && w->focusPolicy() != Qt::NoFocus)
                        return w;
                return nullptr;
            };
            QWidget *mode = nullptr;
            if (!QTest::qWaitFor([&] { return (mode = shown(QStringLiteral("importMode"))) != nullptr; }, 15000))
                return nullptr;
            mode->setFocus(Qt::TabFocusReason);
            userKey(mode, Qt::Key_Space);
            QWidget *open = nullptr;
            (void)QTest::qWaitFor([&] {
                for (NeuSoftButton *w : screen->findChildren<NeuSoftButton *>())
                    if (w->isVisible() && w->focusPolicy() != Qt::NoFocus &&
                        w->params().label == QStringLiteral("Otvori dijalog uvoza"))
                        open = w;
                return open != nullptr && viewSettled(s.window());
            }, 15000);
            if (!open)
                return nullptr;
            open->setFocus(Qt::TabFocusReason);
            userKey(open, Qt::Key_Space);
            QPointer<LabelImportDialog> dialog;
            if (!QTest::qWaitFor([&] { return (dialog = currentLabelImportDialog()) && dialog->isVisible() &&
                                              viewSettled(s.window()); }, 15000))
                return nullptr;
            const QPointer<DsNeuButton> importFile = dialog->importButton();
            bool chooserShown = false;
            answerNextChooser([&chooserShown](QFileDialog *) { chooserShown = true; }, csv);
            press(s, importFile);
            // The rows are read, and the button, inert while they were, can
            // be pressed again.
            if (!QTest::qWaitFor([&] { return chooserShown && !QApplication::activeModalWidget() && dialog &&
                                              dialog->model()->rowCount() == 3 && importFile &&
                                              !importFile->isLoading(); }, 15000))
                return nullptr;
            (void)QTest::qWaitFor([&s] { return viewSettled(s.window()); }, 15000);
            return importFile;
        }};
    return t;
}

} // namespace

class TstServerFocusReturn : public QObject
{
    Q_OBJECT
    DemoApp m_demo;

private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        QVERIFY(pauses().isValid());
        QVERIFY(m_demo.start(QStringLiteral("admin"), {QStringLiteral("--test-pauses"), pauses().path()}));
        // The ring's colour must stand out against the dark theme's surfaces,
        // where a faint one was missed.
        await(m_demo.theme->setMode(ThemeModeSetting::dark));
    }

    void focusGoesBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("byMouse");
        for (const auto &[name, c] : cases()) {
            QTest::newRow(qPrintable(name)) << name << false;
            if (c.pressed)
                QTest::newRow(qPrintable(name + QStringLiteral(", by mouse"))) << name << true;
        }
    }
    void focusGoesBack()
    {
        QFETCH(QString, name);
        QFETCH(bool, byMouse);
        g_byMouse = byMouse;
        const Case c = cases().at(name);
        Shell s(m_demo, c.key);
        QVERIFY(s.ready());
        QPointer<QWidget> expected = c.run(s);
        QVERIFY2(expected, "the case ran");
        const auto named = [](const QWidget *w) {
            return w ? QStringLiteral("%1 \"%2\" %3")
                           .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->toolTip())
                     : QStringLiteral("nothing");
        };
        QTRY_VERIFY2(QApplication::focusWidget() == expected.data(),
                     qPrintable(named(QApplication::focusWidget()) + QStringLiteral(" has the focus, not ") +
                                named(expected)));
        QVERIFY(QApplication::focusWidget() != signOut(s.window()));
        // The ring shows it (round the field's frame for a text field).
        QTRY_VERIFY(focusRingTarget() &&
                    (focusRingTarget() == expected.data() || focusRingTarget()->isAncestorOf(expected.data())));
        // And it is seen: the control looks different without the focus
        // (parked on the rail's search field).
        QWidget *rail = s.window()->findChild<QWidget *>(QStringLiteral("navPanel"));
        QWidget *parking = rail ? rail->findChild<QLineEdit *>() : nullptr;
        QVERIFY(parking);
        QVERIFY2(screen_walk::showsFocus(s.window(), expected, parking), "the ring is seen");
    }
};

QTEST_MAIN(TstServerFocusReturn)
#include "tst_server_focus_return.moc"

// Every sending, deleting and saving action of every screen runs once however
// it is pressed: a double click, and one more click while its request is on
// the way, send one request. The application runs as a person uses it, signed
// in as the administrator, against the stand-in server with its demo data;
// a server of the test stands in front of it, lets every request through,
// holds the one the row counts until the presses are done, and counts them.
#include "app/di.h"
#include "app/root/tesmor_app.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/press_tracker.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_primary_button.h"
#include "features/zaliha_i_narudzbe/widgets/stock_table_card.h"
#include "core/company/company_profile_store.h"
#include "core/preferences.h"
#include "db/auth_service.h"
#include "features/settings/widgets/settings_tiles.h"
#include "glavni.h"
#include "ponude/widgets/catalogue_card_list.h"
#include "ponude/screens/nova_ponuda_screen.h"
#include "ponude/screens/ponuda_settings_screen.h"
#include "ponude/vm/nova_ponuda_state.h"
#include "povrat_robe/screens/povrat_robe_screen.h"
#include "povrat_robe/vm/povrat_robe_state.h"
#include "app/widgets/neu_number_field.h"
#include "app/widgets/type_ahead_field.h"
#include "screen_table.h"
#include "support/demo_server.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"
#include "support_dialog.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QScrollArea>
#include <QTest>
#include <functional>
#include <mutex>

namespace {

// The test's server in front of the stand-in: every request goes through to
// it; requests to the held path wait until they are let go.
class Proxy
{
public:
    DemoServer demo;
    TestServer front;
    Latch gate = front.latch();

    Proxy()
    {
        auto forward = [this](const httplib::Request &req, httplib::Response &res) { pass(req, res); };
        front.http().Get("/.*", forward);
        front.http().Post("/.*", forward);
        front.http().Delete("/.*", forward);
        front.http().Put("/.*", forward);
    }

    void hold(const std::string &path)
    {
        std::lock_guard lock(m_mutex);
        m_held = path;
        gate.close();
    }
    void letGo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held.clear();
        }
        gate.open();
    }
    size_t count(const std::string &method, const std::string &path) const
    {
        size_t n = 0;
        for (const RecordedRequest &r : front.requests())
            n += r.method == method && r.path == path;
        return n;
    }

private:
    void pass(const httplib::Request &req, httplib::Response &res)
    {
        // The change feed's stream would hold a connection for ever: the
        // screens do without it here.
        if (req.path == "/public/realtime_changes.php") {
            res.status = 503;
            return;
        }
        bool hold = false;
        {
            std::lock_guard lock(m_mutex);
            hold = !m_held.empty() && req.path == m_held;
        }
        if (hold)
            gate.wait();
        httplib::Client client("127.0.0.1", demo.port());
        client.set_read_timeout(60, 0);
        httplib::Headers headers;
        for (const char *name : {"Authorization", "Cookie", "Accept"})
            if (req.has_header(name))
                headers.emplace(name, req.get_header_value(name));
        const std::string type = req.get_header_value("Content-Type");
        auto send = [&]() -> httplib::Result {
            if (req.method == "GET")
                return client.Get(req.target, headers);
            if (req.is_multipart_form_data()) {
                httplib::MultipartFormDataItems items;
                for (const auto &[name, file] : req.files)
                    items.push_back({name, file.content, file.filename, file.content_type});
                return client.Post(req.target, headers, items);
            }
            if (req.method == "DELETE")
                return client.Delete(req.target, headers, req.body, type);
            if (req.method == "PUT")
                return client.Put(req.target, headers, req.body, type);
            return client.Post(req.target, headers, req.body, type);
        };
        const httplib::Result answer = send();
        if (!answer) {
            res.status = 502;
            return;
        }
        res.status = answer->status;
        for (const auto &[name, value] : answer->headers)
            if (name == "Set-Cookie" || name == "Content-Disposition")
                res.headers.emplace(name, value);
        res.set_content(answer->body, answer->get_header_value("Content-Type"));
    }

    mutable std::mutex m_mutex;
    std::string m_held;
};

// The face a person aims at.
QRect faceOf(QWidget *w)
{
    if (auto *b = qobject_cast<NeuPrimaryButton *>(w))
        return b->faceRect().toAlignedRect();
    if (auto *b = qobject_cast<NeuIconBox *>(w))
        return b->tileRect().toAlignedRect();
    if (auto *s = qobject_cast<NeuTapSurface *>(w))
        return s->faceRect().toAlignedRect();
    return w->rect();
}

// What a control says of itself: its caption, else its tooltip.
QString textOf(QWidget *w)
{
    if (auto *b = qobject_cast<NeuPrimaryButton *>(w))
        return b->params().label;
    if (auto *b = qobject_cast<NeuSoftButton *>(w))
        return b->params().label.isEmpty() ? b->params().tooltip : b->params().label;
    if (auto *b = qobject_cast<DsNeuButton *>(w))
        return b->label().isEmpty() ? b->toolTip() : b->label();
    if (auto *b = qobject_cast<TesmorPrimaryButton *>(w))
        return b->params().label;
    if (auto *b = qobject_cast<NeuIconBox *>(w))
        return b->params().tooltip;
    if (auto *t = qobject_cast<SettingsNavTile *>(w))
        return t->title();
    return w->toolTip().isEmpty() ? w->accessibleName() : w->toolTip();
}

bool isPressable(QWidget *w) { return qobject_cast<TesmorPressable *>(w) || qobject_cast<NeuTapSurface *>(w); }

// Whether the control takes a press now (a loading screen shows some inactive).
bool takesPresses(QWidget *w)
{
    if (auto *p = qobject_cast<TesmorPressable *>(w))
        return p->isActive();
    if (auto *s = qobject_cast<NeuTapSurface *>(w))
        return s->active();
    return w->isEnabled();
}

// Notes whether a release reached the control it watches: when a render
// replaced the control between the press and the release, the release went
// to the new one, which saw no press, and the click did nothing.
class ReleaseSeen : public QObject
{
public:
    explicit ReleaseSeen(QWidget *w) : m_watched(w) { w->installEventFilter(this); }
    ~ReleaseSeen() override
    {
        if (m_watched)
            m_watched->removeEventFilter(this);
    }
    bool reached() const { return m_reached; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_watched && e->type() == QEvent::MouseButtonRelease)
            m_reached = true;
        return false;
    }

private:
    QPointer<QWidget> m_watched;
    bool m_reached = false;
};

// Drives one row: finds controls where a person sees them and presses them.
class Driver
{
public:
    Driver(QWidget *window, std::function<QWidget *()> screen, Proxy &proxy, ApiClient &client)
        : m_window(window), m_screen(std::move(screen)), m_proxy(proxy), m_client(client)
    {
    }

    // Where controls are looked for: the topmost open dialog, else the shown
    // screen (not the rail beside it).
    QWidget *area() const
    {
        NeuModalOverlay *top = nullptr;
        for (NeuModalOverlay *o : m_window->findChildren<NeuModalOverlay *>())
            if (o->isVisible() && !o->isFinished())
                top = o;
        if (top)
            return top;
        QWidget *screen = m_screen();
        return screen ? screen : m_window;
    }
    int openDialogs() const
    {
        int n = 0;
        for (NeuModalOverlay *o : m_window->findChildren<NeuModalOverlay *>())
            n += o->isVisible() && !o->isFinished();
        return n;
    }

    // The `index`-th visible pressable saying `text`, once it shows (none
    // when it does not).
    QWidget *find(const QString &text, int index = 0)
    {
        QWidget *found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // A screen that rebuilds a control leaves the old one until
                // the event loop deletes it: only one that stays over a turn
                // of the event loop counts.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QWidget *first = lookUp(text, index);
                if (!first)
                    return false;
                QPointer<QWidget> kept(first);
                QApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                found = lookUp(text, index);
                return kept && found == kept;
            },
            10000);
        if (!found)
            qWarning().noquote() << "no control says" << text;
        return found;
    }
    QWidget *lookUp(const QString &text, int index) const
    {
        int seen = 0;
        for (QWidget *w : area()->findChildren<QWidget *>())
            if (isPressable(w) && w->isVisible() && textOf(w) == text && seen++ == index)
                return w;
        return nullptr;
    }
    template <typename T> T *named(const QString &objectName)
    {
        T *found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = area()->findChild<T *>(objectName)) && found->isVisible(); }, 10000);
        return found;
    }
    // The `index`-th visible pressable saying `text` anywhere in the window
    // (the rail beside the screen too).
    QWidget *findInWindow(const QString &text, int index = 0)
    {
        QWidget *found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                int seen = 0;
                for (QWidget *w : m_window->findChildren<QWidget *>())
                    if (isPressable(w) && w->isVisible() && textOf(w) == text && seen++ == index)
                        found = w;
                return found != nullptr;
            },
            10000);
        return found;
    }
    // The visible fields of the top dialog or the window, in their order.
    QList<QLineEdit *> fields() const
    {
        QList<QLineEdit *> out;
        for (QLineEdit *e : area()->findChildren<QLineEdit *>())
            if (e->isVisible() && e->isEnabled() && !e->isReadOnly())
                out << e;
        return out;
    }
    // Typed as keys (Croatian letters too), over what the field held.
    void type(QWidget *field, const QString &text)
    {
        QVERIFY(field);
        reveal(field);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    }
    // The entry's own screen (under the pages pushed over it).
    template <typename T> T *screen() const
    {
        auto *stack = qobject_cast<PageStack *>(m_screen());
        return stack ? qobject_cast<T *>(stack->root()) : nullptr;
    }

    // Scrolls `w` into view, as a person does before pressing it.
    static void reveal(QWidget *w)
    {
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p))
                scroll->ensureWidgetVisible(w, 20, 20);
        QApplication::processEvents();
    }
    // Presses `w` once it takes presses, as a person waits for a button to
    // turn active. A screen that renders again when a late answer or a
    // worker's result lands may replace the control between the look and
    // the press, or between the press and the release (a busy machine makes
    // both likely): the click then did nothing, and the person presses the
    // new control in its place. So does this.
    void click(QWidget *w)
    {
        QPointer<QWidget> control(w);
        QVERIFY(control);
        const QString text = textOf(control);
        int index = 0;
        while (index < 100 && lookUp(text, index) && lookUp(text, index) != control)
            ++index;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (control)
                reveal(control);
            if (control)
                (void)QTest::qWaitFor([&] { return !control || takesPresses(control); }, 10000);
            if (!control) {
                control = text.isEmpty() ? nullptr : find(text, index);
                QVERIFY2(control, qPrintable(QStringLiteral("the control was replaced by none: ") + text));
                continue;
            }
            ReleaseSeen seen(control);
            m_lastPoint = pointOf(control);
            m_lastControl = control;
            // Its name, should a render make it anew meanwhile.
            m_lastName = control->objectName();
            m_lastNameUnique = !m_lastName.isEmpty() && m_window->findChildren<QWidget *>(m_lastName).size() == 1;
            userClickCentre(control, faceOf(control));
            if (seen.reached())
                return;
            QVERIFY2(!text.isEmpty(), "a control replaced under its press, and nothing to find it again by");
            control = nullptr;
        }
        QFAIL(qPrintable(QStringLiteral("replaced under every press: ") + text));
    }
    // One more click on whatever the control is now, as it is (inert or
    // not), for the press that must not count twice.
    void clickAgain(QWidget *w)
    {
        QPointer<QWidget> control(w);
        reveal(control);
        if (control)
            userClickCentre(control, faceOf(control));
    }
    // The second half of a double click on the point where `w` was pressed,
    // arriving after the first half's work has ended (as on a fast
    // network): Qt gives it to whatever lies there now as a double click.
    void secondHalfAt(QPoint inWindow)
    {
        QWidget *target = m_window->childAt(inWindow);
        if (!target)
            target = m_window;
        const QPointF local = target->mapFrom(m_window, inWindow);
        const QPointF global = m_window->mapToGlobal(inWindow);
        QMouseEvent press(QEvent::MouseButtonDblClick, local, QPointF(inWindow), global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QWidget *releaseTo = QWidget::mouseGrabber() ? QWidget::mouseGrabber() : target;
        QMouseEvent release(QEvent::MouseButtonRelease, releaseTo->mapFrom(m_window, inWindow), QPointF(inWindow),
                            global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(releaseTo, &release);
    }
    QPoint pointOf(QWidget *w) const { return w->mapTo(m_window, faceOf(w).center()); }

    // A press on `w` opens one dialog; the second half of a double click
    // neither closes it nor opens another.
    void opensOne(QWidget *w)
    {
        const int before = openDialogs();
        click(w);
        if (QTest::currentTestFailed())
            return;
        const QPoint at = m_lastPoint;
        QTRY_COMPARE_WITH_TIMEOUT(openDialogs(), before + 1, 10000);
        QTest::qWait(0);
        secondHalfAt(at);
        QTest::qWait(0);
        QCOMPARE(openDialogs(), before + 1);
    }
    // The counted press: the request on its way and held, one more press
    // while it waits, the answer, then the second half of a double click on
    // the same point after the work has ended. The press while it waits goes
    // to the control pressed, as it is (inert or not); where that control
    // went with its press (a confirmation closes), a person presses again
    // from where the action starts: `again` does that, and stops where the
    // first control it presses takes no press (the shared guard holds it).
    // With `onlyAgain` the press while it waits is `again` only (a twin of
    // the control pressed).
    void sends(QWidget *w, const std::function<void(Driver &)> &again = {}, bool onlyAgain = false)
    {
        m_confirmText = w ? textOf(w) : QString();
        m_opener = m_lastControl;
        m_openerName = m_lastName;
        m_openerUnique = m_lastNameUnique;
        m_openerPoint = m_lastPoint;
        click(w);
        if (QTest::currentTestFailed())
            return;
        const QPoint at = m_lastPoint;
        // The control pressed (the one a render put in its place, if any).
        QPointer<QWidget> control = m_lastControl;
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy.gate.held() >= 1, 15000);
        if (control && control->isVisible() && area()->isAncestorOf(control) && !onlyAgain)
            clickAgain(control);
        else if (again)
            again(*this);
        if (QTest::currentTestFailed())
            return;
        m_proxy.letGo();
        QTRY_VERIFY_WITH_TIMEOUT(allAnswered(m_client), 15000);
        QTest::qWait(0);
        secondHalfAt(at);
        QTRY_VERIFY_WITH_TIMEOUT(allAnswered(m_client), 15000);
    }
    // For `again`: one click on `w` as it is now; whether it opened a dialog
    // or a menu (an inert control opens nothing, at once).
    bool opensAgain(QWidget *w)
    {
        if (!w || !w->isVisible())
            return false;
        const int before = openDialogs();
        clickAgain(w);
        QApplication::processEvents();
        return openDialogs() > before || (NeuPopupMenu::current() && NeuPopupMenu::current()->isVisible()) ||
               visibleMenuShows();
    }
    static bool visibleMenuShows();
    // What the control the counted press went to said (it is gone once its
    // dialog closed).
    QString lastConfirmText() const { return m_confirmText; }
    // The control pressed first was made anew while its work ran, and the
    // screen shows no twin of it to press again (a card rebuilt while its
    // deletion runs offers none).
    void foundNoSecondPress() { m_noSecondPress = true; }
    bool noSecondPress() const { return m_noSecondPress; }
    // The control pressed before the counted one (what opened its dialog or
    // menu), if it is still there.
    // A render may have made it anew: then its twin of the same name, or,
    // for a control without a name, the pressable now at its point.
    QWidget *opener() const
    {
        if (m_opener && m_opener->isVisible())
            return m_opener;
        // Its twin by name (a year's delete button in a strip a reload made
        // anew), once shown, not what a changed layout put at its point
        // (another year's); a name several controls share (every row's
        // delete button) names none of them.
        const auto named = [this] {
            QList<QWidget *> shown;
            for (QWidget *w : m_window->findChildren<QWidget *>(m_openerName))
                if (w->isVisible())
                    shown << w;
            return shown;
        };
        if (!m_openerName.isEmpty() && m_openerUnique) {
            (void)QTest::qWaitFor([&] { return !named().isEmpty(); }, 10000);
            const QList<QWidget *> shown = named();
            return shown.size() == 1 ? shown.first() : nullptr;
        }
        for (QWidget *w = m_window->childAt(m_openerPoint); w; w = w->parentWidget())
            if (isPressable(w))
                return w;
        return nullptr;
    }

private:
    QWidget *m_window;
    QPoint m_lastPoint; // where click() last pressed, in the window
    QPointer<QWidget> m_lastControl; // what it pressed there
    QString m_confirmText;
    QPointer<QWidget> m_opener;
    bool m_noSecondPress = false;
    QString m_openerName, m_lastName;
    bool m_openerUnique = false, m_lastNameUnique = false;
    QPoint m_openerPoint;
    std::function<QWidget *()> m_screen;
    Proxy &m_proxy;
    ApiClient &m_client;
};

struct Row
{
    const char *name;
    QString screen; // the rail key
    std::string method;
    std::string path; // the request counted
    std::function<void(Driver &)> steps;
};

// A pop-up menu of the toolkit that shows.
QMenu *visibleMenu()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
            return m;
    return nullptr;
}

bool Driver::visibleMenuShows() { return visibleMenu() != nullptr; }

// The first catalogue card's menu, opened where a person opens it.
void openCardMenu(Driver &d, int row = 0)
{
    CatalogueCardList *list = nullptr;
    (void)QTest::qWaitFor([&] {
        for (CatalogueCardList *l : d.area()->findChildren<CatalogueCardList *>())
            if (l->isVisible() && l->cards().size() > row)
                list = l;
        return list != nullptr;
    }, 10000);
    QVERIFY(list);
    const QPoint at = list->menuButtonRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The entry `value` of the menu that shows.
void chooseInMenu(const QString &value)
{
    NeuPopupMenu *menu = nullptr;
    QTRY_VERIFY((menu = NeuPopupMenu::current()) && menu->isVisible());
    const QRect entry = menu->itemRect(value);
    QVERIFY(!entry.isEmpty());
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, entry.center());
}

// `again` for a confirmation that closes with its press: the control that
// opened it pressed again and, where it opens one, the confirmation's control
// saying the same as the one first pressed in it.
std::function<void(Driver &)> confirmedAgain()
{
    return [](Driver &d) {
        const QString confirm = d.lastConfirmText();
        QWidget *opener = d.opener();
        if (!opener)
            d.foundNoSecondPress();
        if (d.opensAgain(opener))
            d.click(d.find(confirm));
    };
}

QList<Row> rows()
{
    const QString del = QString::fromUtf8("Obriši");
    return {
        // Daily takings.
        {"takings saved", "daily", "POST", "/public/daily_sales_upsert.php",
         [](Driver &d) { d.sends(d.named<DsNeuButton>(QStringLiteral("SaveButton"))); }},
        {"report recipient added", "daily", "POST", "/public/daily_sales_recipients.php",
         [](Driver &d) {
             QLineEdit *field = nullptr;
             for (QLineEdit *e : d.fields())
                 if (e->placeholderText().contains(u'@'))
                     field = e;
             d.type(field, QStringLiteral("dvaput@tesmor-demo.hr"));
             d.sends(d.find(QStringLiteral("Dodaj")));
         }},
        {"daily report mailed", "daily", "POST", "/public/daily_sales_send_report_upload.php",
         [](Driver &d) { d.sends(d.named<DsNeuButton>(QStringLiteral("SendButton"))); }},
        {"visitor counted", "daily", "POST", "/public/daily_sales_visitors.php",
         [](Driver &d) { d.sends(d.find(QString::fromUtf8("Povećaj"))); }},
        // Imports.
        {"retail import deleted", "analysis", "DELETE", "/public/sales_import_delete.php",
         [del](Driver &d) {
             d.opensOne(d.find(QStringLiteral("Obriši import")));
             d.sends(d.find(del), confirmedAgain());
         }},
        {"wholesale import deleted", "wholesale_analysis", "DELETE", "/public/wholesale_import_delete.php",
         [del](Driver &d) {
             d.opensOne(d.find(QStringLiteral("Obriši import")));
             d.sends(d.find(del), confirmedAgain());
         }},
        {"receipts year deleted", "primke", "POST", "/public/primke_year_delete.php",
         [](Driver &d) {
             d.opensOne(d.find(QString::fromUtf8("Obriši godinu")));
             d.sends(d.find(QString::fromUtf8("Obriši godinu")), confirmedAgain());
         }},
        // Returns and service forms.
        {"goods return deleted", "ret_list", "POST", "/public/povrat_robe_delete.php",
         [del](Driver &d) {
             d.click(d.find(QStringLiteral("Opcije")));
             chooseInMenu(QStringLiteral("delete"));
             d.sends(d.find(del), [del](Driver &d) {
                 if (d.opensAgain(d.opener())) {
                     chooseInMenu(QStringLiteral("delete"));
                     d.click(d.find(del));
                 }
             });
         }},
        {"service form deleted", "pregled_servisa", "POST", "/public/servis_forms/delete.php",
         [del](Driver &d) {
             d.click(d.find(QStringLiteral("Opcije")));
             chooseInMenu(QStringLiteral("delete"));
             d.sends(d.find(del), [del](Driver &d) {
                 if (d.opensAgain(d.opener())) {
                     chooseInMenu(QStringLiteral("delete"));
                     d.click(d.find(del));
                 }
             });
         }},
        // The catalogue.
        {"customer added", "ponude_customers", "POST", "/public/kupac_create.php",
         [](Driver &d) {
             d.opensOne(d.find(QStringLiteral("Dodaj kupca")));
             d.type(d.fields().value(0), QStringLiteral("Dvaput d.o.o."));
             d.sends(d.find(QStringLiteral("Spremi")));
         }},
        {"customer deleted", "ponude_customers", "POST", "/public/kupac_delete.php",
         [del](Driver &d) {
             openCardMenu(d);
             chooseInMenu(QStringLiteral("delete"));
             d.sends(d.find(del), [del](Driver &d) {
                 openCardMenu(d);
                 if (NeuPopupMenu::current() && NeuPopupMenu::current()->isVisible()) {
                     chooseInMenu(QStringLiteral("delete"));
                     d.click(d.find(del));
                 }
             });
         }},
        {"supplier added", "ponude_suppliers", "POST", "/public/dobavljaci_create.php",
         [](Driver &d) {
             d.opensOne(d.find(QString::fromUtf8("Dodaj dobavljača")));
             d.type(d.fields().value(0), QStringLiteral("Dvaput dobavljač"));
             d.sends(d.find(QStringLiteral("Spremi")));
         }},
        {"supplier deleted", "ponude_suppliers", "DELETE", "/public/dobavljaci_delete.php",
         [del](Driver &d) {
             openCardMenu(d);
             chooseInMenu(QStringLiteral("delete"));
             d.sends(d.find(del), [del](Driver &d) {
                 openCardMenu(d);
                 if (NeuPopupMenu::current() && NeuPopupMenu::current()->isVisible()) {
                     chooseInMenu(QStringLiteral("delete"));
                     d.click(d.find(del));
                 }
             });
         }},
        // The company profile.
        {"company profile saved", "settings_ponude", "POST", "/public/company/profile_save.php",
         [](Driver &d) {
             auto *s = d.screen<PonudaSettingsScreen>();
             QVERIFY(s);
             d.sends(s->appBarSave());
         }},
        // The app bar's "Spremi" and "Spremi profil tvrtke" both save the
        // profile: a press of one keeps the other inert (one work group).
        {"company profile saved by either of its save controls", "settings_ponude", "POST",
         "/public/company/profile_save.php",
         [](Driver &d) {
             auto *s = d.screen<PonudaSettingsScreen>();
             QVERIFY(s);
             d.sends(d.find(QStringLiteral("Spremi profil tvrtke")), [s](Driver &d) { d.clickAgain(s->appBarSave()); });
         }},
        {"header style saved", "settings_ponude", "POST", "/public/company/profile_save.php",
         [](Driver &d) {
             auto *s = d.screen<PonudaSettingsScreen>();
             QVERIFY(s);
             // A render puts a new button in its place: pressed as it is.
             d.sends(d.find(QStringLiteral("Spremi izgled")), [s](Driver &d) { d.clickAgain(s->saveStyleButton()); });
         }},
        {"payment data saved", "settings_ponude", "POST", "/public/ponude_settings_save.php",
         [](Driver &d) { d.sends(d.find(QStringLiteral("Spremi podatke"))); }},
        // Settings.
        {"report schedule saved", "settings", "POST", "/public/daily_sales_schedule_update.php",
         [](Driver &d) {
             d.click(d.find(QString::fromUtf8("Postavke automatskog izvještavanja")));
             // "Spremi" takes a press once something changed.
             QTRY_VERIFY(!d.fields().isEmpty());
             d.type(d.fields().value(0), QString::fromUtf8("Dnevni izvještaj dvaput"));
             d.sends(d.find(QStringLiteral("Spremi")));
         }},
        {"a day's report mailed from the tools", "settings", "POST", "/public/daily_sales_send_report_upload.php",
         [](Driver &d) {
             d.click(d.find(QStringLiteral("Otvori Daily Sales alate")));
             QPointer<QWidget> opener = d.find(QString::fromUtf8("Odaberi datum i pošalji"));
             d.opensOne(opener);
             d.click(d.find(QStringLiteral("Potvrdi")));
             d.sends(d.find(QString::fromUtf8("Pošalji")), [opener](Driver &d) {
                 if (d.opensAgain(opener)) {
                     d.click(d.find(QStringLiteral("Potvrdi")));
                     d.click(d.find(QString::fromUtf8("Pošalji")));
                 }
             });
         }},
        // Administration.
        {"user added", "admin_users", "POST", "/public/users/create.php",
         [](Driver &d) {
             d.opensOne(d.find(QStringLiteral("Dodaj korisnika")));
             const QList<QLineEdit *> f = d.fields();
             QCOMPARE(f.size(), 3);
             d.type(f[0], QStringLiteral("dvaput"));
             d.type(f[1], QStringLiteral("Dva Puta"));
             d.type(f[2], QStringLiteral("lozinka-123"));
             d.sends(d.find(QStringLiteral("Dodaj")));
         }},
        {"user deleted", "admin_users", "POST", "/public/users/delete.php",
         [del](Driver &d) {
             d.opensOne(d.find(QString::fromUtf8("Obriši korisnika")));
             d.sends(d.find(del), confirmedAgain());
         }},
        {"version deleted", "admin_versions", "POST", "/public/versions/delete.php",
         [del](Driver &d) {
             d.opensOne(d.find(del));
             d.sends(d.find(del), confirmedAgain());
         }},
        // Stock and orders.
        {"stock figures computed again", "stock", "GET", "/public/rollup_force.php",
         [](Driver &d) {
             d.opensOne(d.find(QString::fromUtf8("Osvježi izračun")));
             d.sends(d.find(QString::fromUtf8("Osvježi izračun")), confirmedAgain());
         }},
        {"order submitted", "stock", "POST", "/public/order_send.php",
         [](Driver &d) {
             // The first article's "Dodaj predloženo" puts it into the draft.
             StockTableView *table = nullptr;
             QTRY_VERIFY_WITH_TIMEOUT((table = d.area()->findChild<StockTableView *>()) && table->isVisible() &&
                                          table->model()->rowCount() > 0,
                                      10000);
             const QModelIndex cell = table->model()->index(0, table->model()->columnCount() - 1);
             table->scrollTo(cell);
             const QRect add = StockTableView::buttonRect(table->visualRect(cell), 0);
             QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, add.center());
             TesmorNeuTabBar *tabs = d.area()->findChild<TesmorNeuTabBar *>();
             QVERIFY(tabs);
             QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center().toPoint());
             d.opensOne(d.find(QStringLiteral("Pošalji / Spremi")));
             d.sends(d.find(QString::fromUtf8("Pošalji")), confirmedAgain());
             // The overview again, for the screen's other row.
             QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center().toPoint());
         }},
        {"order note saved", "admin_orders", "POST", "/public/order_update.php",
         [](Driver &d) {
             QWidget *entry = d.named<QWidget>(QStringLiteral("OrderEntry"));
             d.click(entry);
             d.sends(d.find(QStringLiteral("Spremi napomenu")));
         }},
        {"order deleted", "admin_orders", "DELETE", "/public/order_delete.php",
         [del](Driver &d) {
             QWidget *entry = d.named<QWidget>(QStringLiteral("OrderEntry"));
             d.click(entry);
             d.opensOne(d.find(QString::fromUtf8("Obriši narudžbu")));
             d.sends(d.find(del), confirmedAgain());
         }},
        // The support request, from the rail beside any screen.
        {"support request sent", "dashboard", "POST", "/public/support/send_support_mail.php",
         [](Driver &d) {
             d.opensOne(d.findInWindow(QString::fromUtf8("Podrška")));
             SupportDialog *dialog = nullptr;
             QTRY_VERIFY((dialog = d.area()->findChild<SupportDialog *>()) != nullptr);
             d.type(dialog->descriptionField(), QString::fromUtf8("Pisač ne radi, pritisnuto dvaput."));
             d.sends(dialog->sendButton());
         }},
        // Documents: a goods return, a service form, an offer.
        {"goods return saved", "ret_new", "POST", "/public/povrat_robe_insert.php",
         [](Driver &d) {
             auto *s = d.screen<PovratRobeScreen>();
             QVERIFY(s);
             d.type(s->dobavljacField()->field()->editor(), QStringLiteral("Dobavljač dvaput"));
             d.type(s->nazivField()->field()->editor(), QStringLiteral("Kabel"));
             d.type(s->kolicinaField()->editor(), QStringLiteral("2"));
             d.click(s->addButton());
             QTRY_COMPARE(s->state()->stavke().size(), 1);
             d.sends(s->saveButton());
         }},
        // Its floating twin waits for the save the button started.
        {"goods return saved, then its floating twin pressed", "ret_new", "POST", "/public/povrat_robe_insert.php",
         [](Driver &d) {
             auto *s = d.screen<PovratRobeScreen>();
             QVERIFY(s);
             // The save of the row before empties the form when it ends, and
             // its message would lie over the floating button.
             QTRY_VERIFY(!s->state()->saving());
             for (NeuSnackBar *bar : s->window()->findChildren<NeuSnackBar *>())
                 delete bar;
             // Names no earlier row stored, so that no suggestion lies over "Dodaj stavku".
             d.type(s->dobavljacField()->field()->editor(), QStringLiteral("Xyz blizanac"));
             d.type(s->nazivField()->field()->editor(), QStringLiteral("Xyz artikl blizanac"));
             d.type(s->kolicinaField()->editor(), QStringLiteral("2"));
             d.click(s->addButton());
             QTRY_COMPARE(s->state()->stavke().size(), 1);
             d.sends(s->saveButton(), [s](Driver &d) {
                 QCOMPARE(s->floatingSave()->isActive(), !PressTracker::guardOn());
                 d.clickAgain(s->floatingSave());
             }, true);
         }},
        {"service form saved", "servisni_obrazac", "POST", "/public/servis_forms/create.php",
         [](Driver &d) {
             QTRY_VERIFY(!d.fields().isEmpty());
             d.type(d.fields().value(0), QStringLiteral("Dvaput"));
             d.sends(d.find(QStringLiteral("Generiraj i spremi PDF")));
         }},
        {"offer saved", "ponude_new", "POST", "/public/ponuda_create.php",
         [](Driver &d) {
             auto *s = d.screen<NovaPonudaScreen>();
             QVERIFY(s);
             d.type(s->kupacField()->field()->editor(), QStringLiteral("Kupac dvaput"));
             d.type(s->dobavljacField()->field()->editor(), QString::fromUtf8("Dobavljač dvaput"));
             d.type(s->vezaField()->editor(), QStringLiteral("NAR-2"));
             d.type(s->nazivField()->field()->editor(), QStringLiteral("Kabel"));
             d.type(s->itemField(PonudaItemField::kolicina)->field()->editor(), QStringLiteral("3"));
             d.type(s->itemField(PonudaItemField::nabavna)->field()->editor(), QStringLiteral("100"));
             d.click(s->addButton());
             QTRY_VERIFY(s->tableCard()->isVisible());
             d.sends(s->saveButton());
         }},
        {"offer deleted", "ponude_list", "DELETE", "/public/ponude_delete.php",
         [del](Driver &d) {
             d.click(d.find(QStringLiteral("Opcije")));
             QMenu *menu = nullptr;
             QTRY_VERIFY((menu = visibleMenu()) != nullptr);
             QAction *remove = nullptr;
             for (QAction *a : menu->actions())
                 if (a->text() == del)
                     remove = a;
             QVERIFY(remove);
             QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(remove).center());
             d.sends(d.find(del), [del](Driver &d) {
                 if (!d.opensAgain(d.opener()))
                     return;
                 QMenu *menu = visibleMenu();
                 QVERIFY(menu);
                 for (QAction *a : menu->actions())
                     if (a->text() == del)
                         QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                 d.click(d.find(del));
             });
         }},
        {"article added", "ponude_items", "POST", "/public/artikl_create.php",
         [](Driver &d) {
             d.opensOne(d.find(QStringLiteral("Dodaj artikl ručno")));
             const QList<QLineEdit *> f = d.fields();
             QVERIFY(f.size() >= 3);
             d.type(f[0], QStringLiteral("DVAPUT-1"));
             d.type(f[1], QStringLiteral("Artikl dvaput"));
             d.type(f[2], QStringLiteral("10"));
             d.sends(d.find(QStringLiteral("Spremi")));
         }},
    };
}

// Screens whose actions send, delete or save nothing on the server.
const QMap<QString, const char *> &withoutSendingActions()
{
    static const QMap<QString, const char *> m{
        {QStringLiteral("dashboard"), "figures and links to other screens only"},
        {QStringLiteral("admin_dash"), "figures of use only"},
        {QStringLiteral("admin_logs"), "reads the activity log"},
        {QStringLiteral("labels"), "prints to the printer; its label types live in the preferences "
                                   "(tst_label_screens deletes one with a double click)"},
        {QStringLiteral("deklaracije"), "prints to the printer; its label types are the labels' (above)"},
        {QStringLiteral("ponude_main"), "figures of the offers; refreshes and switches its chart only"},
    };
    return m;
}

} // namespace

class TstServerPressesOnce : public QObject
{
    Q_OBJECT
    std::unique_ptr<Proxy> proxy;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<TesmorApp> app;
    MainScreen *main = nullptr;

private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        proxy = std::make_unique<Proxy>();
        QVERIFY(proxy->demo.start());
        env = std::make_unique<TestEnv>();
        // Documents are written where the settings say, so that no folder
        // question stands between a save and its end.
        for (const char *key : {"pdf_povrati_folder", "pdfFolderPath", "pdf_ponude_folder"}) {
            const QString folder = env->dir.filePath(QString::fromLatin1(key));
            QVERIFY(QDir().mkpath(folder));
            env->prefs->setString(QString::fromLatin1(key), folder);
        }
        theme = std::make_unique<ThemeController>(*env->prefs);
        services = std::make_unique<AppServices>(*env->prefs, theme.get(), proxy->front.baseUrl(),
                                                 QStringLiteral("srv-token"));
        AppServices::setCurrent(services.get());
        services->companyProfileStore().setCacheFolder(env->dir.filePath(QStringLiteral("cache")));
        const LoginResult signedIn =
            await(services->authService().login(QStringLiteral("admin"), QStringLiteral("demo-pass")));
        QVERIFY2(signedIn.user, qPrintable(signedIn.failure.value_or(QStringLiteral("refused"))));
        app = std::make_unique<TesmorApp>(theme.get());
        app->resize(1600, 1000);
        main = new MainScreen(*services);
        app->setHome(main);
        app->show();
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
    }
    void cleanupTestCase()
    {
        app.reset();
        AppServices::setCurrent(nullptr);
        services.reset();
        proxy.reset();
    }

    // Each screen of the rail has its rows, or says why it has none.
    void everyScreenIsCovered()
    {
        QStringList covered;
        for (const Row &r : rows())
            covered << r.screen;
        QStringList missing;
        for (const ScreenRow &s : screenTable())
            if (!covered.contains(s.key) && !withoutSendingActions().contains(s.key))
                missing << s.key;
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("screens without rows: ") + missing.join(u' ')));
    }

    void pressedTwiceSendsOnce_data()
    {
        QTest::addColumn<int>("index");
        const QList<Row> all = rows();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i].screen + QStringLiteral(": ") + QString::fromUtf8(all[i].name))) << i;
    }
    void pressedTwiceSendsOnce() { runRow(1); }

    // The shared press guard is what keeps each of these to one request: with
    // it off, every row sends twice (no screen keeps a guard of its own that
    // would hide a fault in the shared one).
    void withoutTheGuardEveryRowSendsTwice_data() { pressedTwiceSendsOnce_data(); }
    void withoutTheGuardEveryRowSendsTwice()
    {
        PressTracker::setGuardOnForTests(false);
        const auto restore = qScopeGuard([] { PressTracker::setGuardOnForTests(true); });
        runRow(2);
    }

private:
    void runRow(size_t expected)
    {
        QFETCH(int, index);
        const Row row = rows().at(index);
        // Messages of earlier rows would lie over the controls.
        for (NeuSnackBar *bar : app->findChildren<NeuSnackBar *>())
            delete bar;
        await(main->_selectScreen(row.screen, false));
        QTRY_VERIFY(main->shownScreen() && main->shownScreen()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(allAnswered(services->apiClient()), 15000);
        proxy->front.clearRequests();
        proxy->hold(row.path);
        Driver driver(app.get(), [this]() -> QWidget * { return main->shownStack(); }, *proxy, services->apiClient());
        row.steps(driver);
        proxy->letGo();
        QTRY_VERIFY_WITH_TIMEOUT(allAnswered(services->apiClient()), 15000);
        const bool stepsFailed = QTest::currentTestFailed();
        if (stepsFailed)
            saveTestShot(app.get(), QStringLiteral("presses_once_failed_") + QString::number(index));
        for (NeuModalOverlay *o : app->findChildren<NeuModalOverlay *>())
            o->finish(NeuModalOverlay::None);
        // Back to the entry's own screen for the next row.
        for (PageStack *stack : app->findChildren<PageStack *>())
            while (stack->depth() > 1)
                stack->popNow();
        if (stepsFailed)
            return;
        // Without the guard a second request needs a second press; a screen
        // that, rebuilt meanwhile, offered none has nothing to show here.
        if (expected == 2 && driver.noSecondPress() && proxy->count(row.method, row.path) == 1)
            QSKIP("rebuilt while its work ran, the screen offered no second press");
        if (proxy->count(row.method, row.path) != expected)
            for (const auto &r : proxy->front.requests())
                qWarning("sent: %s %s %s", r.method.c_str(), r.path.c_str(), r.body.substr(0, 200).c_str());
        QCOMPARE(proxy->count(row.method, row.path), expected);
    }
};

QTEST_MAIN(TstServerPressesOnce)
#include "tst_server_presses_once.moc"

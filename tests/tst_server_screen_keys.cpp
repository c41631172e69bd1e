// Every screen of the rail, walked with the keyboard only against the
// stand-in server's demo data, in the dark and the light theme: Tab reaches
// every control the user acts with (buttons, cards, card menus, chips, each
// segment and tab, lists and tables) in reading order, every stop shows that
// it has the focus, Space and Enter press every button, nothing takes a
// pointer press that is not a control the keyboard knows, and a page opened
// over a screen (an offer's details, a service document) takes the focus on
// its first control and goes back on Escape from anywhere on it. The screens
// are the rail's own table, screenTable(), so a new screen is walked without
// a line here; the states a screen shows after a choice (another tab, an
// order chosen, another mode) are walked too, each by its line in
// screenStates(). Planted screens prove that the walk finds each fault, one
// for each kind of control that reacts to a press.
#include "app/di.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/pressable_parts.h"
#include "app/widgets/tesmor_list_skeleton.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_pressable.h"
#include "app/widgets/tesmor_segmented_pill.h"
#include "app/widgets/tesmor_skeleton_card.h"
#include "naljepnice/screens/custom_label_preview_screen.h"
#include "ponude/screens/nova_ponuda_screen.h"
#include "ponude/vm/nova_ponuda_state.h"
#include "povrat_robe/screens/povrat_robe_screen.h"
#include "povrat_robe/vm/povrat_robe_state.h"
#include "ponude/widgets/neu_ponuda_card.h"
#include "screen_table.h"
#include "servisni_obrazac/widgets/neu_servis_doc_card.h"
#include "support/test_env.h"
#include "support/widgets/demo_app.h"
#include "support/widgets/screen_walk.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"
#include "utils/coro_utils.h"

#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <utility>

namespace {

// The window a screen fills, as the main screen shows it: a page stack, and
// before it in the Tab order a parking control where each walk starts and ends.
struct Harness
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit *parking = new QLineEdit(window.get());
    PageStack *stack = nullptr;

    explicit Harness(QWidget *screen)
    {
        auto *col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        parking->setObjectName(QStringLiteral("parking"));
        parking->setFixedHeight(4);
        col->addWidget(parking);
        stack = new PageStack(screen);
        col->addWidget(stack, 1);
        window->resize(1366, 768);
        setNeuOverlayMainWindow(window.get());
        window->show();
        window->activateWindow();
        (void)QTest::qWaitFor([this] { return window->isActiveWindow(); }, 5000);
    }
    ~Harness()
    {
        while (NeuModalOverlay *o = NeuModalOverlay::topmost())
            o->finish(NeuModalOverlay::None);
        if (NeuPopupMenu *m = NeuPopupMenu::current())
            m->close();
        window.reset();
        setNeuOverlayMainWindow(nullptr);
    }
};

// Whether a list still shows its placeholder (its first load has not come).
bool loading(QWidget *window)
{
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisible() && (dynamic_cast<TesmorListSkeleton *>(w) || dynamic_cast<TesmorSkeletonCard *>(w)))
            return true;
    return false;
}

// Waits until the screen has loaded what it shows and stands still.
void waitLoaded(QWidget *window, const ApiClient &client)
{
    for (int i = 0; i < 2; ++i)
        (void)QTest::qWaitFor([&] { return allAnswered(client) && viewSettled(window) && !loading(window); }, 20000);
}

// A page a screen opens over itself, and the control whose Enter opens it.
using PageOpener = std::function<QWidget *(QWidget *screen)>;

template <class Card> QWidget *firstShown(QWidget *screen, std::function<QWidget *(Card *)> part)
{
    for (Card *c : screen->findChildren<Card *>())
        if (c->isVisible())
            return part(c);
    return nullptr;
}

const std::map<QString, PageOpener> &pageOpeners()
{
    static const std::map<QString, PageOpener> openers{
        {QStringLiteral("ponude_list"),
         [](QWidget *screen) {
             return firstShown<NeuPonudaCard>(screen, [](NeuPonudaCard *c) { return c->face(); });
         }},
        {QStringLiteral("pregled_servisa"),
         [](QWidget *screen) {
             return firstShown<NeuServisDocCard>(screen, [](NeuServisDocCard *c) -> QWidget * { return c; });
         }},
    };
    return openers;
}

// Another state of a screen, brought about as a keyboard user does (a tab
// chosen, an order chosen, a mode switched) or, where that is typing a form
// through, by its state: the walk goes round it too. Answers what failed to
// bring it about, empty when it came.
using ScreenState = std::function<QString(Harness &, QWidget *screen, const ApiClient &)>;

template <class W> W *firstShownOf(QWidget *screen, const QString &name = {})
{
    for (W *w : screen->findChildren<W *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Moves the keyboard onto part `part` of `parts` and presses it with Space.
void pressPart(Harness &h, PressableParts *parts, int part)
{
    parts->setFocus(Qt::TabFocusReason);
    userKey(h.window.get(), Qt::Key_Home);
    for (int i = 0; i < part; ++i)
        userKey(h.window.get(), Qt::Key_Right);
    userKey(h.window.get(), Qt::Key_Space);
}

// A screen's tab strip (or segmented bar) on its other choice.
QString otherChoice(Harness &h, QWidget *screen, const ApiClient &client)
{
    int part = -1;
    PressableParts *parts = nullptr;
    if (auto *bar = firstShownOf<TesmorNeuTabBar>(screen)) {
        parts = bar;
        part = bar->currentIndex() == bar->parts() - 1 ? 0 : bar->parts() - 1;
    } else if (auto *pill = firstShownOf<TesmorSegmentedPill>(screen)) {
        parts = pill;
        for (int i = 0; i < pill->parts(); ++i)
            if (pill->params().segments.at(i).value != pill->params().value)
                part = i;
    }
    if (!parts || part < 0)
        return QStringLiteral("no tab strip or segmented bar to switch");
    pressPart(h, parts, part);
    waitLoaded(h.window.get(), client);
    return {};
}

// Presses `control` with `key` from the keyboard and waits for what it loads.
QString pressWith(Harness &h, QWidget *control, Qt::Key key, const QString &what, const ApiClient &client)
{
    if (!control)
        return QStringLiteral("no %1 to press").arg(what);
    control->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != control)
        return QStringLiteral("%1 takes no focus").arg(what);
    userKey(h.window.get(), key);
    waitLoaded(h.window.get(), client);
    return {};
}

const std::map<QString, std::vector<std::pair<QString, ScreenState>>> &screenStates()
{
    static const std::map<QString, std::vector<std::pair<QString, ScreenState>>> states{
        {QStringLiteral("admin_orders"),
         {{QStringLiteral("an order chosen"),
           [](Harness &h, QWidget *screen, const ApiClient &client) {
               const QString failed = pressWith(h, firstShownOf<QWidget>(screen, QStringLiteral("OrderEntry")),
                                                Qt::Key_Return, QStringLiteral("order"), client);
               if (!failed.isEmpty())
                   return failed;
               return QTest::qWaitFor([screen] { return firstShownOf<QWidget>(screen, QStringLiteral("OrderHeaderCard")); },
                                      15000)
                          ? QString()
                          : QStringLiteral("Enter on an order shows no order");
           }}}},
        {QStringLiteral("stock"), {{QStringLiteral("the other tab"), otherChoice}}},
        {QStringLiteral("ponude_items"), {{QStringLiteral("the other tab"), otherChoice}}},
        {QStringLiteral("ponude_suppliers"), {{QStringLiteral("the other source"), otherChoice}}},
        {QStringLiteral("labels"),
         {{QStringLiteral("the imported file's mode"),
           [](Harness &h, QWidget *screen, const ApiClient &client) {
               return pressWith(h, firstShownOf<QWidget>(screen, QStringLiteral("importMode")), Qt::Key_Space,
                                QStringLiteral("\"Uvezeni fajl\""), client);
           }}}},
        {QStringLiteral("deklaracije"),
         {{QStringLiteral("the other way of entry"),
           [](Harness &h, QWidget *screen, const ApiClient &client) {
               auto *maker = dynamic_cast<CustomLabelPreviewScreen *>(screen);
               return pressWith(h, maker ? maker->modeSwitch() : nullptr, Qt::Key_Space, QStringLiteral("mode switch"),
                                client);
           }}}},
        {QStringLiteral("ret_new"),
         {{QStringLiteral("two items in the list"),
           [](Harness &h, QWidget *screen, const ApiClient &client) {
               auto *form = dynamic_cast<PovratRobeScreen *>(screen);
               if (!form)
                   return QStringLiteral("no goods-return form");
               PovratRobeState &st = *form->state();
               for (const char *name : {"Kabel PP-Y 3x1,5", "Utičnica"}) {
                   st.setSifra(QStringLiteral("1020"));
                   st.setNaziv(QString::fromUtf8(name));
                   st.setKolicina(tesmor::TypedAmount(QStringLiteral("2")));
                   if (!st.dodajStavku())
                       return QStringLiteral("the item is not added");
               }
               waitLoaded(h.window.get(), client);
               return screen->findChildren<QWidget *>(QStringLiteral("deleteItem")).size() == 2
                          ? QString()
                          : QStringLiteral("the list shows no delete buttons");
           }}}},
        {QStringLiteral("ponude_new"),
         {{QStringLiteral("an item in the table"),
           [](Harness &h, QWidget *screen, const ApiClient &client) {
               auto *editor = dynamic_cast<NovaPonudaScreen *>(screen);
               if (!editor)
                   return QStringLiteral("no offer editor");
               NovaPonudaScreenState &st = *editor->state();
               st.setSifra(QStringLiteral("1020"));
               st.setNaziv(QStringLiteral("Kabel PP-Y 3x1,5"));
               st.editItemField(PonudaItemField::kolicina, QStringLiteral("10"));
               st.editItemField(PonudaItemField::nabavna, QStringLiteral("9,35"));
               st.editItemField(PonudaItemField::marza, QStringLiteral("25"));
               st._dodajStavkuUTablicu();
               waitLoaded(h.window.get(), client);
               return firstShownOf<TesmorSegmentedPill>(screen) ? QString()
                                                                 : QStringLiteral("the item table shows no re-pricing");
           }}}},
    };
    return states;
}

// Escape from `from`, a control of the top page, goes back below it; empty
// when it does, else what failed (and the page is closed by hand).
QString escapeLeaves(Harness &h, QWidget *from)
{
    if (from)
        from->setFocus(Qt::TabFocusReason);
    userKey(h.window.get(), Qt::Key_Escape);
    if (QTest::qWaitFor([&] { return h.stack->depth() == 1; }, 5000))
        return {};
    h.stack->popNow();
    return QStringLiteral("Escape on %1 does not leave the page").arg(screen_walk::nameOf(from));
}

// Opens the page of `opener` with Enter, as a keyboard user does, and checks
// it: the focus on its first control, a walk of it, Escape from its last
// stop and from its first control going back.
QStringList walkPage(Harness &h, const QString &key, const ApiClient &client)
{
    QStringList problems;
    const auto found = pageOpeners().find(key);
    if (found == pageOpeners().end())
        return problems;
    for (int round = 0; round < 2; ++round) {
        QWidget *open = found->second(h.stack->root());
        if (!open) {
            problems << QStringLiteral("no card opens a page");
            return problems;
        }
        // The press that opened the page before ends after the page has
        // gone (the list is fetched again): until then the card is busy.
        (void)QTest::qWaitFor([open] { return !screen_walk::pressRunning(open); }, 15000);
        open->setFocus(Qt::TabFocusReason);
        if (QApplication::focusWidget() != open)
            problems << QStringLiteral("%1 takes no focus").arg(screen_walk::nameOf(open));
        userKey(h.window.get(), Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return h.stack->depth() == 2; }, 15000)) {
            problems << QStringLiteral("Enter on %1 opens no page").arg(screen_walk::nameOf(open));
            return problems;
        }
        waitLoaded(h.window.get(), client);
        QWidget *page = h.stack->top();
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !page->isAncestorOf(focus) || focus->focusPolicy() == Qt::NoFocus)
            problems << QStringLiteral("the page opens with the focus on %1, not on its first control")
                            .arg(screen_walk::nameOf(focus));
        QWidget *last = focus;
        if (round == 1) {
            // Its controls, and Escape from the last of them.
            const QStringList inPage = screen_walk::walk(h.window.get(), page, h.parking);
            for (const QString &p : inPage)
                problems << QStringLiteral("page: ") + p;
            for (QWidget *w : page->findChildren<QWidget *>())
                if (w->isVisible() && w->focusPolicy() & Qt::TabFocus)
                    last = w;
        }
        if (const QString kept = escapeLeaves(h, last); !kept.isEmpty())
            problems << kept;
        waitLoaded(h.window.get(), client);
    }
    return problems;
}

// A screen that is one scrolled form: a block of `aboveHeight` at its top,
// then what a test adds to `column`.
struct ScrolledForm
{
    QWidget *screen = new QWidget;
    QScrollArea *area = new QScrollArea;
    QWidget *page = new QWidget;
    QVBoxLayout *column = new QVBoxLayout(page);
    QWidget *above = new QWidget;

    explicit ScrolledForm(int aboveHeight)
    {
        auto *col = new QVBoxLayout(screen);
        area->setWidgetResizable(true);
        above->setFixedHeight(aboveHeight);
        column->addWidget(above);
        area->setWidget(page);
        col->addWidget(area);
    }
};

// -- Planted screens, one fault each.

// A painted control that takes the focus and looks the same with it.
class FlatStop : public QWidget
{
public:
    FlatStop()
    {
        // It says it shows its focus itself, and does not.
        drawsOwnFocus(this);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(160, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(60, 60, 70)); }
};

// A page that keeps Escape for itself.
class EscapeEater : public QWidget
{
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
            e->accept();
            return true;
        }
        return QWidget::event(e);
    }
    void keyPressEvent(QKeyEvent *e) override { e->accept(); }
};

// Controls that react to the pointer and that the keyboard never learns
// of, one way each a control may take a press: its own press handler, its
// own release handler, an event filter that eats the press on its way.
template <class Base> class OwnPressOf : public Base
{
public:
    template <class... Args> explicit OwnPressOf(Args &&...args) : Base(std::forward<Args>(args)...)
    {
        this->setFixedSize(160, 40);
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (this->rect().contains(e->position().toPoint()))
            ++presses;
    }
};
using OwnPress = OwnPressOf<QWidget>;

class OwnRelease : public QWidget
{
public:
    OwnRelease() { setFixedSize(160, 40); }
    int presses = 0;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (rect().contains(e->position().toPoint()))
            ++presses;
    }
};

// A label that acts on a click itself, as a link would.
using PressedLabel = OwnPressOf<QLabel>;

// A row that acts only on a double click.
class DoubleClicked : public QWidget
{
public:
    DoubleClicked() { setFixedSize(160, 40); }
    int opened = 0;

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        e->accept();
        ++opened;
    }
};

class PressEater : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *e) override { return e->type() == QEvent::MouseButtonPress; }
};

// A pressable that takes no focus, and no other control hands it one.
class FocuslessPressable : public TesmorPressable
{
public:
    FocuslessPressable()
    {
        setFixedSize(160, 40);
        setOnPressed([] {});
        setTakesFocus(false);
    }
};

// Three parts whose Tab leaves after the first.
class SkippingParts : public PressableParts
{
public:
    SkippingParts()
    {
        setFixedSize(300, 40);
        partsChanged();
    }

protected:
    int partCount() const override { return 3; }
    QRectF partRect(int i) const override { return QRectF(i * 100, 0, 100, 40); }
    void partPressed(int) override {}
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(60, 60, 70)); }
    bool focusNextPrevChild(bool next) override
    {
        if (next && hasFocus() && currentPart() == 0)
            return QWidget::focusNextPrevChild(true);
        return PressableParts::focusNextPrevChild(next);
    }
};

QWidget *button(const QString &label)
{
    return new NeuSoftButton({.label = label, .onPressed = [] {}});
}

} // namespace

class TstServerScreenKeys : public QObject
{
    Q_OBJECT
    DemoApp m_app;

private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        // The application's keyboard rules, as it installs them.
        installKeyboardFocusRules();
        QVERIFY(m_app.start());
    }

    void walk_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {true, false})
            for (const ScreenRow &row : screenTable())
                QTest::newRow(qPrintable(row.key + (dark ? QStringLiteral(" dark") : QStringLiteral(" light"))))
                    << row.key << dark;
    }

    void walk()
    {
        QFETCH(QString, key);
        QFETCH(bool, dark);
        await(m_app.theme->setMode(dark ? ThemeModeSetting::dark : ThemeModeSetting::light));
        Harness h(makeScreen(key, *m_app.services));
        waitLoaded(h.window.get(), m_app.services->apiClient());
        QStringList found = screen_walk::walk(h.window.get(), h.stack, h.parking);
        found += walkPage(h, key, m_app.services->apiClient());
        if (const auto more = screenStates().find(key); more != screenStates().end())
            for (const auto &[name, bring] : more->second) {
                const QString failed = bring(h, h.stack->root(), m_app.services->apiClient());
                if (!failed.isEmpty()) {
                    found << name + QStringLiteral(": ") + failed;
                    continue;
                }
                for (const QString &p : screen_walk::walk(h.window.get(), h.stack, h.parking))
                    found << name + QStringLiteral(": ") + p;
            }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // A control the keyboard put the focus on stays in sight when content
    // above it grows afterwards (a panel filled by a late answer), until the
    // user scrolls away with the wheel.
    void aFocusedControlStaysInSightWhenContentAboveGrows()
    {
        ScrolledForm form(40);
        QScrollArea *area = form.area;
        QWidget *page = form.page;
        QWidget *above = form.above;
        QWidget *target = button(QStringLiteral("Pomoć"));
        form.column->addWidget(target);
        form.column->addStretch(1);
        Harness h(form.screen);
        h.parking->setFocus(Qt::TabFocusReason);
        userKey(h.window.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);
        QVERIFY(screen_walk::inSight(target));
        above->setFixedHeight(3000);
        QTRY_VERIFY(target->mapTo(page, QPoint(0, 0)).y() > 2900);
        QTRY_VERIFY(screen_walk::inSight(target));
        // Scrolled away by the wheel, the view stays where the user put it.
        QWheelEvent wheel(QPointF(20, 20), area->viewport()->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &wheel);
        area->verticalScrollBar()->setValue(0);
        above->setFixedHeight(3200);
        QTRY_VERIFY(target->mapTo(page, QPoint(0, 0)).y() > 3100);
        QCoreApplication::processEvents();
        QCOMPARE(area->verticalScrollBar()->value(), 0);
    }

    // A text field Tab reaches at the foot of a scrolled form comes into
    // view whole, its box and the ring round it, not only its caret's line:
    // a field of several lines below the view, and a field whose caret
    // already shows while the foot of its box is cut by the view's edge.
    void aFocusedFieldComesIntoViewWhole_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("atTheEdge");
        QTest::newRow("four lines below the view") << 4 << false;
        QTest::newRow("one line at the view's edge") << 1 << true;
    }
    void aFocusedFieldComesIntoViewWhole()
    {
        QFETCH(int, lines);
        QFETCH(bool, atTheEdge);
        ScrolledForm form(1500);
        QScrollArea *area = form.area;
        QWidget *page = form.page;
        QWidget *above = form.above;
        auto *field = new NeuField({.label = QStringLiteral("Opis"), .maxLines = lines});
        form.column->addWidget(field);
        auto *below = new QWidget;
        below->setFixedHeight(1500);
        form.column->addWidget(below);
        Harness h(form.screen);
        (void)QTest::qWaitFor([&] { return viewSettled(h.window.get()); }, 5000);
        QWidget *viewport = area->viewport();
        if (atTheEdge) {
            // The editor (and so its caret) just inside the view's foot, the
            // foot of the box round it below.
            QWidget *editor = field->editor();
            const int editorFoot = editor->mapTo(page, QPoint(0, editor->height())).y();
            above->setFixedHeight(above->height() + viewport->height() - 3 - editorFoot);
            QTRY_COMPARE(editor->mapTo(viewport, QPoint(0, editor->height())).y(), viewport->height() - 3);
            QVERIFY(field->well()->mapTo(viewport, QPoint(0, field->well()->height())).y() > viewport->height());
        }
        h.parking->setFocus(Qt::TabFocusReason);
        userKey(h.window.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), field->editor());
        QTRY_VERIFY(focusRingTarget() == field->well());
        // The box with room for its ring round it.
        const QRect box = QRect(field->well()->mapTo(viewport, QPoint(0, 0)), field->well()->size()).adjusted(-4, -4, 4, 4);
        QVERIFY2(viewport->rect().contains(box),
                 qPrintable(QStringLiteral("box %1..%2 of a view %3 high")
                                .arg(box.top())
                                .arg(box.bottom())
                                .arg(viewport->height())));
    }

    // A button inside a field's box (a search's clear button) carries the
    // ring itself; the box carries it for the field's text only, so the two
    // stops never look alike.
    void aButtonInsideAFieldRingsItself()
    {
        auto *screen = new QWidget;
        auto *col = new QVBoxLayout(screen);
        auto *clear = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Očisti"), [] {}, 28);
        auto *field = new NeuField({.label = QStringLiteral("Pretraži"), .suffix = clear});
        col->addWidget(field);
        col->addStretch(1);
        Harness h(screen);
        (void)QTest::qWaitFor([&] { return viewSettled(h.window.get()); }, 5000);
        h.parking->setFocus(Qt::TabFocusReason);
        userKey(h.window.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), field->editor());
        QTRY_COMPARE(focusRingTarget(), field->well());
        userKey(h.window.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), clear);
        QTRY_COMPARE(focusRingTarget(), clear);
        QVERIFY(screen_walk::showsFocus(h.window.get(), clear, h.parking));
    }

    // Each way the walk fails, planted on a screen of its own.
    void plantedFaultsAreFound_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing wrong") << "none" << "";
        QTest::newRow("unreached") << "unreached" << "Tab never reaches QPushButton";
        QTest::newRow("pressable without focus") << "pressable" << "Tab never reaches";
        QTest::newRow("tap surface without focus") << "surface" << "Tab never reaches NeuTapSurface";
        QTest::newRow("a part skipped") << "parts" << "part 2";
        QTest::newRow("list without focus") << "list" << "Tab never reaches QListView";
        QTest::newRow("own press handler") << "own press" << "takes a pointer press";
        QTest::newRow("own release handler") << "own release" << "takes a pointer press";
        QTest::newRow("press eaten by a filter") << "eaten" << "takes a pointer press";
        QTest::newRow("a label handling its press") << "label press" << "takes a pointer press";
        QTest::newRow("a double click only") << "double click" << "takes a pointer press";
        QTest::newRow("a label whose text the pointer selects") << "selectable label" << "";
        QTest::newRow("against reading order") << "order" << "stands before it";
        QTest::newRow("no visible focus") << "invisible" << "takes the focus without showing it";
        QTest::newRow("Enter does nothing") << "enter" << "does nothing on Enter";
        QTest::newRow("Escape keeps the page") << "escape" << "does not leave the page";
    }
    void plantedFaultsAreFound()
    {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        auto *screen = new QWidget;
        auto *col = new QVBoxLayout(screen);
        col->addWidget(button(QStringLiteral("Spremi")));
        if (fault == QLatin1String("unreached")) {
            auto *off = new QPushButton(QStringLiteral("Obriši"));
            off->setFocusPolicy(Qt::NoFocus);
            col->addWidget(off);
        } else if (fault == QLatin1String("invisible")) {
            col->addWidget(new FlatStop);
        } else if (fault == QLatin1String("pressable")) {
            col->addWidget(new FocuslessPressable);
        } else if (fault == QLatin1String("surface")) {
            auto *surface = new NeuTapSurface;
            surface->setFixedSize(160, 40);
            surface->setOnTap([] {});
            surface->setFocusPolicy(Qt::NoFocus);
            col->addWidget(surface);
        } else if (fault == QLatin1String("parts")) {
            col->addWidget(new SkippingParts);
        } else if (fault == QLatin1String("list")) {
            auto *list = new QListView;
            auto *model = new QStandardItemModel(list);
            model->appendRow(new QStandardItem(QStringLiteral("Kabel")));
            list->setModel(model);
            list->setFocusPolicy(Qt::NoFocus);
            col->addWidget(list);
        } else if (fault == QLatin1String("own press")) {
            col->addWidget(new OwnPress);
        } else if (fault == QLatin1String("own release")) {
            col->addWidget(new OwnRelease);
        } else if (fault == QLatin1String("label press")) {
            col->addWidget(new PressedLabel(QStringLiteral("Otvori")));
        } else if (fault == QLatin1String("double click")) {
            col->addWidget(new DoubleClicked);
        } else if (fault == QLatin1String("selectable label")) {
            auto *label = new QLabel(QStringLiteral("HR12 3456 7890"));
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            col->addWidget(label);
        } else if (fault == QLatin1String("eaten")) {
            auto *name = new QWidget;
            name->setFixedSize(160, 40);
            name->installEventFilter(new PressEater(name));
            col->addWidget(name);
        } else if (fault == QLatin1String("order")) {
            // A layout that stacks its rows from the bottom: the first in its
            // order stands below the second.
            col->setDirection(QBoxLayout::BottomToTop);
            col->addWidget(button(QStringLiteral("Odustani")));
        } else if (fault == QLatin1String("enter")) {
            // A screen's own Enter takes the key from the button that has the focus.
            auto *enter = new QShortcut(QKeySequence(Qt::Key_Return), screen);
            enter->setContext(Qt::WidgetWithChildrenShortcut);
        }
        col->addStretch(1);
        Harness h(screen);
        (void)QTest::qWaitFor([&] { return viewSettled(h.window.get()); }, 5000);
        QStringList found;
        if (fault == QLatin1String("escape")) {
            auto *page = new EscapeEater;
            auto *pc = new QVBoxLayout(page);
            pc->addWidget(button(QStringLiteral("Natrag")));
            h.stack->push(page);
            (void)QTest::qWaitFor([&] { return viewSettled(h.window.get()); }, 5000);
            found << escapeLeaves(h, page->findChild<NeuSoftButton *>());
        } else {
            found = screen_walk::walk(h.window.get(), h.stack, h.parking);
        }
        if (said.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
        else
            QVERIFY2(std::any_of(found.cbegin(), found.cend(), [&said](const QString &p) { return p.contains(said); }),
                     qPrintable(QStringLiteral("found: ") + found.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TstServerScreenKeys)
#include "tst_server_screen_keys.moc"

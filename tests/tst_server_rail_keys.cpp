// The application's window round the screens, by keyboard, against the
// stand-in server's demo data: the navigation panel reads in its order as
// its parts come and go (the search field's clear button, the rail's rows
// after a search), a sign-in leaves the keyboard on a control of the
// window, so Tab and Shift+Tab start where the user sees them start, and
// the ring goes round a field a page lays out after it took the focus.
#include "app/di.h"
#include "app/root/tesmor_app.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/tesmor_neu_text_field.h"
#include "glavni.h"
#include "login/login_screen.h"
#include "nav_rail_widget.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/neu_field.h"
#include "support/widgets/demo_shell.h"
#include "support/widgets/screen_walk.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>

namespace {

NeuSearchField *railSearch(QWidget *window)
{
    QWidget *panel = window->findChild<QWidget *>(QStringLiteral("navPanel"));
    return panel ? panel->findChild<NeuSearchField *>() : nullptr;
}

} // namespace

class TstServerRailKeys : public QObject
{
    Q_OBJECT
    DemoApp m_demo;

private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        installKeyboardFocusRules();
        QVERIFY(m_demo.start());
    }

    // The clear button a search shows stands right of the field: Tab goes
    // from the field to it and on to the rail's first group, Shift+Tab back
    // the same way, never by way of the panel's foot.
    void theSearchClearButtonReadsBesideItsField()
    {
        DemoShell s(m_demo, QStringLiteral("daily"));
        QVERIFY(s.ready());
        NeuSearchField *search = railSearch(s.window());
        QVERIFY(search);
        search->lineEdit()->setFocus(Qt::TabFocusReason);
        userTypeFocused(s.window(), QStringLiteral("Narud"));
        QTRY_VERIFY(s.window()->findChild<RailGroupHeader *>());
        userKey(s.window(), Qt::Key_Tab);
        QWidget *clear = QApplication::focusWidget();
        QVERIFY2(clear && search->isAncestorOf(clear) && clear != search->lineEdit(),
                 qPrintable(screen_walk::nameOf(clear)));
        userKey(s.window(), Qt::Key_Tab);
        QVERIFY2(qobject_cast<RailGroupHeader *>(QApplication::focusWidget()),
                 qPrintable(screen_walk::nameOf(QApplication::focusWidget())));
        userKey(s.window(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), clear);
        userKey(s.window(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), search->lineEdit());
    }

    // A page that gives the keyboard to its field before the part holding
    // it is shown (a list's search, shown once the list has loaded) has the
    // ring round the whole field once the part is laid out, not round the
    // width the field had while hidden.
    void theRingGoesRoundAFieldAsItsPageLaysItOut()
    {
        DemoShell s(m_demo, QStringLiteral("primke"));
        QVERIFY(s.ready());
        PageStack *stack = PageStack::of(s.main->shownScreen());
        QVERIFY(stack);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *loaded = new QWidget;
        auto *inside = new QVBoxLayout(loaded);
        NeuFieldParams fp;
        fp.label = QStringLiteral("Pretraži SKU ili naziv…");
        fp.icon = QStringLiteral("search");
        auto *field = new NeuField(fp);
        inside->addWidget(field);
        loaded->hide();
        column->addWidget(loaded);
        column->addStretch(1);
        stack->push(page);
        QTRY_VERIFY(viewSettled(s.window()));
        field->editor()->setFocus(Qt::OtherFocusReason);
        loaded->show();
        QTRY_COMPARE(QApplication::focusWidget(), field->editor());
        QTRY_VERIFY(viewSettled(s.window()));
        QVERIFY2(field->width() > 600, "the page gives the field the stack's width");
        QWidget *ring = s.window()->findChild<QWidget *>(QStringLiteral("focusRing"));
        QVERIFY(ring && ring->isVisible());
        const QRect around(ring->mapTo(s.window(), QPoint()), ring->size());
        const QRect box(field->well()->mapTo(s.window(), QPoint()), field->well()->size());
        QVERIFY2(std::abs(around.width() - box.width()) <= 12 && std::abs(around.center().x() - box.center().x()) <= 4,
                 qPrintable(QStringLiteral("a ring %1..%2 round a box %3..%4")
                                .arg(around.left())
                                .arg(around.right())
                                .arg(box.left())
                                .arg(box.right())));
    }

    // Signed in from the keyboard, the main screen has the keyboard on one
    // of its controls, with the ring round it; never sign-out.
    void aSignInLeavesTheKeyboardOnAControl()
    {
        // The window finds its registry as the application's start sets it.
        AppServices::setCurrent(m_demo.services.get());
        const auto unset = qScopeGuard([] { AppServices::setCurrent(nullptr); });
        TesmorApp app(m_demo.theme.get());
        app.resize(1366, 768);
        LoginScreen *login = createLoginScreen(*m_demo.services);
        app.setHome(login);
        app.show();
        app.activateWindow();
        QTRY_VERIFY(app.isActiveWindow());
        login->userField()->lineEdit()->setFocus(Qt::TabFocusReason);
        userTypeFocused(&app, QStringLiteral("admin"));
        userKey(&app, Qt::Key_Tab);
        userTypeFocused(&app, QStringLiteral("demo-pass"));
        userKey(&app, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<MainScreen *>(app.home()), 15000);
        QTRY_VERIFY(QApplication::focusWidget() && app.home()->isAncestorOf(QApplication::focusWidget()));
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus != app.findChild<QWidget *>(QStringLiteral("logoutButton")));
        QVERIFY2(focusRingTarget(), qPrintable(screen_walk::nameOf(focus)));
    }
};

QTEST_MAIN(TstServerRailKeys)
#include "tst_server_rail_keys.moc"

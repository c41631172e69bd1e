// Every screen of the rail opened while the server is down, then the server
// started again: the screen says why it has nothing, offers to try again
// beside that, shows no figure it did not load, and the error goes at the
// next load that succeeds ("Statistika nije dostupna" stayed with no way to
// try again; "Ukupno: 0" and "Stranica 1 / 1" stood beside an error).
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_empty_state.h"
#include "screen_table.h"
#include "support/widgets/demo_app.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtTest>

namespace {

QStringList visibleTexts(QWidget *root)
{
    QStringList out;
    for (DsText *t : root->findChildren<DsText *>())
        if (t->isVisible())
            out << t->text();
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisible())
            out << l->text();
    return out;
}

// The painted "label: value" lines of the count pills.
QStringList visibleCounts(QWidget *root)
{
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (w->isVisible() && w->accessibleName().contains(QStringLiteral(": ")))
            out << w->accessibleName().section(QStringLiteral(": "), 1);
    return out;
}

bool saysServerDown(QWidget *root)
{
    for (const QString &t : visibleTexts(root))
        if (t.contains(QStringLiteral("Poslužitelj nije dostupan")))
            return true;
    return false;
}

// The retries offered beside the failures: a list's or an empty state's.
QList<QPointer<QWidget>> shownRetries(QWidget *root)
{
    QList<QPointer<QWidget>> out;
    for (ListLoadFailure *f : root->findChildren<ListLoadFailure *>())
        if (f->isVisible() && f->retryButton() && f->retryButton()->isVisible())
            out << f->retryButton();
    for (TesmorEmptyState *e : root->findChildren<TesmorEmptyState *>())
        if (e->isVisible() && e->actionButton() && e->actionButton()->isVisible())
            out << e->actionButton();
    return out;
}

// The screens held to it, one of each kind of failure: a statistics page,
// lists with counts beside them, lists of cards, a pushed page's list.
const QStringList &heldScreens()
{
    static const QStringList keys{QStringLiteral("admin_dash"), QStringLiteral("admin_users"),
                                  QStringLiteral("admin_logs"), QStringLiteral("admin_orders"),
                                  QStringLiteral("ponude_customers"), QStringLiteral("pregled_servisa"),
                                  QStringLiteral("admin_versions"), QStringLiteral("dashboard"),
                                  QStringLiteral("ponude_main")};
    return keys;
}

} // namespace

class TstServerScreensComeBack : public QObject
{
    Q_OBJECT
    DemoApp m_app;

private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        QVERIFY(m_app.start());
    }

    void errorGoesWhenTheServerIsBack_data()
    {
        QTest::addColumn<QString>("key");
        for (const ScreenRow &row : screenTable())
            if (heldScreens().contains(row.key))
                QTest::newRow(qPrintable(row.key)) << row.key;
    }
    void errorGoesWhenTheServerIsBack()
    {
        QFETCH(QString, key);
        m_app.services->apiClient().setTimeout(std::chrono::milliseconds(4000));
        m_app.server.stop();
        auto restart = qScopeGuard([this] {
            if (m_app.server.pid() == 0)
                (void)m_app.server.startAgainOnItsPort();
        });
        QWidget window;
        auto *stack = new PageStack(makeScreen(key, *m_app.services), &window);
        auto *col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(stack);
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTRY_VERIFY_WITH_TIMEOUT(saysServerDown(&window), 20000);
        // The error's snack bar may come before the screen shows the failure.
        QTRY_VERIFY2_WITH_TIMEOUT(!shownRetries(&window).isEmpty(),
                                  qPrintable(visibleTexts(&window).join(QStringLiteral(" | "))), 5000);
        QTRY_VERIFY(viewSettled(&window));
        saveTestShot(&window, QStringLiteral("server_down_") + key);
        const QList<QPointer<QWidget>> retries = shownRetries(&window);
        // No figure beside the failure: nothing was loaded to count.
        static const QRegularExpression figure(QStringLiteral(R"(^(Stranica )?\d+( / \d+)?$)"));
        for (const QString &t : visibleTexts(&window) + visibleCounts(&window))
            QVERIFY2(!figure.match(t).hasMatch(), qPrintable(t));

        QVERIFY(m_app.server.startAgainOnItsPort());
        // Each failure tries again by its own button.
        for (const QPointer<QWidget> &retry : retries)
            if (retry && retry->isVisible())
                userClickCentre(retry, QRectF(retry->rect()));
        QTRY_VERIFY2_WITH_TIMEOUT(!saysServerDown(&window), qPrintable(visibleTexts(&window).join(QStringLiteral(" | "))),
                                  20000);
        QTRY_VERIFY(viewSettled(&window));
        QVERIFY2(shownRetries(&window).isEmpty(), qPrintable(visibleTexts(&window).join(QStringLiteral(" | "))));
    }
};

QTEST_MAIN(TstServerScreensComeBack)
#include "tst_server_screens_come_back.moc"

// Every screen of the rail opened while the server is down, then the server
// started again: the screen says why it has nothing, offers to try again
// beside that, shows no figure it did not load, and the error goes at the
// next load that succeeds ("Statistika nije dostupna" stayed with no way to
// try again; "Ukupno: 0", "Stranica 1 / 1", 0,00 € of takings and a bare 0
// of sales stood beside an error).
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/analysis/sales_import_card.h"
#include "app/widgets/list_load_failure.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_empty_state.h"
#include "app/widgets/tesmor_primary_button.h"
#include "features/sales/screens/sales_analysis_screen.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "screen_table.h"
#include "support/private_home.h"
#include "support/widgets/chooser_answer.h"
#include "support/widgets/demo_app.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QHash>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>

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

// The retries offered beside the failures: a list's or an empty state's, or
// the "Pokušaj ponovno" of an error card above the page.
QList<QPointer<QWidget>> shownRetries(QWidget *root)
{
    QList<QPointer<QWidget>> out;
    const auto add = [&out](QWidget *w) {
        if (w && w->isVisible() && !out.contains(w))
            out << w;
    };
    for (ListLoadFailure *f : root->findChildren<ListLoadFailure *>())
        if (f->isVisible())
            add(f->retryButton());
    for (TesmorEmptyState *e : root->findChildren<TesmorEmptyState *>())
        if (e->isVisible())
            add(e->actionButton());
    for (NeuIconAction *a : root->findChildren<NeuIconAction *>(QStringLiteral("loadAgain")))
        add(a);
    return out;
}

// The screens held to it, one of each kind of failure: a statistics page,
// lists with counts beside them, lists of cards, a pushed page's list, error
// cards above a page, cards of a hub, forms filled by a load. Beside each,
// the labels of figures it reads from this computer's preferences, which
// stand whether the server answers or not.
const QHash<QString, QStringList> &heldScreens()
{
    static const QHash<QString, QStringList> keys{
        {QStringLiteral("admin_dash"), {}},
        {QStringLiteral("admin_users"), {}},
        {QStringLiteral("admin_logs"), {}},
        {QStringLiteral("admin_orders"), {}},
        {QStringLiteral("ponude_customers"), {}},
        {QStringLiteral("pregled_servisa"), {}},
        {QStringLiteral("admin_versions"), {}},
        {QStringLiteral("dashboard"), {}},
        {QStringLiteral("ponude_main"), {}},
        {QStringLiteral("settings"), {QStringLiteral("Reply-To")}},
        {QStringLiteral("settings_ponude"), {}},
        {QStringLiteral("daily"), {}},
        {QStringLiteral("primke"), {}},
        {QStringLiteral("stock"), {}},
        {QStringLiteral("analysis"), {}},
        {QStringLiteral("wholesale_analysis"), {}},
    };
    return keys;
}

// The figures shown, but those of the preferences: a text after one of
// `local` (in it or beside it).
QStringList shownFigures(QWidget *root, const QStringList &local)
{
    const auto isLocal = [&local](const QString &t) {
        return std::any_of(local.begin(), local.end(), [&t](const QString &label) { return t.startsWith(label); });
    };
    QStringList out;
    for (DsText *t : root->findChildren<DsText *>()) {
        if (!t->isVisible() || isLocal(t->text()))
            continue;
        bool beside = false;
        for (DsText *s : t->parentWidget()->findChildren<DsText *>(Qt::FindDirectChildrenOnly))
            beside = beside || (s != t && isLocal(s->text()));
        if (!beside)
            out << t->text();
    }
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisible())
            out << l->text();
    return out + visibleCounts(root);
}

// Scrolls `w` into view, as a person would before pressing it, and answers
// whether it is what the pointer would hit at its centre (a snack bar over it
// goes after a while).
bool seenToPress(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            area->ensureWidgetVisible(w);
    QWidget *top = w->window();
    QWidget *hit = top->childAt(w->mapTo(top, w->rect().center()));
    return hit && (hit == w || w->isAncestorOf(hit));
}

} // namespace

class TstServerScreensComeBack : public QObject
{
    Q_OBJECT
    // The analysis caches of another run would stand as figures beside the failures.
    PrivateHome m_home;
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
        QTest::addColumn<QStringList>("local");
        for (const ScreenRow &row : screenTable())
            if (heldScreens().contains(row.key))
                QTest::newRow(qPrintable(row.key)) << row.key << heldScreens().value(row.key);
    }
    void errorGoesWhenTheServerIsBack()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, local);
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
        // A figure alone, with its unit, or after its label ("Redaka: 0",
        // "Procjena: 0,00 €"), or a count of a count ("0 od 0").
        static const QRegularExpression figure(
            QStringLiteral(R"((^|: )(Stranica )?\d[\d.]*(,\d+)?( / \d+)?([ \x{00A0}](€|kom))?( •|$)|\b\d+ od \d+\b)"));
        for (const QString &t : shownFigures(&window, local))
            QVERIFY2(!figure.match(t).hasMatch(), qPrintable(t));
        // Nor a word that nothing is there: nothing came to be counted.
        for (const QString &t : visibleTexts(&window))
            QVERIFY2(!t.startsWith(QStringLiteral("Nema podataka")), qPrintable(t));

        QVERIFY(m_app.server.startAgainOnItsPort());
        // Each failure tries again by its own button.
        for (const QPointer<QWidget> &retry : retries)
            if (retry && retry->isVisible()) {
                QTRY_VERIFY_WITH_TIMEOUT(!retry || seenToPress(retry), 15000);
                if (retry)
                    userClickCentre(retry, QRectF(retry->rect()));
            }
        QTRY_VERIFY2_WITH_TIMEOUT(!saysServerDown(&window), qPrintable(visibleTexts(&window).join(QStringLiteral(" | "))),
                                  20000);
        QTRY_VERIFY(viewSettled(&window));
        QVERIFY2(shownRetries(&window).isEmpty(), qPrintable(visibleTexts(&window).join(QStringLiteral(" | "))));
    }

    // An import whose server went away says so above the page; once the
    // server is back, the next load that comes through (the import list
    // refreshed, the unfinished imports listed) takes it away, not only
    // the next import.
    void anImportsFailureGoesAtTheNextLoad_data()
    {
        QTest::addColumn<QString>("press"); // the import card's action, by its name
        QTest::newRow("import list refreshed") << QStringLiteral("Osvježi");
        QTest::newRow("unfinished imports listed") << QStringLiteral("Nedovršeni uvozi");
    }
    void anImportsFailureGoesAtTheNextLoad()
    {
        QFETCH(QString, press);
        m_app.services->apiClient().setTimeout(std::chrono::milliseconds(4000));
        auto restart = qScopeGuard([this] {
            if (m_app.server.pid() == 0)
                (void)m_app.server.startAgainOnItsPort();
        });
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("promet.csv"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("BROJ;DATUM;SIFRA;NAZIV;JMJ;KOLICINA;MPC;UKUPNO\n4711;07.02.2024;SH-1;Artikl;kom;1;10,00;10,00\n");
        }
        QWidget window;
        auto *col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new PageStack(makeScreen(QStringLiteral("analysis"), *m_app.services)));
        auto *screen = window.findChild<SalesAnalysisScreen *>();
        QVERIFY(screen);
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SalesAnalysisVM *vm = screen->viewModel();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->busy() && !vm->importsLoading() && vm->statsLoaded(), 20000);

        m_app.server.stop();
        bool chosen = false;
        answerNextChooser([&chosen](QFileDialog *) { chosen = true; }, path);
        QWidget *pick = screen->importCard()->pickButton();
        QTRY_VERIFY(seenToPress(pick));
        userClickCentre(pick, QRectF(pick->rect()));
        QTRY_VERIFY_WITH_TIMEOUT(chosen, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(vm->error() && !vm->uploading(), 20000);
        QVERIFY2(vm->error()->startsWith(QStringLiteral("Greška pri učitavanju: Poslužitelj nije dostupan")),
                 qPrintable(*vm->error()));
        QVERIFY(screen->errorCard()->isVisible());

        QVERIFY(m_app.server.startAgainOnItsPort());
        // The card's header is made anew as its state changes: the action as it stands.
        const auto action = [screen, &press]() -> NeuIconAction * {
            for (NeuIconAction *a : screen->importCard()->findChildren<NeuIconAction *>())
                if (a->isVisible() && a->isEnabled() && a->toolTip() == press && seenToPress(a))
                    return a;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(action(), 15000);
        userClickCentre(action(), QRectF(action()->rect()));
        QTRY_VERIFY2_WITH_TIMEOUT(!screen->errorCard()->isVisible(), qPrintable(vm->error().value_or(QString())), 20000);
    }
};

QTEST_MAIN(TstServerScreensComeBack)
#include "tst_server_screens_come_back.moc"

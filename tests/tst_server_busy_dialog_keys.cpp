// The busy layers, walked with the keys: while an import or an export covers
// its screen, Tab and Shift+Tab stay on the layer and its "Odustani", the
// screen beneath takes no keys, and Escape stops the job. One row per place
// that builds such a layer (scripts/check-dialogs names them), each on its
// screen as the application builds it against the demo server.
#include "app/di.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_upload_overlay.h"
#include "features/primke/screens/primke_import_screen.h"
#include "features/primke/vm/primke_import_vm.h"
#include "features/sales/screens/sales_analysis_screen.h"
#include "features/sales/vm/sales_analysis_vm.h"
#include "features/wholesale/screens/wholesale_analysis_screen.h"
#include "features/wholesale/vm/wholesale_analysis_vm.h"
#include "features/zaliha_i_narudzbe/screens/stock_overview_screen.h"
#include "features/zaliha_i_narudzbe/vm/stock_overview_vm.h"
#include "screen_table.h"
#include "support/test_env.h"
#include "support/widgets/demo_app.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QSignalBlocker>
#include <QTest>
#include <functional>

namespace {

struct BusyRow
{
    QString key; // the rail key of the screen
    std::function<NeuUploadOverlay *(QWidget *screen)> layer;
    // The screen's model: held still while the layer is walked, as a running
    // job holds it (a render from another answer would put the layer away).
    std::function<QObject *(QWidget *screen)> model;
};

// Named as scripts/check-dialogs names the functions that build a busy layer.
QMap<QString, BusyRow> busyRows()
{
    using S = QString;
    QMap<QString, BusyRow> t;
    t[S("src/features/sales/screens/sales_analysis_screen.cpp:SalesAnalysisScreen::build")] = {
        S("analysis"), [](QWidget *s) { return static_cast<SalesAnalysisScreen *>(s)->busyOverlay(); },
        [](QWidget *s) -> QObject * { return static_cast<SalesAnalysisScreen *>(s)->viewModel(); }};
    t[S("src/features/wholesale/screens/wholesale_analysis_screen.cpp:WholesaleAnalysisScreen::WholesaleAnalysisScreen")] = {
        S("wholesale_analysis"), [](QWidget *s) { return static_cast<WholesaleAnalysisScreen *>(s)->busyOverlay(); },
        [](QWidget *s) -> QObject * { return static_cast<WholesaleAnalysisScreen *>(s)->vm(); }};
    t[S("src/features/primke/screens/primke_import_screen.cpp:PrimkeImportScreen::PrimkeImportScreen")] = {
        S("primke"), [](QWidget *s) { return static_cast<PrimkeImportScreen *>(s)->overlay(); },
        [](QWidget *s) -> QObject * { return static_cast<PrimkeImportScreen *>(s)->vm(); }};
    t[S("src/features/zaliha_i_narudzbe/screens/stock_overview_screen.cpp:StockOverviewScreen::StockOverviewScreen")] = {
        S("stock"), [](QWidget *s) { return static_cast<StockOverviewScreen *>(s)->exportLayer(); },
        [](QWidget *s) -> QObject * { return &static_cast<StockOverviewScreen *>(s)->vm(); }};
    t[S("src/naljepnice/widgets/sheet_maker_widget_ui.cpp:SheetMakerWidgetUi::SheetMakerWidgetUi")] = {
        S("labels"), [](QWidget *s) { return s->findChild<NeuUploadOverlay *>(S("printProgress")); },
        [](QWidget *) -> QObject * { return nullptr; }};
    return t;
}

bool inside(const QWidget *w, const QWidget *layer)
{
    for (; w; w = w->parentWidget())
        if (w == layer)
            return true;
    return false;
}

} // namespace

class TstServerBusyDialogKeys : public QObject
{
    Q_OBJECT
    DemoApp m_app;

private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        QVERIFY(m_app.start());
        AppServices::setCurrent(m_app.services.get());
    }
    void cleanupTestCase() { AppServices::setCurrent(nullptr); }

    void busyLayerKeepsTheKeys_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : busyRows().keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void busyLayerKeepsTheKeys()
    {
        QFETCH(QString, name);
        const BusyRow row = busyRows().value(name);
        QWidget window;
        window.resize(1366, 768);
        auto *screen = makeScreen(row.key, *m_app.services);
        screen->setParent(&window);
        screen->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY_WITH_TIMEOUT(allAnswered(m_app.services->apiClient()), 15000);
        NeuUploadOverlay *layer = row.layer(screen);
        QVERIFY(layer);

        // A field of the screen has the focus, as when a person starts a job from it.
        QLineEdit *beneath = nullptr;
        for (QLineEdit *e : screen->findChildren<QLineEdit *>())
            if (e->isVisible() && e->isEnabled() && !inside(e, layer))
                beneath = e;
        if (beneath)
            beneath->setFocus();

        QSignalBlocker still(row.model(screen));
        int stopped = 0;
        layer->setCancel([&stopped] { ++stopped; });
        layer->setState(true, QStringLiteral("Upload na server…"), 0.4);
        QTRY_VERIFY(inside(QApplication::focusWidget(), layer));
        for (int i = 0; i < 6; ++i) {
            userKey(&window, i % 2 ? Qt::Key_Backtab : Qt::Key_Tab, i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
            QVERIFY2(inside(QApplication::focusWidget(), layer),
                     qPrintable(QStringLiteral("Tab %1 left the layer for %2")
                                    .arg(i)
                                    .arg(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                     : "nothing")));
        }
        // Letters typed meanwhile reach no field beneath.
        const QString before = beneath ? beneath->text() : QString();
        userTypeFocused(&window, QStringLiteral("abc"));
        if (beneath)
            QCOMPARE(beneath->text(), before);
        QCOMPARE(stopped, 0);
        // Escape stops the job, as "Odustani" does.
        QTRY_VERIFY(layer->cancelButton() && layer->cancelButton()->isVisible());
        userKey(&window, Qt::Key_Escape);
        QCOMPARE(stopped, 1);
        layer->setState(false, QString(), std::nullopt);
    }
};

QTEST_MAIN(TstServerBusyDialogKeys)
#include "tst_server_busy_dialog_keys.moc"

// The limits of typed texts, as a user meets them: every field whose text
// the server stores stops at its limit in the shared table, or counts
// towards it, and says it before anything is saved. The walk finds every
// editor of the screens and dialogs that hold the table's fields, so a new
// field without a limit fails here.
#include "db/user_rights.h"
#include "admin/screens/users_tab.h"
#include "admin/screens/version_admin_screen.h"
#include "app/widgets/field_limit_note.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "core/company/company_profile_api.h"
#include "core/company/company_profile_store.h"
#include "core/offers/ponuda_api.h"
#include "core/preferences.h"
#include "core/sales/sales_api.h"
#include "core/stock/order_inquiry_prefs.h"
#include "core/stock/stock_api.h"
#include "core/text/field_limit_check.h"
#include "db/app_info_service.h"
#include "db/user_activity_logger.h"
#include "db/user_service.h"
#include "features/daily_sales/widgets/unos/email_recipients_card.h"
#include "features/settings/screens/daily_sales_schedule_screen.h"
#include "features/wholesale/widgets/wholesale_exclusion_rules_dialog.h"
#include "features/settings/screens/order_mail_settings_screen.h"
#include "features/settings/screens/order_recipients_screen.h"
#include "features/zaliha_i_narudzbe/screens/stock_orders_admin_screen.h"
#include "features/zaliha_i_narudzbe/vm/stock_orders_admin_vm.h"
#include "naljepnice/screens/custom_label_type_screen.h"
#include "ponude/screens/artikli_cijene_screen.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/screens/doc_parse_profiles_screen.h"
#include "ponude/screens/doc_parse_teach_screen.h"
#include "ponude/screens/dobavljaci_screen.h"
#include "ponude/screens/kupci_screen.h"
#include "ponude/screens/ponuda_settings_screen.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "features/zaliha_i_narudzbe/screens/supplier_inquiry_dialog.h"
#include "povrat_robe/screens/povrat_robe_screen.h"
#include "servisni_obrazac/data/servis_api.h"
#include "servisni_obrazac/models/servis_values.h"
#include "servisni_obrazac/screens/pdf_settings_screen.h"
#include "servisni_obrazac/screens/servis_form_screen.h"
#include "servisni_obrazac/utils/servis_pdf_names.h"
#include "support/manual_one_shot_timer.h"
#include "support/povrat_fixture.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"
#include "support_dialog.h"
#include "utils/hr_format.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTest>
#include <atomic>
#include <map>
#include <set>

namespace {

namespace limits = tesmor::limits;

// How a walk names an editor: its field's label, or its hint.
QString nameOf(const QWidget *editor)
{
    for (const QWidget *w = editor; w; w = w->parentWidget())
        if (const auto *f = qobject_cast<const NeuField *>(w))
            return f->params().label.isEmpty() ? f->params().hint : f->params().label;
    if (const auto *l = qobject_cast<const QLineEdit *>(editor))
        return l->placeholderText();
    if (const auto *m = qobject_cast<const QPlainTextEdit *>(editor))
        return m->placeholderText();
    return editor->objectName();
}

// The editors under `root` a user can type into that have no limit, by name,
// but for those `exempt` names.
QStringList unlimitedEditors(const QWidget *root, const QSet<QString> &exempt)
{
    QStringList out;
    for (const QLineEdit *l : root->findChildren<QLineEdit *>())
        if (!l->isReadOnly() && !FieldLimitNote::of(l) && !exempt.contains(nameOf(l)))
            out << nameOf(l);
    for (const QPlainTextEdit *m : root->findChildren<QPlainTextEdit *>())
        if (!m->isReadOnly() && !FieldLimitNote::of(m) && !exempt.contains(nameOf(m)))
            out << nameOf(m);
    return out;
}

// The limits the editors under `root` hold, each checked: one line or
// several, a paste past the limit keeps what fits and says how many
// characters were left out of which field.
std::set<const limits::FieldLimit *> limitsUnder(const QWidget *root)
{
    std::set<const limits::FieldLimit *> out;
    for (const FieldLimitNote *note : root->findChildren<FieldLimitNote *>()) {
        if (!note->editor())
            continue;
        out.insert(&note->limit());
        auto *l = qobject_cast<QLineEdit *>(note->editor());
        auto *m = qobject_cast<QPlainTextEdit *>(note->editor());
        if (l && !note->stopsLine())
            out.erase(&note->limit());
        QWidget *editor = note->editor();
        // Filled by the program (a checksum after an upload).
        if ((l && l->isReadOnly()) || (m && m->isReadOnly()) || !editor->isEnabled())
            continue;
        const int most = note->limit().maxChars;
        const QString before = l ? l->text() : m ? m->toPlainText() : QString();
        // Digits: every field takes them (a checksum takes no other letter).
        QApplication::clipboard()->setText(QString(most + 7, QChar(u'1')));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        const QString said = QString::fromUtf8("7 znakova nije uneseno u polje „") +
                             QString::fromUtf8(note->limit().label.data(), qsizetype(note->limit().label.size())) +
                             QString::fromUtf8("“: ");
        const qsizetype kept = l ? l->text().size() : m ? m->toPlainText().size() : 0;
        if (kept != most || !note->text().startsWith(said))
            out.erase(&note->limit());
        if (l)
            l->setText(before);
        else if (m)
            m->setPlainText(before);
    }
    return out;
}

// Closes the dialog that shows `content`.
void closeDialogOf(QWidget *content)
{
    NeuModalOverlay *overlay = nullptr;
    for (QWidget *w = content; w && !overlay; w = w->parentWidget())
        overlay = qobject_cast<NeuModalOverlay *>(w);
    QVERIFY(overlay);
    overlay->finish(NeuModalOverlay::None);
}

QStringList snacksUnder(const QWidget *root)
{
    QStringList out;
    for (const NeuSnackBar *s : root->window()->findChildren<NeuSnackBar *>())
        out << s->message();
    return out;
}

// A server that answers every request with an empty success and counts
// the service forms it is asked to store.
struct Server
{
    TestServer server;
    std::atomic<int> creates{0};
    std::atomic<int> catalogueSaves{0};
    Server()
    {
        for (const char *path : {"/public/kupac_create.php", "/public/dobavljaci_create.php", "/public/artikl_create.php"})
            server.post(path, [this](const httplib::Request &, httplib::Response &res) {
                ++catalogueSaves;
                TestServer::json(res, Json{{"ok", true}, {"data", {{"id", 5}}}});
            });
        for (const char *path : {"/public/kupci_list.php", "/public/dobavljaci_search1.php",
                                 "/public/primke_suppliers.php", "/public/artikli_list.php"})
            server.get(path, [](const httplib::Request &, httplib::Response &res) {
                TestServer::json(res, Json{{"ok", true}, {"data", Json::array()}});
            });
        server.get("/public/order_list.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", {{"items", Json::array({Json{{"id", 7}, {"status", "sent"}}})}}}});
        });
        server.get("/public/order_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true},
                                       {"data",
                                        {{"order", {{"id", 7}, {"status", "sent"}, {"note", "Hitno"}}},
                                         {"lines", Json::array({Json{{"id", 70}, {"sku", "K1"}, {"naziv", "Kabel"},
                                                                     {"qty", 4}, {"supplier_id", 2}}})}}}});
        });
        server.post("/public/servis_forms/create.php", [this](const httplib::Request &, httplib::Response &res) {
            ++creates;
            TestServer::json(res, Json{{"ok", true}, {"data", {{"id", 41}}}});
        });
        server.post("/public/logs/create.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}});
        });
        server.get("/public/daily_sales_schedule_get.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true},
                                       {"data",
                                        {{"schedule",
                                          {{"id", 1}, {"name", "Dnevni"}, {"is_active", 1}, {"days_mask", 127},
                                           {"grace_minutes", 3}, {"send_for", "today"}, {"times", {"19:00"}},
                                           {"recipients", {"a@b.hr"}}}}}}});
        });
        server.get("/public/primke_supplier_emails.php", [](const httplib::Request &, httplib::Response &res) {
            TestServer::json(res, Json{{"ok", true}, {"data", Json::array()}});
        });
    }
};

} // namespace

class TstFieldLimits : public QObject
{
    Q_OBJECT
private slots:
    // The walk finds a field without a limit however it is made: a form
    // field without one, one whose limit a later change took away, a plain
    // line and a plain text box; a field with its limit passes.
    void aFieldWithoutLimitIsFound()
    {
        QWidget root;
        auto *limited = new NeuField({.label = QStringLiteral("Opis kvara"), .maxLines = 3,
                                      .limit = &limits::servis::opisKvara},
                                     &root);
        QVERIFY(unlimitedEditors(&root, {}).isEmpty());
        QCOMPARE(limitsUnder(&root), std::set<const limits::FieldLimit *>{&limits::servis::opisKvara});

        auto *bare = new NeuField({.label = QStringLiteral("Bez granice")}, &root);
        auto *changed = new NeuField({.label = QStringLiteral("Promijenjeno"), .limit = &limits::servis::ime}, &root);
        NeuFieldParams p = changed->params();
        p.limit = nullptr;
        changed->setParams(p);
        auto *line = new QLineEdit(&root);
        line->setPlaceholderText(QStringLiteral("Obični redak"));
        auto *box = new QPlainTextEdit(&root);
        box->setPlaceholderText(QStringLiteral("Obični tekst"));
        QStringList found = unlimitedEditors(&root, {});
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("Bez granice"), QStringLiteral("Obični redak"),
                                     QStringLiteral("Obični tekst"), QStringLiteral("Promijenjeno")}));
        QCOMPARE(changed->lineEdit()->maxLength(), 32767);
        // A limit the line does not stop at is no limit.
        auto *loose = new NeuField({.label = QStringLiteral("Labavo"), .limit = &limits::servis::model}, &root);
        loose->lineEdit()->setValidator(nullptr);
        QVERIFY(!limitsUnder(&root).count(&limits::servis::model));
        Q_UNUSED(limited);
        Q_UNUSED(bare);
        Q_UNUSED(line);
        Q_UNUSED(box);
    }

    // Every field of the table, on the form or dialog that holds it, and no
    // field there without its limit (dates are read as dates; the support
    // subject goes only into the user's own mail program).
    void everyTableFieldHasItsLimit()
    {
        Server s;
        TestEnv env;
        auto client = env.client(s.server.baseUrl());
        std::set<const limits::FieldLimit *> found;

        ServisApi servisApi(*client);
        UserActivityLogger logger(*client, *env.prefs);
        ServisFormScreen servis(servisApi, *env.prefs, logger);
        QCOMPARE(unlimitedEditors(&servis, {QStringLiteral("Datum predaje"), QStringLiteral("Datum kupnje")}),
                 QStringList());
        const auto servisLimits = limitsUnder(&servis);
        found.insert(servisLimits.begin(), servisLimits.end());

        OrderMailSettingsScreen mail(*env.prefs, std::make_unique<ManualOneShotTimer>());
        QCOMPARE(unlimitedEditors(&mail, {}), QStringList());
        const auto mailLimits = limitsUnder(&mail);
        found.insert(mailLimits.begin(), mailLimits.end());

        QWidget window;
        window.resize(1200, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        StockApi stockApi(*client);
        SupplierInquiryVM::Group group;
        group.orderId = 1;
        group.supplierId = 1;
        group.name = QStringLiteral("Dobavljač 1");
        tesmor::fireAndForget(showSupplierInquiryDialog(&window, stockApi, *env.prefs, group), "inquiry");
        QWidget *inquiry = nullptr;
        QTRY_VERIFY((inquiry = window.findChild<QWidget *>(QStringLiteral("SupplierInquiryBody"))));
        QCOMPARE(unlimitedEditors(inquiry, {}), QStringList());
        const auto inquiryLimits = limitsUnder(inquiry);
        found.insert(inquiryLimits.begin(), inquiryLimits.end());
        closeDialogOf(inquiry);
        QTRY_VERIFY(!window.findChild<QWidget *>(QStringLiteral("SupplierInquiryBody")));

        SupportDialogActions actions;
        actions.send = [](std::optional<QString>, QString, QString, std::optional<QString>) -> QCoro::Task<void> {
            co_return;
        };
        tesmor::fireAndForget(SupportDialog::open(&window, QStringLiteral("Ana"), actions, QStringLiteral("1.0.0")),
                              "support");
        QTRY_VERIFY(SupportDialog::current());
        QCOMPARE(unlimitedEditors(SupportDialog::current(), {QStringLiteral("Tema (opcionalno)")}), QStringList());
        const auto supportLimits = limitsUnder(SupportDialog::current());
        found.insert(supportLimits.begin(), supportLimits.end());
        closeDialogOf(SupportDialog::current());
        QTRY_VERIFY(!SupportDialog::current());

        // The catalogue's forms: customers, suppliers, article templates
        // (added, and edited); an article's figures are read as numbers.
        PonudaApi ponudaApi(*client, *env.prefs);
        const auto walkDialog = [&](const std::shared_ptr<CatalogueFormDialog> &dialog, const QSet<QString> &exempt) {
            QVERIFY(dialog && dialog->isOpen());
            QCOMPARE(unlimitedEditors(dialog->overlay, exempt), QStringList());
            const auto dialogLimits = limitsUnder(dialog->overlay);
            found.insert(dialogLimits.begin(), dialogLimits.end());
            dialog->close();
            QTRY_VERIFY(!dialog->isOpen());
        };
        auto *kupci = new KupciScreen(ponudaApi, logger, UserRights{}, &window);
        kupci->_showKupacDialog();
        walkDialog(kupci->openDialog(), {});
        auto *dobavljaci = new DobavljaciScreen(ponudaApi, logger, UserRights{}, &window);
        dobavljaci->_showDobavljacDialog();
        walkDialog(dobavljaci->openDialog(), {});
        // A supplier's purchase e-mails.
        DobavljacPrijedlog withOib;
        withOib.naziv = QStringLiteral("Elektro d.o.o.");
        withOib.oib = QStringLiteral("12345678901");
        tesmor::fireAndForget(dobavljaci->_showPrimkeSupplierEmailsDialog(withOib), "purchase e-mails");
        QTRY_VERIFY(dobavljaci->emailsDialog());
        QCOMPARE(unlimitedEditors(dobavljaci->emailsDialog(), {}), QStringList());
        const auto purchaseLimits = limitsUnder(dobavljaci->emailsDialog());
        found.insert(purchaseLimits.begin(), purchaseLimits.end());
        closeDialogOf(dobavljaci->emailsDialog());
        QTRY_VERIFY(!dobavljaci->emailsDialog());
        auto *artikli = new ArtikliCijeneScreen(ponudaApi, stockApi, logger, UserRights{}, &window);
        artikli->_showAddArtiklDialog();
        walkDialog(artikli->openDialog(),
                   {QString::fromUtf8("Nabavna (€)"), QStringLiteral("Rabat (%)"), QString::fromUtf8("Marža (%)"),
                    QString::fromUtf8("Kupčev rabat (%)"), QStringLiteral("PDV (%)"), QString::fromUtf8("VPC (€)"),
                    QString::fromUtf8("MPC (€)")});
        ArtiklPredlozak template_;
        template_.id = 3;
        template_.sifra = QStringLiteral("K-1");
        template_.naziv = QStringLiteral("Kabel");
        artikli->_showEditDialog(template_);
        walkDialog(artikli->openDialog(), {});

        // The goods return: its supplier (a new one is added by that name),
        // note and items; the quantity is read as a number.
        PovratFixture povratServices;
        PovratRobeScreen povrat(povratServices.services());
        QCOMPARE(unlimitedEditors(&povrat, {QString::fromUtf8("Količina")}), QStringList());
        const auto povratLimits = limitsUnder(&povrat);
        found.insert(povratLimits.begin(), povratLimits.end());

        // An order's note in the orders' administration (its quantities,
        // while edited, are read as numbers).
        StockOrdersAdminScreen orders(stockApi, *env.prefs, true);
        tesmor::fireAndForget(orders.vm().select(7), "order");
        QTRY_VERIFY(orders.vm().detail().has_value());
        QTRY_VERIFY(orders.noteField());
        QCOMPARE(unlimitedEditors(orders.detailPanel(), {}).join(u'|'), QString());
        const auto orderLimits = limitsUnder(orders.detailPanel());
        found.insert(orderLimits.begin(), orderLimits.end());

        // The orders' mail recipients.
        OrderRecipientsScreen recipients(stockApi, UserRights(false, true, 1));
        QCOMPARE(unlimitedEditors(&recipients, {}), QStringList());
        const auto recipientLimits = limitsUnder(&recipients);
        found.insert(recipientLimits.begin(), recipientLimits.end());

        // The users screen's form (a user's role is picked from a list).
        env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
        UserService userService(*client);
        auto *users = new UsersTab(userService, *env.prefs, logger, &window);
        tesmor::fireAndForget(users->showUserDialog(std::nullopt), "user form");
        NeuField *userName = nullptr;
        QTRY_VERIFY((userName = window.findChild<NeuField *>(QStringLiteral("dialogUsername"))));
        QWidget *userForm = userName->parentWidget();
        QCOMPARE(unlimitedEditors(userForm, {}), QStringList());
        const auto userLimits = limitsUnder(userForm);
        found.insert(userLimits.begin(), userLimits.end());
        closeDialogOf(userForm);
        QTRY_VERIFY(!window.findChild<NeuField *>(QStringLiteral("dialogUsername")));

        // The company profile and the offers' payment settings (the minimal
        // margin is read as a number).
        env.prefs->setString(QStringLiteral("role"), QStringLiteral("manager"));
        CompanyProfileApi profileApi(*client);
        CompanyProfileStore profileStore(profileApi, *env.prefs);
        PonudaSettingsScreen profile(profileApi, profileStore, ponudaApi, *env.prefs);
        QCOMPARE(unlimitedEditors(&profile, {QStringLiteral("Minimalna marža (%)")}), QStringList());
        const auto profileLimits = limitsUnder(&profile);
        found.insert(profileLimits.begin(), profileLimits.end());

        // The daily report's schedule: its name and the address being added.
        SalesApi salesApi(*client);
        DailySalesScheduleScreen schedule(salesApi);
        // The address field is part of the form once the schedule is loaded.
        QTRY_VERIFY(schedule.findChildren<NeuField *>().size() >= 2);
        QCOMPARE(unlimitedEditors(&schedule, {}), QStringList());
        const auto scheduleLimits = limitsUnder(&schedule);
        found.insert(scheduleLimits.begin(), scheduleLimits.end());

        // A program version's form (an administrator's).
        env.prefs->setString(QStringLiteral("role"), QStringLiteral("admin"));
        AppInfoService appInfo(*client);
        VersionAdminScreen versions(appInfo, *env.prefs, logger, {}, {});
        // Its form card is placed by the width it is shown at.
        versions.resize(1200, 900);
        versions.show();
        QVERIFY(QTest::qWaitForWindowExposed(&versions));
        QTRY_VERIFY(versions.findChild<NeuField *>(QStringLiteral("versionField0")));
        QCOMPARE(unlimitedEditors(&versions, {}), QStringList());
        const auto versionLimits = limitsUnder(&versions);
        found.insert(versionLimits.begin(), versionLimits.end());

        // The daily report's recipients card (its address field).
        EmailRecipientsCard reportRecipients(nullptr);
        QCOMPARE(unlimitedEditors(&reportRecipients, {}), QStringList());
        const auto reportLimits = limitsUnder(&reportRecipients);
        found.insert(reportLimits.begin(), reportLimits.end());

        // A wholesale exclusion rule's editor (its priority is read as a number).
        tesmor::fireAndForget(WholesaleExclusionRulesDialog::openEditor(&window, std::nullopt), "rule editor");
        NeuField *rulePattern = nullptr;
        QTRY_VERIFY((rulePattern = [&]() -> NeuField * {
            for (NeuField *f : window.findChildren<NeuField *>())
                if (f->params().label == QStringLiteral("Uzorak"))
                    return f;
            return nullptr;
        }()));
        QWidget *ruleForm = rulePattern->parentWidget()->parentWidget();
        QCOMPARE(unlimitedEditors(ruleForm, {QStringLiteral("Prioritet")}), QStringList());
        const auto ruleLimits = limitsUnder(ruleForm);
        found.insert(ruleLimits.begin(), ruleLimits.end());
        closeDialogOf(rulePattern);
        QTRY_VERIFY(!window.findChildren<NeuField *>().contains(rulePattern));

        // A supplier document's profile, in its editor and in the teach
        // wizard (the test text and the sample row are read, not stored).
        DocParseApi docParseApi(*client);
        auto *profiles = new DocParseProfilesScreen(docParseApi, *env.prefs, &window);
        profiles->resize(1100, 800);
        profiles->show();
        QTRY_VERIFY(profiles->newButton()->isEnabled());
        userClickCentre(profiles->newButton(), QRectF(profiles->newButton()->rect()));
        QTRY_VERIFY(profiles->openDialog() && profiles->openDialog()->isOpen());
        QCOMPARE(unlimitedEditors(profiles->openDialog()->overlay, {QStringLiteral("Test box")}), QStringList());
        const auto profileEditorLimits = limitsUnder(profiles->openDialog()->overlay);
        found.insert(profileEditorLimits.begin(), profileEditorLimits.end());
        profiles->openDialog()->close();
        QTRY_VERIFY(!profiles->openDialog() || !profiles->openDialog()->isOpen());
        DocParseTeachScreen teach(docParseApi, QStringLiteral("Elektro d.o.o., Zagreb\nPonuda broj: 7\n1 Kabel KOM 2"), 1,
                                  QStringLiteral("Tesmor"), std::make_shared<std::optional<QString>>());
        std::set<const limits::FieldLimit *> teachLimits = limitsUnder(&teach);
        QCOMPARE(unlimitedEditors(&teach, {QStringLiteral("Sample stavka (1 red)"),
                                           QStringLiteral("Test box (raw_text ili sample)")}),
                 QStringList());
        for (const auto *f : limits::vendorProfile::kProfile)
            QVERIFY2(teachLimits.count(f), std::string(f->label).c_str());

        for (const auto *f : limits::kAll)
            QVERIFY2(found.count(f), std::string(f->label).c_str());
        QCOMPARE(found.size(), limits::kAll.size());

        // The fields only this client stores: a label type's name (its
        // sizes are read as numbers).
        std::set<const limits::FieldLimit *> clientOnly;
        CustomLabelTypeScreen labelTypes(*env.prefs, logger);
        QCOMPARE(unlimitedEditors(&labelTypes, {QString::fromUtf8("Širina (mm)"), QStringLiteral("Visina (mm)"),
                                                QStringLiteral("Horizontalni rub (mm)"),
                                                QStringLiteral("Vertikalni rub (mm)")}),
                 QStringList());
        const auto labelLimits = limitsUnder(&labelTypes);
        clientOnly.insert(labelLimits.begin(), labelLimits.end());
        // The service PDFs' name settings (the folder is chosen, not typed).
        PdfSettingsScreen pdfNames(*env.prefs);
        QCOMPARE(unlimitedEditors(&pdfNames, {}), QStringList());
        const auto nameLimits = limitsUnder(&pdfNames);
        clientOnly.insert(nameLimits.begin(), nameLimits.end());
        for (const auto *f : limits::kClientOnly)
            QVERIFY2(clientOnly.count(f), std::string(f->label).c_str());
        QCOMPARE(clientOnly.size(), limits::kClientOnly.size());
    }

    // A thousand lines of fault description pasted: the field keeps the
    // first 20.000 characters and says how many were left out of it, the
    // next edit counts again, and what was kept is saved.
    void aLongServiceDescriptionKeepsWhatFits()
    {
        Server s;
        TestEnv env;
        QTemporaryDir pdfDir;
        env.prefs->setInt(QStringLiteral("user_id"), 7);
        env.prefs->setString(servis::kFolderKey, pdfDir.path());
        auto client = env.client(s.server.baseUrl());
        ServisApi api(*client);
        UserActivityLogger logger(*client, *env.prefs);
        ServisFormScreen screen(api, *env.prefs, logger, {}, [](QString) -> QCoro::Task<bool> { co_return true; });
        screen.resize(1366, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        NeuField *opis = screen.field(servis::keys::opisKvara);
        QCOMPARE(opis->limitText(), QStringLiteral("0 / 20.000 znakova"));

        QString lines;
        for (int i = 1; i <= 1000; ++i)
            lines += QStringLiteral("Redak %1: uređaj se gasi nakon nekoliko minuta rada, ventilator bruji.\n").arg(i);
        userPaste(opis->editor(), lines);
        QCOMPARE(opis->text(), lines.left(20000));
        QCOMPARE(lines.size() - 20000, 51893);
        QCOMPARE(opis->limitText(),
                 QString::fromUtf8("51.893 znaka nisu unesena u polje „Opis kvara“: najviše 20.000 znakova."));
        QVERIFY(!opis->overLimit());
        QCOMPARE(screen.state()->hasUnsavedWork(), true);
        saveTestShot(&screen, QStringLiteral("servis_form_description_cut_to_limit"));
        // A key at the limit is left out as well; one taken away is counted.
        QTest::keyClick(opis->editor(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(opis->editor(), Qt::Key_X);
        QCOMPARE(opis->text().size(), 20000);
        QCOMPARE(opis->limitText(), QString::fromUtf8("1 znak nije unesen u polje „Opis kvara“: najviše 20.000 znakova."));
        QTest::keyClick(opis->editor(), Qt::Key_Backspace);
        QCOMPARE(opis->limitText(), QStringLiteral("19.999 / 20.000 znakova"));

        userClickCentre(screen.saveButton(), QRectF(QPointF(0, 0), QSizeF(screen.saveButton()->size())));
        QTRY_VERIFY2(s.creates.load() == 1, qPrintable(snacksUnder(&screen).join(u'|')));
        // The save writes its document with the preferences of this test.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state()->busy(), 30000);
        QTRY_VERIFY(allAnswered(*client));
    }

    // The same in characters of two bytes: counted as the user counts them.
    // And several lines that a paste takes in the middle keep the text
    // around it: the end of what was pasted goes.
    void severalLinesKeepWhatFitsWhereverPasted()
    {
        QWidget window;
        window.resize(700, 300);
        auto *field = new NeuField({.label = QStringLiteral("Napomena"), .maxLines = 3, .limit = &limits::orders::note},
                                   &window);
        field->setGeometry(10, 10, 600, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        userPaste(field->editor(), QString(2000, QChar(u'č')));
        QCOMPARE(field->limitText(), QStringLiteral("2.000 / 2.000 znakova"));
        field->setText(QStringLiteral("Početak kraj"));
        auto *edit = field->textEdit();
        edit->setFocus();
        QTextCursor at = edit->textCursor();
        at.setPosition(8);
        edit->setTextCursor(at);
        QApplication::clipboard()->setText(QString(1980, QChar(u'ž')) + QStringLiteral("ABCDEFGHIJKLMN"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("Početak ") + QString(1980, QChar(u'ž')) + QStringLiteral("ABCDEFGHkraj"));
        QCOMPARE(field->limitText(), QString::fromUtf8("6 znakova nije uneseno u polje „Napomena“: najviše 2.000 znakova."));
        // One step of undo takes the paste back whole.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("Početak kraj"));
    }

    // A name takes no character that reorders the text around it (a
    // right-to-left override would show and print "Elektro odnarg" as
    // "Elektro grando"), typed or pasted, and says so beside it as for any
    // character left out; other texts keep them.
    void namesLeaveOutDirectionControls_data()
    {
        QTest::addColumn<quintptr>("limit");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("said");
        const QString reversed = QString::fromUtf8("Elektro \u202Eodnarg\u202C d.o.o.");
        QTest::newRow("supplier's name") << quintptr(&limits::catalogue::naziv) << reversed
                                         << QStringLiteral("Elektro odnarg d.o.o.")
                                         << QString::fromUtf8("2 znaka nisu unesena u polje „Naziv“: znakovi za smjer "
                                                              "pisma nisu dopušteni.");
        QTest::newRow("isolate and mark") << quintptr(&limits::servis::prezime)
                                          << QString::fromUtf8("\u2067Horvat\u2069\u200F")
                                          << QStringLiteral("Horvat")
                                          << QString::fromUtf8("3 znaka nisu unesena u polje „Prezime“: znakovi za smjer "
                                                               "pisma nisu dopušteni.");
        QTest::newRow("a subject is no name") << quintptr(&limits::inquiry::subject) << reversed
                                              << reversed << QString();
    }
    void namesLeaveOutDirectionControls()
    {
        QFETCH(quintptr, limit);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QFETCH(QString, said);
        QWidget window;
        window.resize(600, 200);
        const auto *f = reinterpret_cast<const limits::FieldLimit *>(limit);
        auto *field = new NeuField({.label = QString::fromUtf8(f->label.data(), qsizetype(f->label.size())), .limit = f},
                                   &window);
        field->setGeometry(10, 10, 500, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        userPaste(field->lineEdit(), pasted);
        QCOMPARE(field->text(), kept);
        QCOMPARE(field->limitText(), said);
        // Typed: the key's character is left out, the next key clears what was said.
        field->lineEdit()->end(false);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(0x202E)));
        QApplication::sendEvent(field->lineEdit(), &press);
        QCOMPARE(field->text().endsWith(QChar(0x202E)), said.isEmpty());
        if (!said.isEmpty())
            QCOMPARE(field->limitText(), QString::fromUtf8("1 znak nije unesen u polje „") + field->params().label +
                                             QString::fromUtf8("“: znakovi za smjer pisma nisu dopušteni."));
        QTest::keyClick(field->lineEdit(), Qt::Key_X);
        QCOMPARE(field->limitText(), QString());
    }

    // A catalogue form's fields keep what fits (a supplier's contact on one
    // line, its address on two); an e-mail of two-byte letters, longer in
    // bytes, is refused by its label and limit when the user saves, with
    // nothing sent. Within the limits, it saves.
    void catalogueFormsSayTheirLimitsBeforeSaving()
    {
        Server s;
        TestEnv env;
        env.prefs->setInt(QStringLiteral("user_id"), 1);
        auto client = env.client(s.server.baseUrl());
        PonudaApi api(*client, *env.prefs);
        UserActivityLogger logger(*client, *env.prefs);
        DobavljaciScreen screen(api, logger, UserRights(false, true, 1));
        screen.resize(1200, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen._showDobavljacDialog();
        QTRY_VERIFY(screen.openDialog() && screen.openDialog()->isOpen());
        const QList<NeuField *> fields = screen.dialogFields();
        QCOMPARE(fields.size(), 5);
        fields[0]->setText(QStringLiteral("Elektro d.o.o."));

        userPaste(fields[1]->editor(), QString(600, QChar(u'k')));
        QCOMPARE(fields[1]->text().size(), 500);
        QCOMPARE(fields[1]->limitText(),
                 QString::fromUtf8("100 znakova nije uneseno u polje „Kontakt osoba“: najviše 500 znakova."));

        // The address, on two lines, keeps what fits as well.
        userPaste(fields[4]->editor(), QStringLiteral("Ulica 1\n") + QString(501, QChar(u'ž')));
        QCOMPARE(fields[4]->text(), QStringLiteral("Ulica 1\n") + QString(492, QChar(u'ž')));
        QCOMPARE(fields[4]->limitText(),
                 QString::fromUtf8("9 znakova nije uneseno u polje „Adresa“: najviše 500 znakova."));

        const struct
        {
            int field;
            QString text;
            QString refusal;
        } cases[] = {
            {2, QString(200, QChar(u'č')) + QStringLiteral("@tesmor.hr"),
             QString::fromUtf8("E-mail je predug: najviše 254 znaka.")},
        };
        for (const auto &c : cases) {
            userPaste(fields[c.field]->editor(), c.text);
            QTRY_COMPARE(fields[c.field]->limitText(), c.refusal);
            userClickCentre(screen.openDialog()->saveButton,
                            QRectF(QPointF(0, 0), QSizeF(screen.openDialog()->saveButton->size())));
            QTRY_VERIFY2(snacksUnder(&screen).contains(c.refusal), qPrintable(snacksUnder(&screen).join(u'|')));
            // The field the refusal names is where the user goes on.
            QTRY_VERIFY(fields[c.field]->editor()->hasFocus());
            QTRY_VERIFY(allAnswered(*client));
            QCOMPARE(s.catalogueSaves.load(), 0);
            QVERIFY(screen.openDialog()->isOpen());
            userPaste(fields[c.field]->editor(), c.field == 2 ? QStringLiteral("nabava@tesmor.hr") : QStringLiteral("Ulica 1"));
            QTRY_VERIFY(!fields[c.field]->overLimit());
            QTRY_VERIFY_WITH_TIMEOUT(snacksUnder(&screen).isEmpty(), 20000);
        }
        userClickCentre(screen.openDialog()->saveButton,
                        QRectF(QPointF(0, 0), QSizeF(screen.openDialog()->saveButton->size())));
        QTRY_COMPARE(s.catalogueSaves.load(), 1);
    }

    // A Reply-To address stops at 254 characters, says so, and one longer in
    // bytes (an address of "č") is refused by its limit, not stored.
    void replyToStopsAtItsLimit()
    {
        TestEnv env;
        QWidget window;
        window.resize(1000, 900);
        auto *screen = new OrderMailSettingsScreen(*env.prefs, std::make_unique<ManualOneShotTimer>(), &window);
        screen->resize(1000, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        NeuField *field = nullptr;
        for (NeuField *f : screen->findChildren<NeuField *>())
            if (f->params().limit == &limits::inquiry::replyTo)
                field = f;
        QVERIFY(field);
        const QString address = QString(299 - 10, QChar(u'a')) + QStringLiteral("@tesmor.hr");
        userPaste(field->lineEdit(), address);
        QCOMPARE(field->text().size(), 254);
        QCOMPARE(field->limitText(),
                 QString::fromUtf8("45 znakova nije uneseno u polje „Reply-To adresa“: najviše 254 znaka."));

        userPaste(field->lineEdit(), QString(200, QChar(u'č')) + QStringLiteral("@tesmor.hr"));
        QCOMPARE(field->limitText(), QStringLiteral("Reply-To adresa je preduga: najviše 254 znaka."));
        const auto *add = field->findChild<NeuSoftButton *>();
        QVERIFY(add);
        userClickCentre(const_cast<NeuSoftButton *>(add), QRectF(QPointF(0, 0), QSizeF(add->size())));
        QTRY_VERIFY(snacksUnder(screen).contains(QStringLiteral("Reply-To adresa je preduga: najviše 254 znaka.")));
        QCOMPARE(env.prefs->getStringList(order_inquiry::kReplyToKey).value_or(QStringList()),
                 QStringList());
    }

    // What a paste left out is said until the next edit of the field,
    // however soon that edit comes: one at once after the cut, one after a
    // paste that changed nothing (the field full already).
    void aCutIsSaidUntilTheNextEdit()
    {
        QWidget window;
        window.resize(600, 200);
        NeuFieldParams fp;
        fp.label = QStringLiteral("Reply-To adresa");
        fp.limit = &limits::inquiry::replyTo;
        auto *field = new NeuField(fp, &window);
        field->setGeometry(10, 10, 500, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString cut = QString::fromUtf8("6 znakova nije uneseno u polje „Reply-To adresa“: najviše 254 znaka.");
        const QString longAddress = QString(250, QChar(u'a')) + QStringLiteral("@tesmor.hr");
        userPaste(field->lineEdit(), longAddress);
        QCOMPARE(field->limitText(), cut);
        userPaste(field->lineEdit(), QStringLiteral("nabava@tesmor.hr"));
        QCOMPARE(field->limitText(), QString());

        userPaste(field->lineEdit(), longAddress);
        QCOMPARE(field->limitText(), cut);
        userPaste(field->lineEdit(), longAddress); // the same 254 characters again
        QCOMPARE(field->limitText(), cut);
        QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
        QCOMPARE(field->text().size(), 253);
        QVERIFY(field->limitText() != cut);
    }
};

QTEST_MAIN(TstFieldLimits)
#include "tst_field_limits.moc"

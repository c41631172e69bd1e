// The shop's long and odd texts pasted where users pasted them: a customer
// name of 600 characters into the customer's "Naziv" (kept to its limit,
// the field saying what was left out), an address of two lines into a
// one-line field (one line), a return's note of every script (kept exactly)
// and a service description of 1,000 lines (counted towards its limit and
// named in red past it).
#include "app/widgets/neu_field.h"
#include "app/widgets/one_line_text.h"
#include "core/offers/ponuda_api.h"
#include "core/text/field_limit_check.h"
#include "core/text/field_limits.h"
#include "db/user_activity_logger.h"
#include "db/user_rights.h"
#include "ponude/screens/kupci_screen.h"
#include "ponude/widgets/catalogue_dialogs.h"
#include "povrat_robe/screens/povrat_robe_screen.h"
#include "servisni_obrazac/data/servis_api.h"
#include "servisni_obrazac/models/servis_values.h"
#include "servisni_obrazac/screens/servis_form_screen.h"
#include "support/corpus.h"
#include "support/povrat_fixture.h"
#include "support/test_env.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QTest>

namespace {

QString textOf(const QString &path) { return QString::fromUtf8(tesmor::test::corpusBytes(path)); }

// As the field counts: characters as the user counts them.
qsizetype characters(const QString &t) { return tesmor::limits::lengthOf(tesmor::limits::catalogue::naziv, t); }

} // namespace

class TstCorpusTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { lineBreaksBecomeBlanks(); }

    // Pasted into a customer's form: the name past its limit keeps its first
    // 500 characters and says how many were left out of "Naziv"; the address
    // of two lines stands on one.
    void customerTexts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("field");
        QTest::newRow("600 characters of a name") << "files7/texts7_kupac_dugi_naziv.txt" << 0;
        QTest::newRow("an address of two lines") << "files7/texts7_adresa_dva_retka.txt" << 1;
    }
    void customerTexts()
    {
        QFETCH(QString, file);
        QFETCH(int, field);
        TESMOR_CORPUS_FILE(path, file);
        const QString pasted = textOf(path);
        TestEnv env;
        TestServer server;
        auto client = env.client(server.baseUrl());
        PonudaApi api(*client, *env.prefs);
        UserActivityLogger logger(*client, *env.prefs);
        // A manager, who may add a customer.
        KupciScreen screen(api, logger, UserRights(false, true, 1));
        screen.resize(1200, 900);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen._showKupacDialog();
        QTRY_VERIFY(screen.openDialog() && screen.openDialog()->isOpen());
        NeuField *f = screen.dialogFields().at(field);
        userPaste(f->editor(), pasted);
        const auto &limit = *f->params().limit;
        const QString line = oneLine(pasted);
        if (characters(line) > limit.maxChars) {
            QCOMPARE(characters(f->text()), qsizetype(limit.maxChars));
            QVERIFY(line.startsWith(f->text()));
            QCOMPARE(f->limitText(), tesmor::limits::leftOutText(limit, characters(line) - limit.maxChars));
        } else {
            QCOMPARE(f->text(), line);
            QVERIFY(!f->text().contains(u'\n'));
            QCOMPARE(f->limitText(), QString());
        }
        screen.openDialog()->close();
    }

    // Pasted into several lines: the note of every script stays exactly as
    // written; of the description of 1,000 lines, past its limit, what fits
    // is kept and the field says how many characters it left out.
    void longTexts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("service");
        QTest::newRow("a return's note in every script") << "files6/napomena_unicode.txt" << false;
        QTest::newRow("1,000 lines of a fault") << "files6/opis_1000.txt" << true;
    }
    void longTexts()
    {
        QFETCH(QString, file);
        QFETCH(bool, service);
        TESMOR_CORPUS_FILE(path, file);
        const QString pasted = textOf(path);
        TestEnv env;
        TestServer server;
        auto client = env.client(server.baseUrl());
        NeuField *f = nullptr;
        std::unique_ptr<QWidget> screen;
        PovratFixture povrat;
        ServisApi servisApi(*client);
        UserActivityLogger logger(*client, *env.prefs);
        if (service) {
            auto *s = new ServisFormScreen(servisApi, *env.prefs, logger);
            screen.reset(s);
            f = s->field(servis::keys::opisKvara);
        } else {
            auto *s = new PovratRobeScreen(povrat.services());
            screen.reset(s);
            f = s->napomenaField();
        }
        screen->resize(1200, 900);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        QVERIFY(f);
        userPaste(f->editor(), pasted);
        const auto &limit = *f->params().limit;
        QString kept = pasted;
        int cursor = int(kept.size());
        const qsizetype leftOut = tesmor::limits::cutToLimit(limit, kept, cursor);
        QCOMPARE(f->text(), kept);
        QVERIFY(!f->overLimit());
        if (characters(pasted) > limit.maxChars) {
            QVERIFY(leftOut > 0);
            QTRY_COMPARE(f->limitText(), tesmor::limits::leftOutText(limit, leftOut));
        } else {
            QCOMPARE(leftOut, 0);
            QTRY_COMPARE(f->limitText(), tesmor::limits::counterText(limit, pasted));
        }
    }
};

QTEST_MAIN(TstCorpusTexts)
#include "tst_corpus_texts.moc"

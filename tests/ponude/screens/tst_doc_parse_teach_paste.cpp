// The profile wizard's fields take whatever a user pastes: a pattern of
// 4,100 characters, control characters, a right-to-left override, a lone
// surrogate, one huge line of figures, hundreds of line breaks. Pasted into
// every field of every step, with the scan and the test run on it and the
// profile saved: the wizard stays, every field holds what was pasted (cut at
// its limit, or said to be over it) and its view model the same. Run under the sanitizer
// (`scripts/test --sanitize`) it finds what a crash seen once on the
// "Stavke" step left behind.
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "core/text/field_limits.h"
#include "ponude/data/doc_parse_api.h"
#include "ponude/screens/doc_parse_teach_screen.h"
#include "ponude/vm/doc_parse_teach_vm.h"
#include "support/test_env.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// The texts pasted, each into every field.
QStringList oddTexts()
{
    QString controls = QStringLiteral("(?P<code>\\d+)");
    for (char16_t c = 1; c < 0x20; ++c)
        controls += QChar(c);
    controls += QChar(u'\x7f') + QStringLiteral("\x1b[31mKOM\x1b[0m") + QChar(u'\0') + QStringLiteral("kraj");
    QString figures;
    while (figures.size() < 4100)
        figures += QStringLiteral("1.234,56 ");
    return {QStringLiteral("(?P<name>") + QString(4090, QChar(u'a')) + u')',
            controls,
            QString::fromUtf8("\u202Eodnarg\u202C (?P<name>.+?)\u200F\\s+\u05D0\u05D1 KOM"),
            QStringLiteral("(?P<name>") + QChar(0xD800) + QStringLiteral(".+)") + QChar(0xDC00),
            QStringLiteral("1 Kabel KOM ") + figures,
            QString(400, QChar(u'\n')) + QStringLiteral("(?P<name>.+)") + QString(400, QChar(u'\r')),
            QStringLiteral("((((((((((((((((((((((((((((((((a+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)+)*$")};
}

void press(QWidget *in, const char *name)
{
    auto *b = in->findChild<NeuSoftButton *>(QString::fromLatin1(name));
    QVERIFY2(b && b->isVisible(), name);
    // Scrolled to first, as a person does.
    for (QWidget *up = b->parentWidget(); up; up = up->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(up))
            area->ensureWidgetVisible(b);
    QCoreApplication::processEvents();
    userClickCentre(b, b->faceRect());
}

} // namespace

class TstDocParseTeachPaste : public QObject
{
    Q_OBJECT
private slots:
    void oddPastesIntoEveryField()
    {
        TestServer server;
        TestEnv env;
        auto client = env.client(server.baseUrl());
        int saves = 0;
        server.post("/public/doc_parse/upsert.php", [&saves](const httplib::Request &, httplib::Response &res) {
            ++saves;
            TestServer::json(res, Json{{"ok", false}, {"error", "Odbijeno."}});
        });
        DocParseApi api(*client);
        const QString raw = QString::fromUtf8("Elektro Sjever d.o.o., Osijek\nPONUDA br. 12\nRb\tŠifra\tNaziv\tJMJ\tKol.\t"
                                              "Cijena\tIznos\n1\tKT-1\tKabel\tKOM\t2\t1,50\t3,00\nOsnovica: 3,00\n");
        auto result = std::make_shared<std::optional<QString>>();
        auto *teach = new DocParseTeachScreen(api, raw, 2, QStringLiteral("Tesmor d.o.o."), result);
        PageStack stack(teach);
        stack.resize(1200, 900);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        QPointer<DocParseTeachScreen> alive(teach);

        const QList<QStringList> steps{
            {QStringLiteral("vendor_key"), QStringLiteral("vendor_name"), QStringLiteral("detect_regex"),
             QStringLiteral("doc_type_regex"), QStringLiteral("date_regex")},
            {QStringLiteral("items_header_regex"), QStringLiteral("items_end_regex"),
             QStringLiteral("ignore_recap_line_regex"), QStringLiteral("uom_regex"), QStringLiteral("number_regex"),
             QStringLiteral("item_row_regex"), QStringLiteral("sample"), QStringLiteral("test")},
            {QStringLiteral("postprocess_json")}};
        for (qsizetype step = 0; step < steps.size(); ++step) {
            for (const QString &text : oddTexts()) {
                for (const QString &key : steps[step]) {
                    NeuField *f = teach->field(key);
                    QVERIFY2(f && f->isVisible(), qPrintable(key));
                    userPaste(f->editor(), text);
                    QCoreApplication::processEvents();
                    QVERIFY(alive);
                    const QString shown = f->text();
                    // Cut at its limit, or (a field of several lines) said to be over it.
                    if (const auto *limit = tesmor::limits::vendorProfile::profileField(key.toStdString()))
                        QVERIFY2(shown.size() <= limit->maxChars || f->overLimit(), qPrintable(key));
                    const QString held = key == QLatin1String("sample") ? teach->vm()->sampleLine()
                                         : key == QLatin1String("test") ? teach->vm()->testText()
                                                                        : teach->vm()->field(key);
                    QCOMPARE(held, shown);
                }
                if (step == 1) {
                    press(teach, "autoScan");
                    press(teach, "testButton");
                    QCoreApplication::processEvents();
                    QVERIFY(alive);
                }
            }
            press(teach, qPrintable(QStringLiteral("next%1").arg(step)));
            QCoreApplication::processEvents();
            if (step < 2)
                QTRY_VERIFY(teach->field(steps[step + 1].first())->isVisible());
        }
        // Saving what was pasted: refused in place, the wizard stays.
        press(teach, "saveProfile");
        QTRY_VERIFY(!teach->vm()->saving());
        QVERIFY(alive);
        QVERIFY(!result->has_value());
        QVERIFY(saves <= 1);
    }
};

QTEST_MAIN(TstDocParseTeachPaste)
#include "tst_doc_parse_teach_paste.moc"

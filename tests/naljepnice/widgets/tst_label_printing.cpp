// Printing both makers' sheets into a PDF printer behind a stand-in print
// dialog: one lossless image per A4 page at the pixel ratio of the page
// count, no text; the audit entry and the raised skip count after an
// accepted dialog only; the print's own snapshot; failures shown.
#include "support/shown_text.h"
#include "core/offers/ponuda_api.h"
#include "db/user_activity_logger.h"
#include "naljepnice/utils/sheet_geometry.h"
#include "naljepnice/vm/custom_label_preview_state.h"
#include "naljepnice/vm/label_import_dialog_state.h"
#include "naljepnice/vm/label_maker_ui.h"
#include "naljepnice/vm/label_preview_state.h"
#include "naljepnice/utils/sheet_printing.h"
#include "naljepnice/vm/sheet_print_job.h"
#include "naljepnice/widgets/sheet_maker_widget_ui.h"
#include "naljepnice/widgets/sheet_print_dialog.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_upload_overlay.h"
#include "support/canned_answers.h"
#include "support/test_env.h"

#include <QDir>
#include <QPdfWriter>
#include <QWidget>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QApplication>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QTimer>
#include <QPushButton>
#include <QPrintDialog>
#include <QLineEdit>

namespace {

// Where each maker keeps its skip count on F-01.
const QString kLabelSkip = naljepnice::skipCountKey(QStringLiteral("labels"), CustomLabelType::f01());
const QString kDeclarationSkip = naljepnice::skipCountKey(QStringLiteral("declarations"), CustomLabelType::f01());

// The test's print dialog: chooses a PDF file and leaves the printer on
// another paper with margins, as a user could; accepts or cancels.
struct PrintingUi : LabelMakerUi
{
    QString pdfPath;
    bool accept = true;
    int dialogs = 0;
    std::function<void()> whileOpen;
    QStringList errors;
    QStringList warnings;
    // What the progress layer showed, in order; "-" when it went.
    QStringList progress;
    QStringList infos;
    // Presses "Odustani" as soon as the drawing offers it.
    bool stopAtOnce = false;

    void showSnack(const QString &message, LabelSnackKind kind) override
    {
        if (kind == LabelSnackKind::error)
            errors << message;
        if (kind == LabelSnackKind::warning)
            warnings << message;
        if (kind == LabelSnackKind::info)
            infos << message;
    }
    QCoro::Task<std::shared_ptr<QPagedPaintDevice>> openPrintDialog(int pageCount) override
    {
        ++dialogs;
        naljepnice::PrintDialogRunner run = [this](QPrinter &p, int) -> QCoro::Task<bool> {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdfPath);
            p.setFullPage(false);
            p.setPageSize(QPageSize(QPageSize::Letter));
            p.setPageOrientation(QPageLayout::Landscape);
            p.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
            if (whileOpen)
                whileOpen();
            co_return accept;
        };
        QCoro::Task<std::shared_ptr<QPagedPaintDevice>> opening = naljepnice::openSheetPrintDialog(pageCount, run);
        std::shared_ptr<QPagedPaintDevice> device = co_await std::move(opening);
        co_return device;
    }
    QCoro::Task<void> openLabelTypeEditor() override { co_return; }
    void showPrintProgress(const std::optional<SheetPrintProgress> &p) override
    {
        progress << (!p ? QStringLiteral("-")
                        : p->text + (p->fraction ? QStringLiteral(" @%1").arg(qRound(*p->fraction * 100)) : QString()));
        if (stopAtOnce && p && p->cancel)
            cancel(p->cancel);
    }
    QCoro::Task<PriceOverrideAnswer> askPriceOverride(QString, QString) override { co_return PriceOverrideAnswer(); }
    QCoro::Task<bool> showImportSelectionDialog(LabelImportDialogState &) override { co_return false; }
    QCoro::Task<std::optional<QString>> pickImportFile() override { co_return std::nullopt; }
};

QString run(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000))
        return QStringLiteral("(timed out)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Per page: the sizes of its images ("1783x2522 image", "1783x2522 smask").
QMap<int, QStringList> imagesByPage(const QString &pdf)
{
    QMap<int, QStringList> out;
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n');
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        if (f.size() < 5)
            continue;
        out[f[0].toInt()] << f[3] + u'x' + f[4] + u' ' + f[2];
    }
    return out;
}

QStringList pageSizes(const QString &pdf, int pages)
{
    QStringList out;
    const QString info = run(QStringLiteral("pdfinfo"),
                             {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QString::number(pages), pdf});
    static const QRegularExpression size(QStringLiteral("Page\\s+\\d+ size:\\s+(.*)"));
    for (auto it = size.globalMatch(info); it.hasNext();)
        out << it.next().captured(1).trimmed();
    return out;
}

struct Fixture
{
    TestEnv env;
    QTemporaryDir out;
    TestServer server;
    CannedAnswers canned{server};
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    PrintingUi ui;
    LabelPreviewScreenState labels{LabelMakerServices{api, *env.prefs, logger, out.filePath(QStringLiteral("cache"))},
                                   &ui};
    CustomLabelPreviewScreenState declarations{DeclarationMakerServices{*env.prefs, logger}, &ui};

    Fixture()
    {
        env.prefs->setInt(QStringLiteral("user_id"), 7);
        canned.answer("/logs/create.php", Json{{"ok", true}});
        ui.pdfPath = out.filePath(QStringLiteral("ispis.pdf"));
        labels.setSelectedColumns({QStringLiteral("sku"), QStringLiteral("naziv"), QStringLiteral("jmj"),
                                   QStringLiteral("mpc")});
    }
    void items(int n)
    {
        for (int i = 0; i < n; ++i)
            labels._addItem(LabelItem{QStringLiteral("A%1").arg(i), QStringLiteral("Kabel %1").arg(i),
                                      QStringLiteral("m"), 1.5 + i, {}});
    }
    // The audit entries written: "module|action|details|document_type".
    QStringList audits() const
    {
        QStringList outList;
        for (const RecordedRequest &r : server.requests()) {
            if (r.path != "/public/logs/create.php")
                continue;
            auto v = [&r](const char *k) {
                const auto it = r.params.find(k);
                return it == r.params.end() ? QString() : QString::fromStdString(it->second);
            };
            outList << QStringList{v("module"), v("action"), v("details"), v("document_type")}.join(u'|');
        }
        return outList;
    }
};

} // namespace

class TstLabelPrinting : public QObject
{
    Q_OBJECT
private slots:
    // Without a window manager (a kiosk session, a bare X server) nothing
    // gave the window the keyboard back once the print dialog closed: no
    // key reached the label maker until a click.
    void thePrintDialogGivesTheKeyboardBack()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *field = new QLineEdit;
        auto *print = new QPushButton(QStringLiteral("Ispis"));
        column->addWidget(field);
        column->addWidget(print);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        print->setFocus(Qt::TabFocusReason);
        bool shown = false;
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&shown] {
            if (auto *d = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
                shown = true;
                d->reject();
            }
        });
        answer.start();
        QPrinter printer;
        const bool accepted = await(naljepnice::systemPrintDialog(print)(printer, 1));
        answer.stop();
        QVERIFY(shown);
        QVERIFY(!accepted);
        QTRY_VERIFY(QGuiApplication::focusWindow() == window.windowHandle());
        QCOMPARE(QApplication::focusWidget(), print);
    }

    void labelsPrintOneImagePerPage_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("size");
        QTest::newRow("6 pages at 3") << 6 << "1783x2522";
        QTest::newRow("7 pages at 2.5") << 7 << "1486x2102";
        QTest::newRow("12 pages at 2.5") << 12 << "1486x2102";
        QTest::newRow("13 pages at 2") << 13 << "1189x1682";
    }
    void labelsPrintOneImagePerPage()
    {
        QFETCH(int, pages);
        QFETCH(QString, size);
        Fixture f;
        f.items(1);
        f.labels.setRepeatText(QString::number(65 * (pages - 1) + 1));
        QCOMPARE(f.labels.pages().size(), pages);
        await(f.labels._captureAllPagesAndPrint());
        QCOMPARE(f.ui.errors, QStringList());
        QCOMPARE(f.ui.dialogs, 1);
        const QMap<int, QStringList> images = imagesByPage(f.ui.pdfPath);
        QCOMPARE(images.size(), pages);
        for (auto it = images.cbegin(); it != images.cend(); ++it)
            QCOMPARE(it.value(), (QStringList{size + QStringLiteral(" image"), size + QStringLiteral(" smask")}));
        // A4 on every page, whatever the dialog left in the printer.
        const QStringList sizes = pageSizes(f.ui.pdfPath, pages);
        QCOMPARE(sizes.size(), pages);
        for (const QString &s : sizes)
            QVERIFY2(s.startsWith(QStringLiteral("595")) && s.endsWith(QStringLiteral("pts (A4)")), qPrintable(s));
        QCOMPARE(run(QStringLiteral("pdftotext"), {f.ui.pdfPath, QStringLiteral("-")}).trimmed(), QString());
    }

    // 2,000 labels: the screen says the print is opening before the dialog
    // and, while the 31 pages are drawn on the worker, how many are done
    // (the main thread takes each word as it comes), then takes it away;
    // a cancelled dialog takes it away too.
    void printShowsHowFarItIs()
    {
        Fixture f;
        f.items(1);
        f.labels.setRepeatText(QStringLiteral("2000"));
        QCOMPARE(f.labels.pages().size(), 31);
        QStringList atDialog;
        f.ui.whileOpen = [&f, &atDialog] { atDialog = f.ui.progress; };
        await(f.labels._captureAllPagesAndPrint());
        QCOMPARE(f.ui.errors, QStringList());
        QCOMPARE(atDialog, QStringList{QString::fromUtf8("Otvaram ispis…")});
        QStringList expected{QString::fromUtf8("Otvaram ispis…")};
        for (int page = 0; page <= 31; ++page)
            expected << QStringLiteral("Crtam stranice za ispis: %1 od 31 @%2").arg(page).arg(qRound(page * 100.0 / 31));
        expected << QStringLiteral("-");
        QCOMPARE(f.ui.progress, expected);
        QCOMPARE(imagesByPage(f.ui.pdfPath).size(), 31);

        f.ui.progress.clear();
        f.ui.accept = false;
        f.declarations.setMultilineText(QStringLiteral("Uvoznik: Tesmor d.o.o."));
        await(f.declarations._captureAndPrintAll());
        QCOMPARE(f.ui.progress, (QStringList{QString::fromUtf8("Otvaram ispis…"), QStringLiteral("-")}));
    }

    // More labels than one print holds (150 items x 5,000 would print the
    // first 20 items alone), or a skip count of a whole sheet (empty sheets),
    // are said under the fields and refused by "Ispis" before any dialog.
    void countsPastASheetOrTheCapAreRefused_data()
    {
        QTest::addColumn<bool>("declarations");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<QString>("said"); // empty: it prints
        QTest::newRow("150 x 5.000 labels") << false << 150 << "5000" << "0" << "traženo je 750.000";
        QTest::newRow("exactly the cap") << false << 20 << "5000" << "0" << "";
        // The skipped cells are no labels: the cap counts labels alone, and
        // says how many were asked for.
        QTest::newRow("the cap with a skip") << false << 20 << "5000" << "1" << "";
        QTest::newRow("2 x 99.999 after 8 skipped") << false << 2 << "99999" << "8"
                                                    << "najviše 100.000 naljepnica, a traženo je 199.998:";
        QTest::newRow("labels: a whole F-01 sheet skipped") << false << 1 << "1" << "65" << "najviše 64";
        QTest::newRow("labels: the last cell") << false << 1 << "1" << "64" << "";
        QTest::newRow("declarations past the cap") << true << 1 << "100001" << "0" << "najviše 100.000";
        QTest::newRow("declarations: a sheet skipped") << true << 1 << "1" << "70" << "najviše 64";
    }
    void countsPastASheetOrTheCapAreRefused()
    {
        QFETCH(bool, declarations);
        QFETCH(int, items);
        QFETCH(QString, repeat);
        QFETCH(QString, skip);
        QFETCH(QString, said);
        Fixture f;
        f.ui.accept = false;
        if (declarations) {
            f.declarations.setMultilineText(QStringLiteral("Uvoznik: Tesmor d.o.o."));
            f.declarations.setRepeatText(repeat);
            f.declarations.setSkipText(skip);
        } else {
            f.items(items);
            f.labels.setRepeatText(repeat);
            f.labels.setSkipText(skip);
        }
        const QString problem = declarations ? f.declarations.countProblem() : f.labels.countProblem();
        if (declarations)
            await(f.declarations._captureAndPrintAll());
        else
            await(f.labels._captureAllPagesAndPrint());
        if (said.isEmpty()) {
            QCOMPARE(problem, QString());
            QCOMPARE(f.ui.dialogs, 1);
            QCOMPARE(f.ui.errors, QStringList());
            return;
        }
        QVERIFY2(problem.contains(said), qPrintable(problem));
        QCOMPARE(f.ui.dialogs, 0);
        QCOMPARE(f.ui.errors, QStringList{problem});
        // The preview refuses them as the print does: no page of a print
        // that cannot be.
        if (declarations) {
            f.declarations._ensurePages();
            QVERIFY(f.declarations.pages().isEmpty());
        } else {
            QVERIFY(f.labels.pages().isEmpty());
        }
    }

    // Each sheet type keeps its own skip count, and the declarations keep
    // theirs: 50 used on F-01 labels neither start a 24-label sheet with two
    // empty pages nor move the declarations.
    void eachTypeKeepsItsOwnSkipCount()
    {
        Fixture f;
        await(f.labels._loadSettings());
        await(f.labels._loadCustomLabelTypes());
        await(f.declarations._loadSettings());
        f.items(5);
        f.labels.setRepeatText(QStringLiteral("10"));
        await(f.labels._captureAllPagesAndPrint());
        QCOMPARE(f.env.prefs->getInt(kLabelSkip), qint64(50));
        QCOMPARE(tesmor::test::shownText(f.labels.skipText()), QStringLiteral("0")); // as it printed
        const CustomLabelType small(QStringLiteral("A4 24"), 70, 37, 0, 0);
        QCOMPARE(naljepnice::sheetGrid(small).labelsPerPage(), 24);
        f.labels.selectLabelType(small);
        QCOMPARE(tesmor::test::shownText(f.labels.skipText()), QStringLiteral("0"));
        QCOMPARE(f.labels.pages().size(), 3); // 50 labels on 24-label sheets, none skipped
        f.labels.selectLabelType(CustomLabelType::f01());
        QCOMPARE(tesmor::test::shownText(f.labels.skipText()), QStringLiteral("50"));

        f.declarations.setMultilineText(QStringLiteral("Uvoznik: Tesmor d.o.o."));
        QCOMPARE(tesmor::test::shownText(f.declarations.skipText()), QStringLiteral("0"));
        f.declarations.setRepeatText(QStringLiteral("3"));
        await(f.declarations._captureAndPrintAll());
        QCOMPARE(f.env.prefs->getInt(kDeclarationSkip), qint64(3));
        QCOMPARE(f.env.prefs->getInt(kLabelSkip), qint64(50));
        f.declarations.selectLabelType(CustomLabelType::f22());
        QCOMPARE(tesmor::test::shownText(f.declarations.skipText()), QStringLiteral("0"));
        f.declarations.selectLabelType(CustomLabelType::f01());
        QCOMPARE(tesmor::test::shownText(f.declarations.skipText()), QStringLiteral("3"));
    }

    // "Odustani" while the pages are drawn: no page is drawn after it, the
    // file the dialog chose goes, nothing is logged or counted, and the
    // maker says the print was stopped.
    void aStoppedPrintLeavesNothing()
    {
        Fixture f;
        f.items(1);
        f.labels.setRepeatText(QStringLiteral("2000"));
        f.ui.stopAtOnce = true;
        await(f.labels._captureAllPagesAndPrint());
        QCOMPARE(f.ui.errors, QStringList());
        QCOMPARE(f.ui.infos, QStringList{QString::fromUtf8("Ispis je prekinut; ništa nije ispisano.")});
        QVERIFY(f.audits().isEmpty());
        QCOMPARE(f.env.prefs->getInt(kLabelSkip).value_or(0), qint64(0));
        QCOMPARE(tesmor::test::shownText(f.labels.skipText()), QStringLiteral("0"));
        QCOMPARE(f.ui.progress.last(), QStringLiteral("-"));
    }

    // The drawing reads the flag between two pages: a stop during page 3
    // ends the device after it; the labels counted are those of the pages
    // that went out.
    void printPagesStopsBetweenPages()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prekid.pdf"));
        QPdfWriter writer(path);
        const CancelFlag stop = newCancelFlag();
        int painted = 0;
        const int drawn = naljepnice::printPages(
            writer, 10, 1,
            [&](QPainter &, int i) {
                ++painted;
                if (i == 2)
                    cancel(stop);
            },
            {}, stop);
        QCOMPARE(drawn, 3);
        QCOMPARE(painted, 3);
        QCOMPARE(imagesByPage(path).size(), 3);

        const SheetPrintOutcome whole{SheetPrintOutcome::printed, 10};
        const SheetPrintOutcome part{SheetPrintOutcome::stopped, 3};
        const SheetPrintOutcome none{SheetPrintOutcome::stopped, 0};
        QCOMPARE(naljepnice::labelsSent(whole, 5, 600, 65), 600);
        QCOMPARE(naljepnice::labelsSent(part, 5, 600, 65), 3 * 65 - 5);
        QCOMPARE(naljepnice::labelsSent(part, 5, 100, 65), 100);
        QCOMPARE(naljepnice::labelsSent(none, 5, 600, 65), 0);
    }

    // The screen's layer offers "Odustani" while pages are drawn, and it and
    // Escape set the print's flag; a stopped print into a file removes the
    // file, one sent to a printer cannot be taken back.
    void theLayerStopsThePrint()
    {
        QWidget screen;
        screen.resize(800, 600);
        screen.show();
        SheetMakerWidgetUi ui(&screen);
        NeuUploadOverlay *layer = ui.printProgressLayer();
        const CancelFlag byButton = newCancelFlag();
        ui.showPrintProgress(naljepnice::drawingProgress(1, 31, byButton));
        QVERIFY(layer->cancelButton() && layer->cancelButton()->isVisible());
        QTest::mouseClick(layer->cancelButton(), Qt::LeftButton, {}, layer->cancelButton()->rect().center());
        QVERIFY(isCancelled(byButton));
        const CancelFlag byEscape = newCancelFlag();
        ui.showPrintProgress(naljepnice::drawingProgress(2, 31, byEscape));
        layer->setFocus();
        QTest::keyClick(layer, Qt::Key_Escape);
        QVERIFY(isCancelled(byEscape));
        ui.showPrintProgress(SheetPrintProgress{QString::fromUtf8("Otvaram ispis…"), std::nullopt, {}});
        QVERIFY(!layer->cancelButton()->isVisible());
        ui.showPrintProgress(std::nullopt);

        QTemporaryDir dir;
        QPrinter toFile(QPrinter::HighResolution);
        toFile.setOutputFormat(QPrinter::PdfFormat);
        toFile.setOutputFileName(dir.filePath(QStringLiteral("dio.pdf")));
        QFile part(toFile.outputFileName());
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.close();
        QVERIFY(ui.discardStoppedPrint(toFile));
        QVERIFY(!QFile::exists(toFile.outputFileName()));
        QPrinter toPrinter(QPrinter::HighResolution);
        toPrinter.setOutputFileName(QString());
        QVERIFY(!ui.discardStoppedPrint(toPrinter));
    }

    void labelPrintIsLoggedAndMovesTheSkipCount()
    {
        Fixture f;
        f.items(3);
        f.labels.setRepeatText(QStringLiteral("2"));
        f.labels.setSkipText(QStringLiteral("5"));
        await(f.labels._captureAllPagesAndPrint());
        QCOMPARE(f.audits(),
                 QStringList{"Naljepnice|Ispis naljepnica|Broj stranica: 1, Ukupno naljepnica: 6|naljepnice"});
        QCOMPARE(f.env.prefs->getInt(kLabelSkip), qint64(11));
        // Input mode and import state are saved before the print.
        QCOMPARE(f.env.prefs->getString(LabelPreviewScreenState::kInputModeKey), QStringLiteral("search"));
    }

    // After a print each maker keeps its screen as it printed: the skip
    // field and the pages stay (a misfed sheet prints again in the same
    // places, storing the same count), the raised count waits in the store
    // for the next opening, and no setting saved meanwhile puts the count
    // from before the print back; a count the user types is stored as typed.
    void screenStaysAsItPrinted_data()
    {
        QTest::addColumn<bool>("declarations");
        QTest::addColumn<int>("skip");
        QTest::addColumn<int>("repeat");
        QTest::newRow("labels, within the sheet") << false << 3 << 10;
        QTest::newRow("labels, past a sheet") << false << 3 << 40;
        QTest::newRow("declarations, within the sheet") << true << 3 << 4;
        QTest::newRow("declarations, past a sheet") << true << 5 << 70;
    }
    void screenStaysAsItPrinted()
    {
        QFETCH(bool, declarations);
        QFETCH(int, skip);
        QFETCH(int, repeat);
        Fixture f;
        f.items(2);
        f.declarations.setMultilineText(QStringLiteral("Uvoznik: Tesmor d.o.o."));
        const int labels = declarations ? repeat : 2 * repeat;
        const QString key = declarations ? kDeclarationSkip : kLabelSkip;
        const auto skipText = [&] {
            return tesmor::test::shownText(declarations ? f.declarations.skipText() : f.labels.skipText());
        };
        const auto pageKeys = [&] {
            if (declarations) {
                f.declarations._ensurePages();
                return f.declarations.pageKeys();
            }
            return f.labels.pageKeys();
        };
        const auto print = [&] {
            if (declarations)
                await(f.declarations._captureAndPrintAll());
            else
                await(f.labels._captureAllPagesAndPrint());
            QCOMPARE(f.ui.errors, QStringList());
        };
        if (declarations) {
            f.declarations.setSkipText(QString::number(skip));
            f.declarations.setRepeatText(QString::number(repeat));
        } else {
            f.labels.setSkipText(QString::number(skip));
            f.labels.setRepeatText(QString::number(repeat));
        }
        const QList<quint64> shown = pageKeys();
        print();
        QCOMPARE(*f.env.prefs->getInt(key), qint64(skip + labels));
        QCOMPARE(skipText(), QString::number(skip));
        QCOMPARE(pageKeys(), shown);

        // A setting changed and saved (as the font dialog saves when it closes).
        if (declarations) {
            f.declarations.setMultilineFontSize(11);
        } else {
            f.labels.setFontSizeFor(QStringLiteral("mpc"), 11);
            await(f.labels._saveSettings());
        }
        QCOMPARE(*f.env.prefs->getInt(key), qint64(skip + labels));

        // The misfed sheet again: the same places, the same count stored.
        print();
        QCOMPARE(*f.env.prefs->getInt(key), qint64(skip + labels));
        QCOMPARE(skipText(), QString::number(skip));

        // A count typed is the user's: the next print starts there.
        if (declarations)
            f.declarations.setSkipText(QStringLiteral("7"));
        else
            f.labels.setSkipText(QStringLiteral("7"));
        print();
        QCOMPARE(*f.env.prefs->getInt(key), qint64(7 + labels));
    }

    // "Preostale naljepnice" counts the labels a print places in both
    // makers by one rule: the skipped cells and every repeat.
    void remainingCountsTheRepeats_data()
    {
        QTest::addColumn<int>("skip");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<int>("fromEnd"); // cells left, counted back from a sheet
        QTest::newRow("one label") << 0 << 1 << 1;
        QTest::newRow("skip and repeat") << 5 << 10 << 15;
        QTest::newRow("repeat alone") << 0 << 27 << 27;
        QTest::newRow("a full sheet") << -1 << -1 << 0;
    }
    void remainingCountsTheRepeats()
    {
        QFETCH(int, skip);
        QFETCH(int, repeat);
        QFETCH(int, fromEnd);
        Fixture f;
        f.items(1);
        f.declarations.setMultilineText(QStringLiteral("Uvoznik: Tesmor d.o.o."));
        const auto check = [&](auto &maker, const char *which) {
            const int perPage = maker._calculateLabelsPerPage();
            const int s = repeat < 0 ? 3 : skip;
            const int r = repeat < 0 ? perPage - 3 : repeat;
            QVERIFY2(s + r <= perPage, which);
            maker.setSkipText(QString::number(s));
            maker.setRepeatText(QString::number(r));
            const int expected = fromEnd == 0 ? 0 : perPage - fromEnd;
            QVERIFY2(maker._calculateRemainingLabels() == expected,
                     qPrintable(QStringLiteral("%1: %2, not %3").arg(QLatin1String(which)).arg(
                         maker._calculateRemainingLabels().value_or(-1)).arg(expected)));
        };
        check(f.declarations, "declarations");
        check(f.labels, "labels");
    }

    void countsWhatWasPlaced()
    {
        Fixture f;
        f.items(3);
        f.labels.setRepeatText(QStringLiteral("2"));
        f.labels.setSkipText(QStringLiteral("-5"));
        await(f.labels._captureAllPagesAndPrint());
        QCOMPARE(f.audits(),
                 QStringList{"Naljepnice|Ispis naljepnica|Broj stranica: 1, Ukupno naljepnica: 6|naljepnice"});
        QCOMPARE(f.env.prefs->getInt(kLabelSkip), qint64(6)); // not 1

        Fixture g;
        g.items(2);
        g.labels.setRepeatText(QStringLiteral("-3"));
        g.labels.setSkipText(QStringLiteral("4"));
        await(g.labels._captureAllPagesAndPrint());
        QCOMPARE(g.env.prefs->getInt(kLabelSkip), qint64(4)); // not -2
    }

    void emptySheetPrintsItsGridAndLogsNoLabels()
    {
        Fixture f;
        f.labels.setSkipText(QStringLiteral("3"));
        await(f.labels._captureAllPagesAndPrint());
        QCOMPARE(imagesByPage(f.ui.pdfPath).size(), 1);
        QCOMPARE(f.audits(),
                 QStringList{"Naljepnice|Ispis naljepnica|Broj stranica: 1, Ukupno naljepnica: 0|naljepnice"});
        QCOMPARE(f.env.prefs->getInt(kLabelSkip), qint64(3));
    }

    void declarationsPrintAtFiveAndAddTheRepeat()
    {
        Fixture f;
        f.declarations.setMultilineText(QStringLiteral("Uvoznik: Tesmor d.o.o.\nZemlja podrijetla: EU"));
        f.declarations.setRepeatText(QStringLiteral("4"));
        f.declarations.setSkipText(QStringLiteral("10"));
        f.env.prefs->setInt(kDeclarationSkip, 3);
        await(f.declarations._captureAndPrintAll());
        QCOMPARE(f.ui.errors, QStringList());
        const QMap<int, QStringList> images = imagesByPage(f.ui.pdfPath);
        QCOMPARE(images.size(), 1);
        QCOMPARE(images.first(), (QStringList{"2972x4203 image", "2972x4203 smask"}));
        QCOMPARE(f.audits(), QStringList{QString::fromUtf8(
                                 "Deklaracije|Ispis deklaracija|Način unosa: višeredni, broj stranica: 1, broj "
                                 "deklaracija: 4|deklaracija")});
        QCOMPARE(f.env.prefs->getInt(kDeclarationSkip), qint64(14)); // the save wrote 10 first
        QCOMPARE(run(QStringLiteral("pdftotext"), {f.ui.pdfPath, QStringLiteral("-")}).trimmed(), QString());
    }

    void declarationRowsNameTheirMode()
    {
        Fixture f;
        f.declarations.setInputMode(LabelInputMode::multipleRows);
        f.declarations.setRowText(QStringLiteral("row1"), QStringLiteral("Red"));
        f.declarations.setRepeatText(QStringLiteral("70"));
        await(f.declarations._captureAndPrintAll());
        QCOMPARE(imagesByPage(f.ui.pdfPath).size(), 2);
        QCOMPARE(f.audits(), QStringList{QString::fromUtf8(
                                 "Deklaracije|Ispis deklaracija|Način unosa: po redovima, broj stranica: 2, broj "
                                 "deklaracija: 70|deklaracija")});
    }

    void cancelledDialogLogsAndCountsNothing()
    {
        Fixture f;
        f.ui.accept = false;
        f.items(2);
        f.labels.setSkipText(QStringLiteral("5"));
        await(f.labels._captureAllPagesAndPrint());
        f.declarations.setSkipText(QStringLiteral("7"));
        await(f.declarations._captureAndPrintAll());
        QCOMPARE(f.ui.dialogs, 2);
        QVERIFY(f.audits().isEmpty());
        QCOMPARE(f.env.prefs->getInt(kDeclarationSkip), qint64(7)); // what the declaration save wrote
        QCOMPARE(f.env.prefs->getInt(kLabelSkip), qint64(5));       // what the label save wrote
        QVERIFY(!QFile::exists(f.ui.pdfPath));
        QCOMPARE(f.ui.errors, QStringList());
    }

    void noPagesOpensNoDialog()
    {
        Fixture f;
        f.items(1);
        f.labels.selectLabelType(CustomLabelType(QStringLiteral("Prevelika"), 100, 300, 0, 0));
        QVERIFY(f.labels.pages().isEmpty());
        await(f.labels._captureAllPagesAndPrint());
        f.declarations.setRepeatText(QStringLiteral("0"));
        await(f.declarations._captureAndPrintAll());
        QCOMPARE(f.ui.dialogs, 0);
        QVERIFY(f.audits().isEmpty());
        // A label that does not fit says so; nothing to print says nothing.
        const QString nothingFits = QStringLiteral("Nijedna naljepnica ne stane na list");
        QCOMPARE(f.ui.errors.size(), 1);
        QVERIFY2(f.ui.errors[0].startsWith(nothingFits), qPrintable(f.ui.errors[0]));
        f.declarations.setRepeatText(QStringLiteral("1"));
        f.declarations.selectLabelType(CustomLabelType(QStringLiteral("Ogromna"), 5000, 5000, 0, 0));
        await(f.declarations._captureAndPrintAll());
        QCOMPARE(f.ui.dialogs, 0);
        QCOMPARE(f.ui.errors.size(), 2);
        QVERIFY2(f.ui.errors[1].startsWith(nothingFits), qPrintable(f.ui.errors[1]));
    }

    // The preference file cannot be written (here a folder stands where it
    // should be): a print stops before its dialog, since the labels it used
    // could not be counted; a count that fails after the print is shown
    // with the number to skip by hand.
    void unwritableSettingsStopThePrint()
    {
        const auto block = [](Fixture &f) {
            QVERIFY(QFile::remove(f.env.prefsPath()));
            QVERIFY(QDir().mkpath(f.env.prefsPath()));
        };
        Fixture f;
        f.items(2);
        f.labels.setSkipText(QStringLiteral("5"));
        block(f);
        await(f.labels._captureAllPagesAndPrint());
        f.declarations.setMultilineText(QStringLiteral("Uvoznik: Tesmor d.o.o."));
        await(f.declarations._captureAndPrintAll());
        QCOMPARE(f.ui.dialogs, 0);
        QVERIFY(f.audits().isEmpty());
        QCOMPARE(f.ui.errors.size(), 2);
        for (const QString &e : f.ui.errors)
            QVERIFY2(e.startsWith(QStringLiteral("Ispis nije uspio: ")) && e.contains(QStringLiteral("ne mogu se spremiti")),
                     qPrintable(e));

        Fixture g;
        g.items(2);
        g.labels.setSkipText(QStringLiteral("5"));
        g.ui.whileOpen = [&g, &block] { block(g); };
        await(g.labels._captureAllPagesAndPrint());
        QCOMPARE(g.audits().size(), 1);
        QCOMPARE(g.ui.warnings.size(), 1);
        QVERIFY2(g.ui.warnings[0].contains(QString::fromUtf8("upiši 7 u „Preskočene naljepnice”")),
                 qPrintable(g.ui.warnings[0]));
    }

    void editsDuringThePrintDoNotReachIt()
    {
        Fixture f;
        f.items(2);
        f.ui.whileOpen = [&f] {
            f.labels.setRepeatText(QStringLiteral("100")); // four pages, after the snapshot
        };
        await(f.labels._captureAllPagesAndPrint());
        QCOMPARE(imagesByPage(f.ui.pdfPath).size(), 1);
        QCOMPARE(f.audits(),
                 QStringList{"Naljepnice|Ispis naljepnica|Broj stranica: 1, Ukupno naljepnica: 2|naljepnice"});
        QCOMPARE(f.env.prefs->getInt(kLabelSkip), qint64(2));
    }

    void failedPrintIsShownAndNothingIsLogged()
    {
        Fixture f;
        f.items(1);
        f.ui.pdfPath = f.out.filePath(QStringLiteral("nema/mape/ispis.pdf"));
        await(f.labels._captureAllPagesAndPrint());
        QCOMPARE(f.ui.errors.size(), 1);
        QVERIFY2(f.ui.errors[0].startsWith(QStringLiteral("Ispis nije uspio: ")), qPrintable(f.ui.errors[0]));
        QVERIFY(f.audits().isEmpty());
        QCOMPARE(f.env.prefs->getInt(kLabelSkip).value_or(0), qint64(0));
    }
};

QTEST_MAIN(TstLabelPrinting)
#include "tst_label_printing.moc"

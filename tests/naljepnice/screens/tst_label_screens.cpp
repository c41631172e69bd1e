// The label maker, the label types editor and the declaration maker on
// screen, used as a person would: layouts by width, the counters, the list
// of chosen labels (dragged by its handle, rows removed), the columns and
// their font dialog, the types editor pushed over a maker, and the
// declaration maker's pill, print controls and stored settings.
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_slider.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_upload_overlay.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_pressable.h"
#include "core/fonts/fonts.h"
#include "core/offers/ponuda_api.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "naljepnice/widgets/sheet_controls.h"
#include "naljepnice/screens/custom_label_preview_screen.h"
#include "naljepnice/screens/custom_label_type_screen.h"
#include "naljepnice/screens/label_preview_screen.h"
#include "naljepnice/vm/custom_label_types_state.h"
#include "naljepnice/widgets/sheet_controls.h"
#include "naljepnice/widgets/sheet_page_card.h"
#include "naljepnice/utils/sheet_geometry.h"
#include "support/canned_answers.h"
#include "support/test_env.h"
#include "support/widgets/colour_checks.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/leave_question.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// One screen in a window of its own, with its own settings, test server and cache directory, so
// that tests do not see each other's data. The order of the members matters: the server and
// settings come before the client and services that take references to them. The window comes
// after them all and is therefore destroyed first, taking its screen down while everything the
// screen uses still exists.
struct Fixture
{
    TestEnv env;
    QTemporaryDir cacheDir;
    TestServer server;
    CannedAnswers canned{server};
    std::unique_ptr<ApiClient> client = env.client(server.baseUrl());
    PonudaApi api{*client, *env.prefs};
    UserActivityLogger logger{*client, *env.prefs};
    QWidget window;
    // Set by show(). The window's layout gives the stack its parent, so the window deletes it and
    // this pointer owns nothing.
    PageStack *stack = nullptr;

    Fixture()
    {
        env.prefs->setInt(QStringLiteral("user_id"), 7);
        canned.answer("/logs/create.php", Json{{"ok", true}});
        // Every constructor registers its own window here, so in a test with two fixtures the
        // second one's window is the registered one from then on.
        setNeuOverlayMainWindow(&window);
        window.setLayout(new QVBoxLayout);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        window.resize(1300, 900);
    }
    LabelMakerServices services() { return LabelMakerServices{api, *env.prefs, logger, cacheDir.path()}; }
    // Hands the screen back with its own type, so callers can go straight on to its accessors. The
    // settings a screen should find stored must be written before this call.
    template <typename Screen> Screen *show(Screen *screen)
    {
        stack = new PageStack(screen);
        window.layout()->addWidget(stack);
        window.show();
        // QVERIFY leaves its function with a plain return, which would not compile in a function
        // that returns a pointer, hence the lambda around it. A failure is recorded, but show()
        // itself carries on.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&window)); }();
        QApplication::processEvents();
        return screen;
    }
    LabelPreviewScreen *labels(QList<LabelItem> items = {})
    {
        return show(new LabelPreviewScreen(services(), std::move(items)));
    }
    CustomLabelPreviewScreen *declarations()
    {
        return show(new CustomLabelPreviewScreen(DeclarationMakerServices{*env.prefs, logger}));
    }
    // Resizes the window so that `body` is `width` wide.
    void bodyWidth(QWidget *body, int width)
    {
        // The part of the window beside the body is taken to stay the same size. With a window of
        // 1300 and a body of 1280 it is 20, so a body of 999 needs a window of 1019. The
        // comparison at the end catches a window that could not take that size.
        const int extra = window.width() - body->width();
        window.resize(width + extra, window.height());
        QApplication::processEvents();
        QTRY_COMPARE(body->width(), width);
    }
    // Scrolls `w` into view, as a person would before using it.
    static void reveal(QWidget *w)
    {
        // Only the nearest scroll area around the widget is scrolled. Without one, the loop runs
        // out and just the pending events are handled.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                scroll->ensureWidgetVisible(w, 20, 20);
                break;
            }
        QApplication::processEvents();
    }
    void click(QWidget *w)
    {
        // A null widget, such as a findChild that found nothing, fails the test here before it is
        // used. The return leaves only this helper; the calling test goes on to its next line.
        QVERIFY(w);
        reveal(w);
        userClickCentre(w, QRectF(w->rect()));
        QApplication::processEvents();
    }
    // Replaces the whole text by keys, so the screen sees each value on the way: typing 70 passes
    // through an empty field and 7. The click comes first because the keys are meant for an editor
    // that has the focus.
    void type(NeuField *field, const QString &text)
    {
        QWidget *editor = field->editor();
        reveal(editor);
        userClickCentre(editor, QRectF(editor->rect()));
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        // Deleting separately matters when the new text is empty: keyClicks would then send
        // nothing and leave the old text selected but in place.
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, text);
        QApplication::processEvents();
    }
    // Picks the entry showing `label` in a drop-down, as a person would.
    static void choose(NeuDropdown *dropdown, const QString &label)
    {
        QComboBox *combo = dropdown->combo();
        const int index = combo->findText(label);
        // findText wants the whole text of the entry and gives -1 when there is none, so the label
        // must include the sizes, as in "F-01 (38.0x21.2 mm)".
        QVERIFY2(index >= 0, qPrintable(label));
        combo->setCurrentIndex(index);
        // Qt emits activated only when a person picks an entry, not on setCurrentIndex, so it is
        // emitted by hand for whatever listens to that signal.
        emit combo->activated(index);
        QApplication::processEvents();
    }
    static QStringList entries(NeuDropdown *dropdown)
    {
        QStringList out;
        for (int i = 0; i < dropdown->combo()->count(); ++i)
            out << dropdown->combo()->itemText(i);
        return out;
    }
};

// A label with a price other than zero, so that printing does not raise the zero price question
// unless a test sets mpc to 0 itself.
LabelItem item(const QString &sku, const QString &naziv = QStringLiteral("Artikl"))
{
    return LabelItem{sku, naziv, QStringLiteral("kom"), 2.5, {}};
}

// The largest soft-shadow surface painted while it watches, and where it
// stands: a surface is painted (and its shadow blurred and cached) whole,
// so one as large as a thousand pages costs gigabytes.
struct LargestSurfacePainted : QObject
{
    // A default QSize is -1 by -1, which is invalid and has a product of 1. The first surface of
    // two pixels or more therefore replaces it, and while it is still invalid nothing has been
    // recorded.
    QSize largest;
    QString where;
    // As a filter on the application it sees the events of every widget, so no surface has to be
    // registered with it. It must be removed again before it goes, which the destructor does.
    LargestSurfacePainted() { qApp->installEventFilter(this); }
    ~LargestSurfacePainted() override { qApp->removeEventFilter(this); }
    // Looks on without taking part: the base class returns false, so the paint event still reaches
    // its widget. The areas are multiplied in 64 bits because the surfaces it is meant to catch
    // overflow an int: 1600 by 1700000 pixels is 2720000000.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            if (auto *surface = qobject_cast<NeuSurface *>(watched);
                surface && qint64(surface->width()) * surface->height() > qint64(largest.width()) * largest.height()) {
                largest = surface->size();
                where.clear();
                // Records the class names from the surface up to its topmost parent, so that a
                // failure tells which part of the screen it stood in.
                for (QObject *o = surface; o; o = o->parent())
                    where += QLatin1String(o->metaObject()->className()) + u'/';
            }
        return QObject::eventFilter(watched, e);
    }
};

// Joins code and name, as in "X/Prvi", so that two rows with the same code can still be told apart
// in a comparison.
QStringList skus(const QList<LabelItem> &items)
{
    QStringList out;
    for (const LabelItem &i : items)
        out << i.sku + u'/' + i.naziv;
    return out;
}

// A click on a slider's track, right of its handle, where a person would
// click to raise the value a step.
void clickTrackRightOfHandle(naljepnice::ValueSlider *slider)
{
    // The point lies 6 pixels in from the right end at half height. The handle must stand to its
    // left, so the slider may not already be at its maximum.
    QSlider *track = slider->slider();
    userClick(track, QPointF(track->width() - 6, track->height() / 2.0));
    QApplication::processEvents();
}

// A widget that is not a TesmorPressable, null included, counts as inactive.
bool active(QWidget *w)
{
    auto *p = qobject_cast<TesmorPressable *>(w);
    return p && p->isActive();
}

} // namespace

// Each test builds its own Fixture, mostly acts on the screen with clicks and keys, and then
// compares the widgets, the state behind them and the stored settings. Work that finishes later,
// such as loading settings or closing a dialog, is waited for with the QTRY macros. Only the
// theme, the fonts and the test paths are shared, so a test that installs the dark theme puts the
// light one back at its end.
class TstLabelScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Turned on before anything else, so that standard paths asked for later lead to Qt's test
        // locations and not to the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        TesmorMaterialTheme::ensureFonts();
        TesmorMaterialTheme::install(false);
        tesmor::ensureFonts();
    }

    // The rows stand on both sides of each limit. From 1000 the layout is wide and the panel
    // matches 38 % of the width, held between 420 and 560: 1000 gives 380, raised to 420; 1210
    // gives 459.8; 1600 gives 608, cut to 560. Below 1000 the panel is the full width. In both
    // layouts it is compact below 460, which is why 1210 and 1211 differ.
    void labelMakerLayoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<double>("panel");
        QTest::addColumn<bool>("compact");
        QTest::newRow("999") << 999 << false << 999.0 << false;
        QTest::newRow("1000") << 1000 << true << 420.0 << true;
        QTest::newRow("1210") << 1210 << true << 459.8 << true;
        QTest::newRow("1211") << 1211 << true << 460.18 << false;
        QTest::newRow("1600") << 1600 << true << 560.0 << false;
        QTest::newRow("459") << 459 << false << 459.0 << true;
        QTest::newRow("460") << 460 << false << 460.0 << false;
    }
    void labelMakerLayoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(double, panel);
        QFETCH(bool, compact);
        Fixture f;
        LabelPreviewScreen *s = f.labels({item(QStringLiteral("A1"))});
        f.bodyWidth(s->body(), width);
        QCOMPARE(s->isWide(), wide);
        // The panel's width is a fraction computed in doubles, so it is compared with a tolerance
        // and not for equality.
        QVERIFY(qAbs(s->leftPanelWidth() - panel) < 1e-9);
        QCOMPARE(s->isCompact(), compact);
        QVERIFY(s->pagesScroll()->isVisible());
    }

    // The labels left are the places on all pages, less those skipped and those printed. F-01 has
    // 65 places on a sheet: 10 items twice with 5 skipped leave 65 - 20 - 5 = 40. F-22 has 36, so
    // 10 items after 30 skipped need two pages and leave 72 - 40 = 32.
    void labelMakerCounters_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("skip");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("pages");
        QTest::newRow("repeat 2") << "F-01 (38.0x21.2 mm)" << 10 << "2" << "5" << "40" << "1";
        // Text that is no number counts as one repeat: 65 - 10 - 5 = 50.
        QTest::newRow("repeat abc") << "F-01 (38.0x21.2 mm)" << 10 << "abc" << "5" << "50" << "1";
        // 70 labels run over onto a second sheet, and the places are counted over both: 130 - 70 =
        // 60.
        QTest::newRow("more than a sheet") << "F-01 (38.0x21.2 mm)" << 70 << "1" << "0" << "60" << "2";
        QTest::newRow("F-22") << "F-22 (52.5x30.0 mm)" << 10 << "1" << "0" << "26" << "1";
        QTest::newRow("F-22, skip 30") << "F-22 (52.5x30.0 mm)" << 10 << "1" << "30" << "32" << "2";
        // A refused count shows no figure read from it.
        QTest::newRow("skip 70 refused") << "F-01 (38.0x21.2 mm)" << 3 << "1" << "70" << "–" << "0";
        // 3 x 40000 is 120000 labels, more than the 100000 a print takes. The skip of 70 in the
        // row above is refused because it exceeds the 65 places of a sheet.
        QTest::newRow("labels past a print refused") << "F-01 (38.0x21.2 mm)" << 3 << "40000" << "0" << "–" << "0";
    }
    // The editor takes a name twice (and a name of a built-in type): the
    // menu marks alike entries apart and cuts a name that would run off it.
    void alikeTypesAreMarkedApartInTheMenu()
    {
        // The third and fourth types differ from F-01 only in their margins, which the menu does
        // not show, so their texts would be the same. The first of the alike entries stays
        // unmarked and the numbering starts at 2.
        const QList<CustomLabelType> types{CustomLabelType::f01(), CustomLabelType::f22(),
                                           CustomLabelType(QStringLiteral("F-01"), 38, 21.2, 10, 10),
                                           CustomLabelType(QStringLiteral("F-01"), 38, 21.2, 0, 0),
                                           CustomLabelType(QString(153, u'D'), 40, 20, 0, 0)};
        QStringList shown;
        QStringList values;
        for (const auto &[text, value] : naljepnice::labelTypeEntries(types)) {
            shown << text;
            values << value;
        }
        // The name of 153 letters is cut to 39 and an ellipsis, 40 characters in all, and its
        // sizes are kept whole behind it.
        QCOMPARE(shown, (QStringList{"F-01 (38.0x21.2 mm)", "F-22 (52.5x30.0 mm)",
                                     QString::fromUtf8("F-01 (38.0x21.2 mm) – 2."),
                                     QString::fromUtf8("F-01 (38.0x21.2 mm) – 3."),
                                     QString(39, u'D') + QString::fromUtf8("… (40.0x20.0 mm)")}));
        // The values are positions in the list, not names, so a choice stays clear even among
        // entries with the same name.
        QCOMPARE(values, (QStringList{"0", "1", "2", "3", "4"}));
    }

    // Sets the type first and then the counts through the fields, and checks that the texts and
    // the page cards agree. A refused count shows "0" pages and has no card.
    void labelMakerCounters()
    {
        QFETCH(QString, type);
        QFETCH(int, items);
        QFETCH(QString, repeat);
        QFETCH(QString, skip);
        QFETCH(QString, remaining);
        QFETCH(QString, pages);
        Fixture f;
        QList<LabelItem> list;
        for (int i = 0; i < items; ++i)
            list << item(QStringLiteral("S%1").arg(i));
        LabelPreviewScreen *s = f.labels(list);
        // Nothing is stored in a fresh Fixture, so the menu holds just the two built-in types.
        QCOMPARE(Fixture::entries(s->typeDropdown()), (QStringList{"F-01 (38.0x21.2 mm)", "F-22 (52.5x30.0 mm)"}));
        Fixture::choose(s->typeDropdown(), type);
        f.type(s->repeatField(), repeat);
        f.type(s->skipField(), skip);
        QCOMPARE(s->remainingText()->text(), QStringLiteral("Preostale naljepnice: ") + remaining);
        QCOMPARE(s->pageCountText()->text(), QStringLiteral("Broj stranica: ") + pages);
        QCOMPARE(s->pageCardCount(), pages.toInt());
    }

    // The steps that froze the screen and ate gigabytes: search mode, two
    // items, "Broj ponavljanja" 99999, "Ispis" (refused), then Ctrl+A and
    // "1". Counts a print refuses build no preview either, and it says why
    // where the pages stand; the count typed again shows its page.
    void aCountPastThePrintBuildsNoPreview()
    {
        Fixture f;
        LabelPreviewScreen *s = f.labels({item(QStringLiteral("A")), item(QStringLiteral("B"))});
        QCOMPARE(s->state()->inputMode(), QStringLiteral("search"));
        // Two items repeated 99999 times make the 199998 labels the refusal names. Shorter counts
        // on the way, such as 9999, stay below the limit and do build pages, so this also checks
        // that those pages go away again.
        f.type(s->repeatField(), QStringLiteral("99999"));
        const QString refusal = QString::fromUtf8("U jednom ispisu može biti najviše 100.000 naljepnica, a traženo je "
                                                  "199.998: smanji broj ponavljanja ili broj odabranih stavki.");
        QTRY_COMPARE(s->previewRefusal()->text(), refusal);
        QVERIFY(s->previewRefusal()->isVisible());
        QCOMPARE(s->pageCountText()->text(), QStringLiteral("Broj stranica: 0"));
        QCOMPARE(s->pageCardCount(), 0);
        // pageCardCount is the number of pages in the preview and pageAreas the sheets really
        // built; both must be empty here.
        QVERIFY(s->pageAreas().isEmpty());
        f.click(s->findChild<QWidget *>(QStringLiteral("printButton")));
        QTRY_VERIFY(s->window()->findChild<NeuSnackBar *>());
        // The message may be deleted once it is put away, so it is held by a QPointer and the wait
        // below accepts either a null or a hidden one.
        QPointer<NeuSnackBar> bar = s->window()->findChild<NeuSnackBar *>();
        QCOMPARE(bar->message(), refusal);
        // Read, and put away with a click, as the message lies over the panel.
        userClickCentre(bar, QRectF(bar->rect()));
        QTRY_VERIFY(!bar || !bar->isVisible());

        QWidget *editor = s->repeatField()->editor();
        Fixture::reveal(editor);
        userClickCentre(editor, QRectF(editor->rect()));
        QTRY_VERIFY(editor->hasFocus());
        // Unlike Fixture::type there is no Delete in between: the 1 replaces the selected text at
        // once, so the count goes from 99999 straight to 1.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("1"));
        QTRY_COMPARE(s->pageCountText()->text(), QStringLiteral("Broj stranica: 1"));
        QCOMPARE(s->pageCardCount(), 1);
        QCOMPARE(s->pageAreas().size(), 1);
        QVERIFY(!s->previewRefusal()->isVisible());
    }

    // A price of 0 would print "0,00 EUR" on the shelf: "Ispis" asks first,
    // naming the articles, and "Odustani" prints nothing.
    void aZeroPriceIsAskedAboutBeforePrinting()
    {
        Fixture f;
        LabelItem free = item(QStringLiteral("Z0"), QStringLiteral("Poklon"));
        // Only the second of the two items is free, so the question must name Z0 and leave out A.
        free.mpc = 0;
        LabelPreviewScreen *s = f.labels({item(QStringLiteral("A")), free});
        f.click(s->findChild<QWidget *>(QStringLiteral("printButton")));
        QTRY_VERIFY(neuCurrentDialog());
        // neuCurrentDialog gives the overlay across the window; the dialog with the texts and
        // buttons is a child of it.
        NeuDialog *question = neuCurrentDialog()->findChild<NeuDialog *>();
        QVERIFY(question);
        const QString message = QString::fromUtf8("Cijena 0,00 EUR bit će ispisana na naljepnicama: Z0. Ispisati svejedno?");
        QVERIFY2(!question->findChildren<DsText *>().isEmpty(), "the question says what it asks");
        QStringList texts;
        for (const DsText *t : question->findChildren<DsText *>())
            texts << t->text();
        QVERIFY2(texts.contains(message), qPrintable(texts.join(u'|')));
        QWidget *cancel = nullptr;
        // The button is found by its label, as a person would find it.
        for (auto *b : question->findChildren<NeuSoftButton *>())
            if (b->params().label == QStringLiteral("Odustani"))
                cancel = b;
        QVERIFY(cancel);
        f.click(cancel);
        QTRY_VERIFY(!neuCurrentDialog());
        // A layer may exist without being shown, so it is its visibility that counts.
        for (const NeuUploadOverlay *layer : s->findChildren<NeuUploadOverlay *>())
            QVERIFY(!layer->isVisible()); // no print under way
        // Nothing was stored under the skip count of this sheet type either, so the settings keep
        // no trace of a print that did not happen.
        QVERIFY(!f.env.prefs->contains(naljepnice::skipCountKey(QStringLiteral("labels"), CustomLabelType::f01())));
    }

    // A count of a thousand pages and back, in the wide layout and the
    // narrow one, typed as a person would: no surface painted is larger than
    // the window (none holds the page list), so memory and time stay those
    // of one screen at any count.
    void noSurfaceIsLargerThanTheWindow_data()
    {
        QTest::addColumn<bool>("declarations");
        QTest::addColumn<int>("width");
        QTest::newRow("labels, wide") << false << 1600;
        QTest::newRow("labels, narrow") << false << 900;
        QTest::newRow("declarations, wide") << true << 1600;
        QTest::newRow("declarations, narrow") << true << 900;
    }
    void noSurfaceIsLargerThanTheWindow()
    {
        QFETCH(bool, declarations);
        QFETCH(int, width);
        Fixture f;
        f.window.resize(width, 1000);
        QWidget *screen = nullptr;
        NeuField *repeat = nullptr;
        // Hides the difference between the two makers from the loop below: one is asked for the
        // pages in its state, the other for the number of its page cards.
        std::function<int()> pages;
        if (declarations) {
            CustomLabelPreviewScreen *s = f.declarations();
            // The declaration maker selects its type some time after it opens, so the test waits
            // for that before it sets a text.
            QTRY_VERIFY(s->state()->selectedLabelType());
            s->state()->setMultilineText(QStringLiteral("Uvoznik: Tesmor d.o.o."));
            screen = s;
            repeat = s->repeatField();
            pages = [s] { return int(s->state()->pages().size()); };
        } else {
            LabelPreviewScreen *s = f.labels({item(QStringLiteral("A"))});
            screen = s;
            repeat = s->repeatField();
            pages = [s] { return s->pageCardCount(); };
        }
        // Installed only now, so the paints of opening the screen do not count, while those caused
        // by typing do.
        LargestSurfacePainted painted;
        // Key by key, each answered and the window painted before the next.
        QWidget *editor = repeat->editor();
        Fixture::reveal(editor);
        userClickCentre(editor, QRectF(editor->rect()));
        QTRY_VERIFY(editor->hasFocus());
        // Goes up, down to a single page and up again, so that both growing and shrinking the list
        // are painted.
        for (const QString &count : {QStringLiteral("99999"), QStringLiteral("1"), QStringLiteral("50000")}) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            // Each digit is a count of its own: 99999 is painted as 9, 99, 999 and 9999 on the
            // way. The events are run three times because handling one may queue another, and the
            // repaint forces a paint before the next key.
            for (const QChar c : count) {
                QTest::keyClick(editor, c.toLatin1());
                for (int i = 0; i < 3; ++i)
                    QApplication::processEvents();
                screen->window()->repaint();
            }
            // Division rounded up to whole sheets of 65: 99999 gives 100063 / 65 = 1539, 1 gives
            // 65 / 65 = 1, and 50000 gives 50064 / 65 = 770.
            QTRY_COMPARE(pages(), (count.toInt() + 64) / 65);
        }
        // Without this the size check would also pass if no surface had been painted at all.
        QVERIFY(painted.largest.isValid());
        QVERIFY2(painted.largest.width() <= f.window.width() && painted.largest.height() <= f.window.height(),
                 qPrintable(QStringLiteral("%1 x %2: %3")
                                .arg(painted.largest.width())
                                .arg(painted.largest.height())
                                .arg(painted.where)));
    }

    // The most a print holds is over a thousand pages: the preview builds the
    // cards in view only, and those that scrolling brings into view.
    void aThousandPagesBuildOnlyTheCardsInView()
    {
        Fixture f;
        LabelPreviewScreen *s = f.labels({item(QStringLiteral("A")), item(QStringLiteral("B"))});
        f.bodyWidth(s->body(), 1300);
        // 2 x 50000 is exactly the 100000 labels a print may hold, so it is still accepted. At 65
        // a sheet that makes 1538 full pages and one more.
        f.type(s->repeatField(), QStringLiteral("50000"));
        QTRY_COMPARE(s->pageCountText()->text(), QStringLiteral("Broj stranica: 1.539"));
        QCOMPARE(s->pageCardCount(), 1539);
        QVERIFY2(s->pageAreas().size() <= 4, qPrintable(QString::number(s->pageAreas().size())));
        QScrollBar *bar = s->pagesScroll()->verticalScrollBar();
        // The scroll range has to cover the cards that are not built as well. Over 800000 pixels
        // for 1539 pages means that each takes up at least about 520.
        QTRY_VERIFY(bar->maximum() > 1000 * 800);
        // One notch of a mouse wheel downwards. It is sent to the viewport, which is the widget
        // that receives wheel events in a scroll area.
        QWheelEvent wheel(QPointF(20, 20), s->pagesScroll()->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s->pagesScroll()->viewport(), &wheel);
        QTRY_VERIFY(bar->value() > 0);
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        // At the bottom, too, at least one and at most four cards exist, so the cards passed on
        // the way are not kept.
        QTRY_VERIFY(s->pageAreas().size() >= 1 && s->pageAreas().size() <= 4);
        // The last page holds what the full ones leave over: 100000 - 1538 x 65 = 30. This shows
        // that the card in view really is the last page and not an earlier card left standing.
        QCOMPARE(std::get<LabelPreviewPainter>(s->pageAreas().last()->painter()).pageLabels.size(), 100000 % 65);
    }

    // With no items the list says so, but the preview keeps one page, so the sheet itself can
    // still be seen.
    void emptyListStillShowsASheet()
    {
        Fixture f;
        LabelPreviewScreen *s = f.labels();
        QVERIFY(s->emptyListText());
        QCOMPARE(s->emptyListText()->text(), QStringLiteral("Nema dodanih artikala."));
        QVERIFY(s->emptyListText()->isVisible());
        QCOMPARE(s->pageCountText()->text(), QStringLiteral("Broj stranica: 1"));
        QCOMPARE(s->pageAreas().size(), 1);
    }

    // Dragged by the handle, the first of three rows goes last; a remove
    // takes exactly its row, also beside a row with the same code.
    void listDragsByItsHandleAndRemovesItsRow()
    {
        Fixture f;
        LabelPreviewScreen *s = f.labels({item(QStringLiteral("A")), item(QStringLiteral("B")), item(QStringLiteral("C"))});
        f.bodyWidth(s->body(), 1300);
        // The mouse events go to the window and not to a row, so Qt itself finds the widget under
        // the point, as with a real mouse. That is why every point is mapped to the window first.
        QWindow *win = f.window.windowHandle();
        auto at = [&f](QWidget *w, QPoint p) { return w->mapTo(&f.window, p); };
        QWidget *handle = s->dragHandle(0);
        Fixture::reveal(handle);
        QWidget *last = s->selectedRows().at(2);
        QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, at(handle, handle->rect().center()));
        // The target is two pixels above the lower edge of the last row, well into its lower half,
        // so the dragged row lands after it and not before.
        QTest::mouseMove(win, at(last, QPoint(last->width() / 2, last->height() - 2)));
        QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, at(last, QPoint(last->width() / 2, last->height() - 2)));
        QApplication::processEvents();
        QCOMPARE(skus(s->state()->items()), (QStringList{"B/Artikl", "C/Artikl", "A/Artikl"}));
        // The preview's pages follow the new order as well, so the first label on the sheet is now
        // B.
        QCOMPARE(s->state()->pages().first().at(0)->sku, QStringLiteral("B"));
        // A press on the row itself drags nothing.
        QWidget *row = s->selectedRows().at(0);
        last = s->selectedRows().at(2); // the rows were made anew
        QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, at(row, QPoint(row->width() / 2, row->height() / 2)));
        QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, at(last, QPoint(10, last->height() - 2)));
        QCOMPARE(skus(s->state()->items()), (QStringList{"B/Artikl", "C/Artikl", "A/Artikl"}));

        Fixture g;
        LabelPreviewScreen *t = g.labels({item(QStringLiteral("X"), QStringLiteral("Prvi")),
                                          item(QStringLiteral("X"), QStringLiteral("Drugi")), item(QStringLiteral("Y"))});
        // Two rows share the code X. Removing by code could take "Prvi" as well or instead;
        // removing by position takes just "Drugi".
        g.click(t->removeButton(1));
        QCOMPARE(skus(t->state()->items()), (QStringList{"X/Prvi", "Y/Artikl"}));
        saveTestShot(&g.window, QStringLiteral("label_maker_list"));
    }

    // The chosen labels by the keyboard alone: Tab reaches each row's
    // handle, price and remove button in the order they stand; Up and Down
    // on a handle move its row and the keyboard goes with it; a row removed
    // with Space hands its place to the row after it.
    void listMovesAndRemovesByKeyboard()
    {
        Fixture f;
        LabelPreviewScreen *s = f.labels({item(QStringLiteral("A")), item(QStringLiteral("B")), item(QStringLiteral("C"))});
        f.bodyWidth(s->body(), 1300);
        QWidget *handle = s->dragHandle(0);
        Fixture::reveal(handle);
        handle->setFocus(Qt::TabFocusReason);
        // The order starts behind the first row's handle, goes through that row's price and remove
        // buttons and ends on the handle of the next row, where the Up key below is then pressed.
        const QList<QWidget *> inRow{s->priceButton(0), s->removeButton(0), s->dragHandle(1)};
        for (QWidget *next : inRow) {
            userKey(&f.window, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        userKey(&f.window, Qt::Key_Up); // the handle of B
        QCOMPARE(skus(s->state()->items()), (QStringList{"B/Artikl", "A/Artikl", "C/Artikl"}));
        QTRY_COMPARE(QApplication::focusWidget(), s->dragHandle(0));
        // B goes from the first place to the second and then the third. The second key goes to
        // whichever widget has the focus, so this works only if the focus moved along with the row
        // after the first.
        userKey(&f.window, Qt::Key_Down);
        userKey(&f.window, Qt::Key_Down);
        QCOMPARE(skus(s->state()->items()), (QStringList{"A/Artikl", "C/Artikl", "B/Artikl"}));
        QTRY_COMPARE(QApplication::focusWidget(), s->dragHandle(2));
        userKey(&f.window, Qt::Key_Down); // already last
        QCOMPARE(skus(s->state()->items()), (QStringList{"A/Artikl", "C/Artikl", "B/Artikl"}));
        // The first row, A, is removed. C takes its place, and the focus must be on C's button and
        // not be lost with the deleted one.
        s->removeButton(0)->setFocus(Qt::TabFocusReason);
        userKey(&f.window, Qt::Key_Space);
        QCOMPARE(skus(s->state()->items()), (QStringList{"C/Artikl", "B/Artikl"}));
        QTRY_COMPARE(QApplication::focusWidget(), s->removeButton(0));
    }

    // The chosen labels' rows: the unit stands in one place on every row
    // whatever the price, an overridden one with its pencil included, and
    // the name takes the width that is left (two lines in the compact list).
    void chosenRowsAlignAndGiveTheNameTheRest_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("nameLines");
        QTest::addColumn<int>("nameAtLeast");
        // At 1600 the panel is 560 wide and the name gets one line. At 1100 it is at its least
        // width, 420, which is compact, and the name gets two.
        QTest::newRow("1600: normal") << 1600 << 1 << 150;
        QTest::newRow("1100: compact") << 1100 << 2 << 60;
    }
    void chosenRowsAlignAndGiveTheNameTheRest()
    {
        QFETCH(int, width);
        QFETCH(int, nameLines);
        QFETCH(int, nameAtLeast);
        Fixture f;
        const QString longName = QString::fromUtf8("Utičnica šuko s poklopcem, bijela, za vanjsku montažu IP44");
        // Three cases that could push the unit aside: a long price, an overridden price with its
        // pencil, and a row without a unit. The third must still have its unit widget, as the loop
        // below looks for one in every row.
        QList<LabelItem> items{{QStringLiteral("K1"), longName, QStringLiteral("kom"), 1457.1, {}},
                               {QStringLiteral("K2"), QStringLiteral("Kabel"), QStringLiteral("m"), 2.5, {}},
                               {QStringLiteral("K3"), QStringLiteral("Razvodna kutija"), QString(), 12.5, {}}};
        // Stored before the screen is made, so that it is there when the screen loads its
        // settings.
        f.env.prefs->setString(QStringLiteral("label_price_overrides"), QStringLiteral(R"({"K2":19.99})"));
        LabelPreviewScreen *s = f.labels(items);
        f.bodyWidth(s->body(), width);
        QTRY_COMPARE(s->state()->priceOverrides().size(), 1);
        QTRY_COMPARE(s->selectedRows().size(), 3);
        // Positions are measured once the view has come to rest; earlier the rows might still be
        // moving.
        QTRY_VERIFY(viewSettled(&f.window));
        saveTestShot(&f.window, QStringLiteral("label_chosen_rows_%1").arg(width));
        QList<int> unitAt;
        QList<int> nameWidth;
        for (QWidget *row : s->selectedRows()) {
            auto *unit = row->findChild<QWidget *>(QStringLiteral("lineUnit"));
            auto *name = row->findChild<DsText *>(QStringLiteral("lineName"));
            QVERIFY(unit && name);
            // Mapped to the window, because positions inside different rows could not be compared
            // directly.
            unitAt << unit->mapTo(&f.window, QPoint(0, 0)).x();
            nameWidth << name->width();
        }
        auto *longShown = s->selectedRows().first()->findChild<DsText *>(QStringLiteral("lineName"));
        QCOMPARE(longShown->shownLines(longShown->width()).size(), nameLines);
        // All three must equal the first, so a single row out of line fails.
        QCOMPARE(unitAt, (QList<int>(3, unitAt.first())));
        QWidget *first = s->selectedRows().first();
        QVERIFY2(nameWidth.first() >= nameAtLeast,
                 qPrintable(QStringLiteral("name %1 of a row of %2").arg(nameWidth.first()).arg(first->width())));
    }

    void displayChangesKeepThePages()
    {
        Fixture f;
        LabelPreviewScreen *s = f.labels({item(QStringLiteral("A"))});
        const QList<quint64> keys = s->state()->pageKeys();
        // Kept as a pointer, so that the end of the test can tell the same card from a new one
        // that looks alike.
        SheetPageArea *page = s->pageAreas().first();
        // Slider positions are integers, and 300 stands for a spacing of 0.37, shown with a
        // decimal comma.
        s->lineSpacingSlider()->slider()->setValue(300);
        QVERIFY(qAbs(s->state()->lineSpacing() - 0.37) < 1e-9);
        QCOMPARE(s->lineSpacingSlider()->valueText()->text(), QStringLiteral("0,37"));
        Fixture::choose(s->gridDropdown(), QStringLiteral("Nema"));
        Fixture::choose(s->currencyDropdown(), QString::fromUtf8("€"));
        // Spacing, grid and currency change only how a page is painted. Unchanged keys mean that
        // no page was made anew for them.
        QCOMPARE(s->state()->pageKeys(), keys);
        QCOMPARE(s->pageCountText()->text(), QStringLiteral("Broj stranica: 1"));
        QCOMPARE(s->pageAreas().first(), page); // the same card, repainted
        const auto &painter = std::get<LabelPreviewPainter>(page->painter());
        QCOMPARE(painter.currencySuffix, QString::fromUtf8("€"));
        QVERIFY(painter.gridOption == GridOption::noGrid);
    }

    void columnRowsAndTheirButtons()
    {
        Fixture f;
        LabelPreviewScreen *s = f.labels({item(QStringLiteral("A"))});
        // Waits until the first run's columns are there, so that the three set next replace them
        // and are not themselves replaced by a late load.
        QTRY_COMPARE(s->state()->selectedColumns().size(), 4); // the first run's four
        s->state()->setSelectedColumns({QStringLiteral("sku"), QStringLiteral("naziv"), QStringLiteral("mpc")});
        QStringList names;
        for (QWidget *row : s->columnRows())
            names << row->objectName();
        // A column that is not printed stays in the list, below the printed ones.
        QCOMPARE(names, (QStringList{"column_sku", "column_naziv", "column_mpc", "column_jmj"}));
        // Looks the row up on every call, as the list changes its rows when a column is moved or
        // ticked; a button kept from before could be gone.
        auto button = [s](int row, const char *name) { return s->columnRows().at(row)->findChild<QWidget *>(QString::fromLatin1(name)); };
        // active: up, down, font
        const QList<QList<bool>> expected{{false, true, true}, {true, true, true}, {true, false, true}, {false, false, false}};
        for (int row = 0; row < 4; ++row)
            QCOMPARE((QList<bool>{active(button(row, "columnUp")), active(button(row, "columnDown")),
                                  active(button(row, "columnFont"))}),
                     expected[row]);
        f.click(button(0, "columnDown"));
        QCOMPARE(s->state()->selectedColumns(), (QStringList{"naziv", "sku", "mpc"}));

        // A size other than the default, so that the checks at the end can show it was dropped
        // when the column was taken off.
        s->state()->setFontSizeFor(QStringLiteral("naziv"), 15);
        QCheckBox *tick = s->columnRows().at(0)->findChild<QCheckBox *>();
        f.click(tick);
        QCOMPARE(s->state()->selectedColumns(), (QStringList{"sku", "mpc"}));
        tick = s->columnRows().at(2)->findChild<QCheckBox *>(); // naziv, now below the printed ones
        f.click(tick);
        QCOMPARE(s->state()->selectedColumns(), (QStringList{"sku", "mpc", "naziv"}));
        // Ticked again, the column comes back at the end with the default size and weight, not
        // with the 15 it had before.
        QCOMPARE(s->state()->fontSizeOf(QStringLiteral("naziv")), 8.0);
        QCOMPARE(s->state()->fontWeightOf(QStringLiteral("naziv")), 400);
    }

    // A click on the font size slider's track moves a point, in both
    // makers' font dialogs; an arrow key half a point.
    void fontSliderStepsAreSeen()
    {
        Fixture f;
        LabelPreviewScreen *s = f.labels({item(QStringLiteral("A"))});
        QTRY_COMPARE(s->state()->selectedColumns().size(), 4);
        f.click(s->columnRows().at(0)->findChild<QWidget *>(QStringLiteral("columnFont")));
        QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
        QVERIFY(overlay);
        auto *size = overlay->findChild<naljepnice::ValueSlider *>(QStringLiteral("fontSizeSlider"));
        // The size starts at 8, so one step on the track makes 9, and the arrow key after it makes
        // 9.5.
        clickTrackRightOfHandle(size);
        QCOMPARE(s->state()->fontSizeOf(QStringLiteral("sku")), 9.0);
        QCOMPARE(size->valueText()->text(), QStringLiteral("9,0 pt"));
        QTest::keyClick(size->slider(), Qt::Key_Right);
        QCOMPARE(s->state()->fontSizeOf(QStringLiteral("sku")), 9.5);
        // A point in the corner of the overlay, outside the dialog's card, closes the dialog. The
        // QPointer turns null once the overlay is deleted.
        userClick(overlay, QPointF(5, 5));
        QTRY_VERIFY(!overlay);

        Fixture g;
        CustomLabelPreviewScreen *d = g.declarations();
        QTRY_VERIFY(d->state()->selectedLabelType());
        // Fonts are set per row only in the mode with several rows, so the mode is switched before
        // a row's font button is used.
        g.click(d->modeSwitch());
        g.click(d->rowFontButton(0));
        overlay = neuCurrentDialog();
        QVERIFY(overlay);
        clickTrackRightOfHandle(overlay->findChild<naljepnice::ValueSlider *>(QStringLiteral("rowFontSize")));
        QCOMPARE(d->state()->fontSizePerRow().value(QStringLiteral("row1")), 9.0);
        g.click(overlay->findChild<QWidget *>(QStringLiteral("closeRowFont")));
        QTRY_VERIFY(!overlay);
    }

    // "Gore" on the first row and "Dolje" on the last are drawn inactive,
    // without the accent; the tick boxes read in the dark; Up and Down move
    // between the tick boxes without scrolling the panel.
    void columnListLooksAndKeys()
    {
        // Installed before the screen is built, so that its widgets take the dark colours from the
        // start; the last line of the test brings the light theme back.
        TesmorMaterialTheme::install(true);
        Fixture f;
        LabelPreviewScreen *s = f.labels({item(QStringLiteral("A"))});
        f.window.resize(700, 900);
        QTRY_COMPARE(s->state()->selectedColumns().size(), 4);
        auto button = [s](int row, const char *name) {
            return qobject_cast<NeuIconBox *>(s->columnRows().at(row)->findChild<QWidget *>(QString::fromLatin1(name)));
        };
        const QColor accent = TesmorTokens::accent(s);
        for (int row = 0; row < 4; ++row) {
            const bool canUp = row > 0, canDown = row < 3;
            // A button without a colour of its own counts as drawn in the accent. An inactive one
            // must therefore set another colour, and an active one must not.
            QCOMPARE(button(row, "columnUp")->params().iconColor.value_or(accent) == accent, canUp);
            QCOMPARE(button(row, "columnDown")->params().iconColor.value_or(accent) == accent, canDown);
        }
        QCheckBox *first = s->columnRows().at(0)->findChild<QCheckBox *>();
        Fixture::reveal(first);
        QTRY_VERIFY(viewSettled(&f.window));
        saveTestShot(&f.window, QStringLiteral("label_column_list_dark"));
        // The unticked box's ring against the row behind it.
        s->state()->toggleColumn(QStringLiteral("jmj"), false);
        QCheckBox *unticked = s->columnRows().at(3)->findChild<QCheckBox *>();
        QVERIFY(!unticked->isChecked());
        Fixture::reveal(unticked);
        QTRY_VERIFY(viewSettled(&f.window));
        const QImage box = f.window.grab(QRect(unticked->mapTo(&f.window, QPoint(0, 0)), unticked->size())).toImage();
        // The pixel at 1, 1 lies in the corner of the tick box widget, outside its ring, and
        // stands for the row behind it. The strongest contrast of any pixel against it is then
        // that of the ring, and it must reach 3.
        const QColor behind = box.pixelColor(1, 1);
        double best = 0;
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x)
                best = std::max(best, contrastRatio(box.pixelColor(x, y), behind));
        QVERIFY2(best >= 3.0, qPrintable(QString::number(best)));

        s->state()->toggleColumn(QStringLiteral("jmj"), true);
        // Low enough that the panel has to scroll; otherwise a key that scrolled it by mistake
        // would go unnoticed.
        f.window.resize(700, 480); // the panel scrolls
        QApplication::processEvents();
        QCheckBox *top = s->columnRows().at(0)->findChild<QCheckBox *>();
        QScrollArea *panel = nullptr;
        for (QWidget *p = top->parentWidget(); p && !panel; p = p->parentWidget())
            panel = qobject_cast<QScrollArea *>(p);
        QVERIFY(panel);
        top->setFocus(Qt::TabFocusReason);
        QVERIFY(panel->verticalScrollBar()->maximum() > panel->verticalScrollBar()->value());
        // The first row in the middle of the panel: the next one is in view.
        QScrollBar *bar = panel->verticalScrollBar();
        // Adds how far the row stands from the middle of the view to the present position. With
        // the bar at 100, the row at 300 and a view 400 high, the bar goes to 100 + 300 - 200 =
        // 200.
        bar->setValue(bar->value() + top->mapTo(panel->viewport(), QPoint(0, 0)).y() - panel->viewport()->height() / 2);
        QApplication::processEvents();
        const int scrolled = bar->value();
        QTest::keyClick(top, Qt::Key_Down);
        QCheckBox *second = s->columnRows().at(1)->findChild<QCheckBox *>();
        QTRY_VERIFY(second->hasFocus());
        QCOMPARE(panel->verticalScrollBar()->value(), scrolled);
        // Right neither moves the focus nor scrolls the panel.
        QTest::keyClick(second, Qt::Key_Right);
        QVERIFY(second->hasFocus());
        QCOMPARE(panel->verticalScrollBar()->value(), scrolled);
        // Space unticks "Naziv", which moves to the end; the focus goes with it.
        QTest::keyClick(second, Qt::Key_Space);
        QTRY_COMPARE(s->state()->selectedColumns(), (QStringList{"sku", "mpc", "jmj"}));
        // Three columns are still printed, so the unticked one is now at index 3. The focus is
        // looked for in the row that stands there now, not in the old tick box.
        QWidget *moved = s->columnRows().at(3);
        QCOMPARE(moved->objectName(), QStringLiteral("column_naziv"));
        QTRY_VERIFY(moved->findChild<QCheckBox *>()->hasFocus());
        TesmorMaterialTheme::install(false);
    }

    // A type name longer than the drop-down ends in an ellipsis, not in a
    // character cut through: the rightmost ink is the dots on the baseline.
    void longTypeNameEndsInAnEllipsis()
    {
        Fixture f;
        // The type and the choice of it are both stored before the screen opens, so it starts with
        // the long name already selected.
        f.env.prefs->setStringList(CustomLabelTypesState::kStoreKey,
                                   {CustomLabelType(QStringLiteral("Ogromna"), 5000, 5000, 0, 0).toJsonText()});
        f.env.prefs->setString(QStringLiteral("selectedLabelTypeName"), QStringLiteral("Ogromna"));
        LabelPreviewScreen *s = f.labels();
        f.bodyWidth(s->body(), 1600);
        QTRY_COMPARE(s->typeDropdown()->shownLabel(), QStringLiteral("Ogromna (5000.0x5000.0 mm)"));
        QComboBox *combo = s->typeDropdown()->combo();
        Fixture::reveal(combo);
        QTRY_VERIFY(viewSettled(&f.window));
        // Filled in from the combo so that the style can say where its text is drawn. The arrow
        // lies outside that rectangle and is not mistaken for ink.
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.frame = false;
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        const QImage img = f.window.grab(QRect(combo->mapTo(&f.window, field.topLeft()), field.size())).toImage();
        saveTestShot(&f.window, QStringLiteral("label_type_dropdown_long"));
        const QColor background = img.pixelColor(0, 0);
        const auto ink = [&](int x, int y) { return contrastRatio(img.pixelColor(x, y), background) > 2.0; };
        int last = -1;
        // Goes from the right edge leftwards, column by column, and stops at the first one with
        // ink, which is where the shown text ends.
        for (int x = img.width() - 1; x >= 0 && last < 0; --x)
            for (int y = 0; y < img.height(); ++y)
                if (ink(x, y)) {
                    last = x;
                    break;
                }
        QVERIFY(last > 0);
        // Measures how tall the ink is in the last two columns. A dot of the ellipsis is at most 4
        // pixels high, while most letters cut through would be taller.
        int top = img.height(), bottom = -1;
        for (int x = std::max(0, last - 1); x <= last; ++x)
            for (int y = 0; y < img.height(); ++y)
                if (ink(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        QVERIFY2(bottom - top <= 4, qPrintable(QStringLiteral("ink %1..%2 at column %3 of %4").arg(top).arg(bottom).arg(last).arg(img.width())));
    }

    // The font dialog shows a stored size beyond its slider as it is; each
    // change is stored as it is made, and a press outside closes it and
    // writes all settings.
    void fontDialogSavesWhenClosedOutside()
    {
        Fixture f;
        LabelPreviewScreen *s = f.labels({item(QStringLiteral("A"))});
        QTRY_COMPARE(s->state()->selectedColumns().size(), 4);
        // 24 lies above the slider's range. The handle stands at the maximum while the text shows
        // the true size, and opening the dialog must not pull the stored value down.
        s->state()->setFontSizeFor(QStringLiteral("sku"), 24);
        Fixture::choose(s->currencyDropdown(), QString::fromUtf8("€"));
        f.click(s->columnRows().at(0)->findChild<QWidget *>(QStringLiteral("columnFont")));
        QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
        QVERIFY(overlay);
        auto *size = overlay->findChild<naljepnice::ValueSlider *>(QStringLiteral("fontSizeSlider"));
        QVERIFY(size);
        QCOMPARE(size->valueText()->text(), QStringLiteral("24,0 pt"));
        QCOMPARE(size->slider()->value(), size->slider()->maximum());
        // Changes the weight only, so the size of 24 has to come through the dialog untouched.
        f.click(overlay->findChild<QWidget *>(QStringLiteral("weight600")));
        QCOMPARE(s->state()->fontWeightOf(QStringLiteral("sku")), 600);
        saveTestShot(&f.window, QStringLiteral("label_font_dialog"));
        // Each change is stored as it is made, before the dialog closes.
        QVERIFY(f.env.prefs->getString(QStringLiteral("fontWeightPerColumn"))
                    .value_or(QString())
                    .contains(QStringLiteral("\"sku\":600")));
        userClick(overlay, QPointF(5, 5)); // outside the card
        QTRY_VERIFY(!overlay);
        QTRY_VERIFY(f.env.prefs->contains(QStringLiteral("fontSizePerColumn")));
        QVERIFY(f.env.prefs->getString(QStringLiteral("fontSizePerColumn"))->contains(QStringLiteral("\"sku\":24.0")));
        QVERIFY(f.env.prefs->getString(QStringLiteral("fontWeightPerColumn"))->contains(QStringLiteral("\"sku\":600")));
        // The currency was chosen before the dialog opened and has nothing to do with fonts;
        // finding it stored shows that closing wrote the other settings too.
        QCOMPARE(f.env.prefs->getString(QStringLiteral("selectedCurrencySuffix")), QString::fromUtf8("€"));
    }

    void typesEditorAddsAndDeletes()
    {
        Fixture f;
        f.env.prefs->setStringList(CustomLabelTypesState::kStoreKey,
                                   {CustomLabelType(QStringLiteral("Stara"), 30, 20, 5, 5).toJsonText()});
        CustomLabelTypeScreen *s = f.show(new CustomLabelTypeScreen(*f.env.prefs, f.logger));
        // In the order of the fields: name, width, height, horizontal and vertical margin. The
        // spaces around the name are trimmed and the decimal comma is read, so "40,5" becomes
        // 40.5.
        const QStringList input{QStringLiteral(" Polica "), QStringLiteral("40,5"), QStringLiteral("20"),
                                QStringLiteral("0"), QStringLiteral("5")};
        for (int i = 0; i < 5; ++i)
            f.type(s->fields()[i], input[i]);
        QTest::keyClick(s->fields()[4]->editor(), Qt::Key_Return); // Enter in the last field adds
        QTRY_COMPARE(s->state()->customLabelTypes().size(), 2);
        QCOMPARE(s->state()->customLabelTypes().last(), CustomLabelType(QStringLiteral("Polica"), 40.5, 20, 0, 5));
        // The fields are emptied after a type was added, ready for the next one.
        QTRY_COMPARE(s->fields()[0]->text(), QString());
        bool shown = false;
        for (DsText *t : s->listSection()->findChildren<DsText *>())
            shown = shown || t->text() == QString::fromUtf8("Š: 40,5 mm, V: 20 mm  •  Rub H: 0 mm, Rub V: 5 mm");
        QVERIFY(shown);
        // "Očisti" empties the fields and stores nothing.
        f.type(s->fields()[0], QStringLiteral("Nova"));
        f.click(s->clearButton());
        QCOMPARE(s->fields()[0]->text(), QString());
        // Still the stored "Stara" and the added "Polica".
        QCOMPARE(f.env.prefs->getStringList(CustomLabelTypesState::kStoreKey)->size(), 2);
        // The built-in rows have no delete button; the custom ones one each.
        QVERIFY(s->deleteButton(1));
        // There are two custom types, at 0 and 1. An index past them gives null and not the button
        // of a built-in type.
        QVERIFY(!s->deleteButton(2));
        f.click(s->deleteButton(0));
        QTRY_COMPARE(s->state()->customLabelTypes().size(), 1);
        QCOMPARE(s->state()->customLabelTypes().first().name(), QStringLiteral("Polica"));

        // The limit is checked from both sides: one column at 979, two at 980.
        f.bodyWidth(s->body(), 979);
        QVERIFY(!s->twoColumns());
        f.bodyWidth(s->body(), 980);
        QVERIFY(s->twoColumns());
        saveTestShot(&f.window, QStringLiteral("label_types_editor_wide"));
    }

    // A double click on a type's "Obriši" deletes that type only: the row
    // rebuilt in its place, the next type's, takes no second press.
    void doubleClickDeletesOneType()
    {
        Fixture f;
        f.env.prefs->setStringList(CustomLabelTypesState::kStoreKey,
                                   {CustomLabelType(QStringLiteral("Prva"), 30, 20, 5, 5).toJsonText(),
                                    CustomLabelType(QStringLiteral("Druga"), 40, 20, 5, 5).toJsonText(),
                                    CustomLabelType(QStringLiteral("Treća"), 50, 20, 5, 5).toJsonText()});
        CustomLabelTypeScreen *s = f.show(new CustomLabelTypeScreen(*f.env.prefs, f.logger));
        QWidget *first = s->deleteButton(0);
        QVERIFY(first);
        f.reveal(first);
        QWidget *top = first->window();
        // Sent to the window at a fixed point, so the second press goes to whatever stands there
        // by then, which may be the rebuilt row of "Druga".
        QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           first->mapTo(top, first->rect().center()));
        QTRY_COMPARE(s->state()->customLabelTypes().size(), 2);
        QApplication::processEvents();
        // Checked a second time after the events have run. The wait above ends as soon as two are
        // left, and a second deletion could still have been on its way.
        QCOMPARE(s->state()->customLabelTypes().size(), 2);
        QCOMPARE(s->state()->customLabelTypes().first().name(), QStringLiteral("Druga"));
        QCOMPARE(f.env.prefs->getStringList(CustomLabelTypesState::kStoreKey)->size(), 2);
    }

    // Opened from the label maker's app bar, the editor's new type is
    // offered once it has closed.
    void makerOpensTheTypesEditor()
    {
        Fixture f;
        LabelPreviewScreen *s = f.labels();
        // The button is taken by its position among the icon actions, so its tooltip is checked
        // first to be sure it is the right one.
        auto *action = s->findChildren<NeuIconAction *>().at(1);
        QCOMPARE(action->toolTip(), QStringLiteral("Postavke naljepnica"));
        f.click(action);
        auto *editor = qobject_cast<CustomLabelTypeScreen *>(f.stack->top());
        QVERIFY(editor);
        // Adds the type through the editor's state without using the fields, as the test is about
        // what the maker offers afterwards.
        QVERIFY(await(editor->state()->_addLabelType({QStringLiteral("Polica"), QStringLiteral("50"),
                                                     QStringLiteral("25"), QStringLiteral("5"), QStringLiteral("5")})));
        QVERIFY(await(f.stack->pop()));
        // The two built-in types and the new one, which comes last. The maker has to refresh its
        // list by itself once the editor is gone.
        QTRY_COMPARE(Fixture::entries(s->typeDropdown()).size(), 3);
        QCOMPARE(Fixture::entries(s->typeDropdown()).last(), QStringLiteral("Polica (50.0x25.0 mm)"));
    }

    // A type typed into the editor and not saved is asked about before the
    // editor goes back; an emptied form goes without a question.
    void theTypesEditorAsksAboutATypedType()
    {
        Fixture f;
        LabelPreviewScreen *s = f.labels();
        f.click(s->findChildren<NeuIconAction *>().at(1));
        // Held by a QPointer because the second pop below deletes the editor, which is then seen
        // as null.
        QPointer<CustomLabelTypeScreen> editor = qobject_cast<CustomLabelTypeScreen *>(f.stack->top());
        QVERIFY(editor);
        f.type(editor->fields().at(0), QStringLiteral("Polica"));
        // The task is kept and not awaited yet: it cannot finish before the question is answered,
        // so waiting here would stop the test from answering it.
        QCoro::Task<bool> leaving = f.stack->pop();
        answerLeaveQuestion(QStringLiteral("leaveStay"));
        QCOMPARE(await(std::move(leaving)), false);
        QCOMPARE(editor->fields().at(0)->text(), QStringLiteral("Polica"));
        // Typing an empty text clears the field by Delete, after which nothing unsaved is left to
        // ask about.
        f.type(editor->fields().at(0), QString());
        QVERIFY(await(f.stack->pop()));
        QTRY_VERIFY(!editor);
        QVERIFY(!shownLeaveQuestion());
    }

    void declarationMakerFirstOpen()
    {
        Fixture f;
        CustomLabelPreviewScreen *s = f.declarations();
        QTRY_VERIFY(s->state()->selectedLabelType());
        // In order: pages, labels on a sheet, skipped, remaining, repeats. The cases further down
        // change one count at a time and show which place follows it.
        QTRY_COMPARE(s->pillValues(), (QStringList{"1", "65", "0", "65", "1"}));
        QCOMPARE(s->remainingText()->text(), QStringLiteral("Preostale naljepnice: 65"));
        QCOMPARE(s->weightDropdown()->shownLabel(), QStringLiteral("Normalno"));
        QCOMPARE(s->alignDropdown()->shownLabel(), QStringLiteral("Sredina"));
        QCOMPARE(s->gridDropdown()->shownLabel(), QString::fromUtf8("Prikaži"));
        QCOMPARE(s->typeDropdown()->shownLabel(), QStringLiteral("F-01 (38.0x21.2 mm)"));
        QCOMPARE(s->previewTitle()->text(), QStringLiteral("Preview (1 str.)"));
        QVERIFY(active(s->printButton()));

        f.bodyWidth(s->body(), 999);
        QVERIFY(!s->isWide());
        f.bodyWidth(s->body(), 1000);
        QVERIFY(s->isWide());
        // In the wide layout the column that holds the settings is 460 wide.
        QCOMPARE(s->settingsPanel()->parentWidget()->parentWidget()->width(), 460);

        // Repeat 0: no page, nothing to print.
        f.type(s->repeatField(), QStringLiteral("0"));
        QCOMPARE(s->previewTitle()->text(), QStringLiteral("Preview (0 str.)"));
        QCOMPARE(s->pillValues().first(), QStringLiteral("0"));
        QVERIFY(!active(s->printButton()));
        QVERIFY(s->pageAreas().isEmpty());

        // A refused count shows no figure read from it, beside its refusal.
        f.type(s->repeatField(), QStringLiteral("1"));
        f.type(s->skipField(), QStringLiteral("70"));
        // The refused skip takes its own figure and the remaining count with it, while the repeat,
        // which is valid, still shows 1.
        QTRY_COMPARE(s->pillValues(), (QStringList{"0", "65", "–", "–", "1"}));
        QCOMPARE(s->remainingText()->text(), QString::fromUtf8("Preostale naljepnice: –"));
        // The skip is made valid again first, so that the next refusal comes from the repeat alone
        // and the 3 is shown beside the dashes.
        f.type(s->skipField(), QStringLiteral("3"));
        // One more than the 100000 labels a print may hold.
        f.type(s->repeatField(), QStringLiteral("100001"));
        QTRY_COMPARE(s->pillValues(), (QStringList{"0", "65", "3", "–", "–"}));
    }

    // Stored weights read in four bands and alignments other than start and
    // end as the centre; a print writes them back in that form.
    void declarationStoredFonts()
    {
        Fixture f;
        // 550 is none of the weights the menu offers. It falls into the band shown as "Srednje"
        // and is written back as that band's 500.
        f.env.prefs->setInt(QStringLiteral("custom_label_multilineFontWeight"), 550);
        // Only start and end are known besides the centre, so "left" is read as the centre and
        // stored again as "center".
        f.env.prefs->setString(QStringLiteral("custom_label_multilineAlignment"), QStringLiteral("left"));
        f.env.prefs->setString(QStringLiteral("custom_label_multilineText"), QStringLiteral("Uvoznik: Tesmor"));
        CustomLabelPreviewScreen *s = f.declarations();
        // Waiting for the text also means waiting for the load, so the weight and the alignment
        // can be compared at once.
        QTRY_COMPARE(s->multilineField()->text(), QStringLiteral("Uvoznik: Tesmor"));
        QCOMPARE(s->weightDropdown()->shownLabel(), QStringLiteral("Srednje"));
        QCOMPARE(s->alignDropdown()->shownLabel(), QStringLiteral("Sredina"));
        await(s->state()->_saveSettings());
        QCOMPARE(f.env.prefs->getInt(QStringLiteral("custom_label_multilineFontWeight")), qint64(500));
        QCOMPARE(f.env.prefs->getString(QStringLiteral("custom_label_multilineAlignment")), QStringLiteral("center"));
    }

    // A declaration typed longer than its label holds: the preview says it
    // was shrunk; cut short again, the note goes.
    void declarationTooLongForItsLabelIsSaid()
    {
        Fixture f;
        CustomLabelPreviewScreen *s = f.declarations();
        QTRY_VERIFY(s->state()->selectedLabelType());
        QVERIFY(s->fitNote()->isHidden());
        f.type(s->multilineField(), QStringLiteral("Red 1"));
        QWidget *editor = s->multilineField()->editor();
        // Adds nine more lines behind the first, each with the Enter key, since the cursor stands
        // at the end of the text after typing. Ten lines are more than the label holds at the set
        // size.
        for (int i = 2; i <= 10; ++i) {
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, QStringLiteral("Red %1").arg(i));
        }
        QTRY_VERIFY(s->fitNote()->isVisible());
        QVERIFY2(s->fitNote()->text().contains(QString::fromUtf8("tekst smanjen")), qPrintable(s->fitNote()->text()));
        saveTestShot(&f.window, QStringLiteral("declaration_fit_note"));
        // Replaces all ten lines at once, and the note must go again without anything else being
        // touched.
        f.type(s->multilineField(), QStringLiteral("Uvoznik: Tesmor"));
        QTRY_VERIFY(s->fitNote()->isHidden());
    }

    void declarationRowsAndTheirFontDialog()
    {
        Fixture f;
        CustomLabelPreviewScreen *s = f.declarations();
        QTRY_VERIFY(s->state()->selectedLabelType());
        // Typed before the mode is switched, so that the end of the test can show it was kept
        // while the rows were in use.
        f.type(s->multilineField(), QStringLiteral("Blok"));
        f.click(s->modeSwitch());
        QVERIFY(s->state()->inputMode() == LabelInputMode::multipleRows);
        f.type(s->rowFields().at(2), QStringLiteral("Treci red"));
        f.click(s->rowFontButton(2));
        QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
        QVERIFY(overlay);
        auto *size = overlay->findChild<naljepnice::ValueSlider *>(QStringLiteral("rowFontSize"));
        // The slider works in whole positions, so 12 is first turned into the nearest one. The
        // size read back may be slightly off, hence the tolerance of 0.02.
        size->slider()->setValue(size->positionOf(12));
        QVERIFY(qAbs(s->state()->fontSizePerRow().value(QStringLiteral("row3")) - 12) < 0.02);
        saveTestShot(&f.window, QStringLiteral("declaration_row_font_dialog"));
        f.click(overlay->findChild<QWidget *>(QStringLiteral("closeRowFont")));
        QTRY_VERIFY(!overlay);
        QVERIFY(qAbs(s->state()->fontSizePerRow().value(QStringLiteral("row3")) - 12) < 0.02); // kept
        const auto &painter = std::get<CustomLabelPreviewPainter>(s->pageAreas().first()->painter());
        // The text typed into the third field reaches the painter under the key row3, which is
        // also the key its font size is kept under.
        QCOMPARE(painter.pageLabels.first().value(QStringLiteral("row3")), QStringLiteral("Treci red"));
        f.click(s->modeSwitch());
        QCOMPARE(s->multilineField()->text(), QStringLiteral("Blok")); // both texts kept
        // Stored as they changed: leaving the maker keeps them.
        QCOMPARE(f.env.prefs->getString(QStringLiteral("custom_label_row3Text")), QStringLiteral("Treci red"));
        // Only the first digit is looked for, as the stored size may lie just beside 12, such as
        // 11.99 or 12.01.
        QVERIFY(f.env.prefs->getString(QStringLiteral("custom_label_fontSizePerRow"))
                    .value_or(QString())
                    .contains(QStringLiteral("\"row3\":1")));
    }

    // The selected custom type deleted in the editor: no choice is shown,
    // and the pages keep its sizes.
    void declarationKeepsADeletedType()
    {
        Fixture f;
        f.env.prefs->setStringList(CustomLabelTypesState::kStoreKey,
                                   {CustomLabelType(QStringLiteral("Velika"), 100, 50, 5, 5).toJsonText()});
        CustomLabelPreviewScreen *s = f.declarations();
        QTRY_COMPARE(Fixture::entries(s->typeDropdown()).size(), 3);
        Fixture::choose(s->typeDropdown(), QStringLiteral("Velika (100.0x50.0 mm)"));
        // The large type has 10 places on a sheet, against 65 for F-01, so the same number at the
        // end shows that the sizes were kept and not replaced by a built-in type's.
        QCOMPARE(s->state()->_calculateLabelsPerPage(), 10);
        f.click(s->findChildren<NeuIconAction *>().at(1));
        auto *editor = qobject_cast<CustomLabelTypeScreen *>(f.stack->top());
        QVERIFY(editor);
        // Deletes through the editor's state, while the declaration maker still stands below it in
        // the stack with that type selected.
        await(editor->state()->_deleteLabel(0, editor->state()->customLabelTypes().first()));
        QVERIFY(await(f.stack->pop()));
        QTRY_COMPARE(Fixture::entries(s->typeDropdown()).size(), 2);
        // The deleted type is no longer an entry, so the menu shows an empty choice and does not
        // fall back to the first one.
        QCOMPARE(s->typeDropdown()->shownLabel(), QString());
        QCOMPARE(s->state()->_calculateLabelsPerPage(), 10);
    }

    // Both themes, each at a width in the wide layout and one in the narrow.
    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light 1600") << false << 1600;
        QTest::newRow("dark 1600") << true << 1600;
        QTest::newRow("light 700") << false << 700;
        QTest::newRow("dark 700") << true << 700;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        TesmorMaterialTheme::install(dark);
        const QString suffix = QStringLiteral("_%1_%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")).arg(width);
        {
            // Each of the three blocks has its own Fixture, so the window of one screen is gone
            // before the next is made. The items here include a long name and an empty one.
            Fixture f;
            LabelPreviewScreen *s = f.labels({item(QStringLiteral("KAB-001"), QStringLiteral("Kabel PP-Y 3x1,5")),
                                              item(QStringLiteral("UTI-220"), QStringLiteral("Utičnica šuko bijela dugog naziva")),
                                              item(QStringLiteral("SKLOP"), QString())});
            f.window.resize(width, 900);
            QApplication::processEvents();
            // The picture is taken once the columns have loaded; an earlier one could show the
            // labels without their content.
            QTRY_COMPARE(s->state()->selectedColumns().size(), 4);
            QApplication::processEvents();
            saveTestShot(&f.window, QStringLiteral("label_maker") + suffix);
            // Nothing of the left panel is cut at the right.
            for (DsText *t : s->findChildren<DsText *>())
                if (t->isVisible() && t->text() == QStringLiteral("Preskočene naljepnice"))
                    QVERIFY(t->mapTo(&f.window, QPoint(t->width(), 0)).x() <= f.window.width());
        }
        {
            Fixture f;
            CustomLabelPreviewScreen *s = f.declarations();
            f.window.resize(width, 900);
            QTRY_VERIFY(s->state()->selectedLabelType());
            s->state()->setMultilineText(QStringLiteral("Uvoznik: Tesmor d.o.o.\nZemlja podrijetla: EU"));
            QApplication::processEvents();
            saveTestShot(&f.window, QStringLiteral("declaration_maker") + suffix);
        }
        {
            Fixture f;
            f.env.prefs->setStringList(CustomLabelTypesState::kStoreKey,
                                       {CustomLabelType(QStringLiteral("Polica"), 40.5, 20, 0, 5).toJsonText()});
            f.show(new CustomLabelTypeScreen(*f.env.prefs, f.logger));
            f.window.resize(width, 900);
            QApplication::processEvents();
            saveTestShot(&f.window, QStringLiteral("label_types_editor") + suffix);
        }
        // The theme belongs to the whole process, so the light one is put back after each row for
        // the tests that follow.
        TesmorMaterialTheme::install(false);
    }
};

// The screens are widgets, so this main makes a full QApplication.
QTEST_MAIN(TstLabelScreens)
#include "tst_label_screens.moc"

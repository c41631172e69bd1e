// Every screen of the rail at the shop's small displays, 1100 × 800,
// 1280 × 720 and 1366 × 768, in a narrow window (700 × 900, the rail folded
// into its menu) and at full HD, with the stand-in server's demo data, as the
// main screen lays it out: each list shows a usable height that nothing of
// its own covers, no text field is too narrow to show what is typed, no
// caption or hint is cut to an ellipsis, nothing lies
// beyond the window's edge where no scrolling reaches it, no part is squeezed
// below the height its content needs, and a page's column takes the room it
// may. The quick order, which the daily takings open, is laid out too, with a
// selected article (its selection bar).
#include "app/di.h"
#include "app/root/tesmor_app.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_list_skeleton.h"
#include "app/widgets/tesmor_skeleton_card.h"
#include "app/widgets/whole_texts.h"
#include "core/preferences.h"
#include "db/user_activity_logger.h"
#include "db/auth_service.h"
#include "features/zaliha_i_narudzbe/screens/stock_lite_order_screen.h"
#include "features/zaliha_i_narudzbe/vm/stock_lite_order_vm.h"
#include "features/zaliha_i_narudzbe/widgets/selection_sticky_bar.h"
#include "glavni.h"
#include "app/widgets/page_stack.h"
#include "ponude/screens/pdf_ponude_settings_screen.h"
#include "ponude/screens/pregled_ponuda_screen.h"
#include "ponude/screens/pregled_stavki_screen.h"
#include "ponude/widgets/neu_ponuda_card.h"
#include "ponude/widgets/pregled_stavki_row.h"
#include "servisni_obrazac/screens/pdf_settings_screen.h"
#include "screen_table.h"
#include "support/import_screens.h"
#include "support/widgets/demo_app.h"
#include "support/test_env.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A list or page a person scrolls through needs at least this much height
// of its own (six rows of a table), and half of a low window's height.
constexpr int kUsableListHeight = 240;
// A text field narrower than this shows a handful of characters; a number
// field needs less.
constexpr int kUsableFieldWidth = 100;
constexpr int kUsableNumberWidth = 48;

// The windows a screen is laid out in: the shop's small displays, a narrow
// window beside another (the rail folded into its menu) and a full-HD display.
const QSize kWindowSizes[] = {QSize(1100, 800), QSize(1280, 720), QSize(1366, 768), QSize(700, 900), QSize(1920, 1080)};

bool isNumberField(const QLineEdit *line)
{
    return line->inputMethodHints() & (Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers);
}

// Inside a page that scrolls (one whose content is taller than its view).
bool insideScrolling(const QWidget *w, const QWidget *screen)
{
    for (const QWidget *p = w->parentWidget(); p && p != screen; p = p->parentWidget())
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p); area && area->verticalScrollBar()->maximum() > 0)
            return true;
    return false;
}

QString nameOf(const QWidget *w)
{
    QString path;
    for (const QWidget *p = w; p && path.count(u'/') < 3; p = p->parentWidget())
        path = QString::fromLatin1(p->metaObject()->className())
            + (p->objectName().isEmpty() ? QString() : QLatin1Char('#') + p->objectName()) + (path.isEmpty() ? QString() : QLatin1Char('/') + path);
    return path;
}

// A cell's widget of a table or list, sized by its row.
bool inItemView(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p))
            return true;
    return false;
}

bool isTextArea(const QWidget *w)
{
    return qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w);
}

// The height of `area`'s viewport that is on the window and not covered by
// anything but the area's own content, sampled on a grid.
int usableHeight(QAbstractScrollArea *area, QWidget *window)
{
    QWidget *viewport = area->viewport();
    const QRect onWindow =
        QRect(viewport->mapTo(window, QPoint(0, 0)), viewport->size()).intersected(window->rect());
    int rows = 0;
    constexpr int step = 10;
    for (int y = onWindow.top() + step / 2; y < onWindow.bottom(); y += step) {
        int own = 0, all = 0;
        for (int x = onWindow.left() + step / 2; x < onWindow.right(); x += step) {
            ++all;
            QWidget *at = window->childAt(QPoint(x, y));
            if (at && (at == viewport || viewport->isAncestorOf(at)))
                ++own;
        }
        if (all > 0 && own * 2 >= all)
            ++rows;
    }
    return rows * step;
}

// The part of `w` its nearest area scrolling sideways shows; null outside one.
QRect seenInStrip(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(p)) {
            if (area->horizontalScrollBar()->maximum() == 0)
                continue;
            const QWidget *view = area->viewport();
            const QRect on(w->mapTo(view, QPoint(0, 0)), w->size());
            return on.intersected(QRect(0, on.top(), view->width(), on.height()));
        }
    return {};
}

// What makes `screen` hard to use in `window`; empty when nothing does.
// The columns of `table` that cut their heading or one of their texts. A
// column of long texts capped at kLongTextColumn or wider may cut them (its
// texts whole in their tooltips).
constexpr int kLongTextColumn = 300;

QStringList cutColumns(QTableView *table)
{
    QStringList out;
    const QAbstractItemModel *model = table->model();
    QHeaderView *header = table->horizontalHeader();
    if (!model)
        return out;
    const QAbstractItemView *view = table;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (table->isColumnHidden(c))
            continue;
        const int width = table->columnWidth(c);
        const QString heading = model->headerData(c, Qt::Horizontal).toString();
        // A text is cut by a part of a pixel too (its width rounded down).
        if (header->isVisible() && width + 1 < header->sectionSizeHint(c))
            out << QStringLiteral("%1 cuts the heading \"%2\" (%3 of %4 px)")
                       .arg(nameOf(table), heading)
                       .arg(width)
                       .arg(header->sectionSizeHint(c));
        else if (width < kLongTextColumn && width < view->sizeHintForColumn(c))
            out << QStringLiteral("%1 cuts the texts of \"%2\" (%3 of %4 px)")
                       .arg(nameOf(table), heading)
                       .arg(width)
                       .arg(view->sizeHintForColumn(c));
    }
    return out;
}

QStringList faults(QWidget *screen, QWidget *window)
{
    QStringList out;
    const QRect windowRect = window->rect();
    for (QWidget *w : screen->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        // A list inside a scrolling page is reached by scrolling the page;
        // the screen's own lists must show enough of themselves.
        // (A row that scrolls only sideways is no list.)
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w); area && !isTextArea(w) && !qobject_cast<QHeaderView *>(w)
            && !insideScrolling(w, screen) && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
            const int usable = usableHeight(area, window);
            // A list that holds little needs little room: the limit is its content's.
            const int needed = std::min(kUsableListHeight, area->viewport()->height() > 0 && qobject_cast<QScrollArea *>(w)
                                                              && static_cast<QScrollArea *>(w)->widget()
                                                              ? static_cast<QScrollArea *>(w)->widget()->height()
                                                              : kUsableListHeight);
            if (usable < needed)
                out << QStringLiteral("%1 shows %2 px of its list").arg(nameOf(w)).arg(usable);
            if (auto *table = qobject_cast<QTableView *>(w)) {
                // Columns wider than the view are reached by scrolling sideways;
                // a column narrower than its heading or its texts cuts them.
                if (area->horizontalScrollBar()->maximum() > 0
                    && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
                    out << QStringLiteral("%1 has columns beyond its edge where no scrolling reaches")
                               .arg(nameOf(w));
                out << cutColumns(table);
            }
        }
        // A table in a page that scrolls is reached by scrolling the page; its
        // columns still show their texts whole.
        if (auto *table = qobject_cast<QTableView *>(w); table && insideScrolling(w, screen))
            out << cutColumns(table);
        if (auto *painter = dynamic_cast<const PaintsWholeTexts *>(w))
            for (const WholeText &t : painter->wholeTexts())
                if (const double needed = QFontMetricsF(t.font).horizontalAdvance(t.text); t.room + 0.5 < needed)
                    out << QStringLiteral("%1 paints \"%2\" in %3 of %4 px").arg(nameOf(w), t.text).arg(t.room).arg(needed);
        // A record's icon button (its delete button) at the side of a strip
        // that scrolls sideways shows whole or not at all: half hidden, its
        // record reads as cut.
        if (qobject_cast<NeuIconAction *>(w))
            if (const QRect seen = seenInStrip(w); !seen.isNull() && seen.width() > 0 && seen.width() < w->width())
                out << QStringLiteral("%1 shows %2 of its %3 px at the side of its strip").arg(nameOf(w)).arg(seen.width()).arg(w->width());
        if (auto *line = qobject_cast<QLineEdit *>(w); line && line->isEnabled() && !line->isReadOnly()
            && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()) && !qobject_cast<QComboBox *>(w->parentWidget())
            && line->width() < (isNumberField(line) ? kUsableNumberWidth : kUsableFieldWidth))
            out << QStringLiteral("%1 is %2 px wide").arg(nameOf(w)).arg(line->width());
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap() && !label->text().isEmpty()
            && label->textFormat() != Qt::RichText && !Qt::mightBeRichText(label->text()) && !inItemView(w)) {
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            if (label->contentsRect().width() + 1 < needed)
                out << QStringLiteral("%1 cuts \"%2\" (%3 of %4 px)")
                           .arg(nameOf(w), label->text())
                           .arg(label->contentsRect().width())
                           .arg(needed);
        }
        if (auto *text = qobject_cast<DsText *>(w); text && !text->text().isEmpty() && !inItemView(w)) {
            const QStringList lines = text->shownLines(text->width());
            if (!lines.isEmpty() && lines.last().endsWith(QChar(0x2026)) && !text->text().endsWith(QChar(0x2026)))
                out << QStringLiteral("%1 cuts \"%2\" to \"%3\" (%4 px)")
                           .arg(nameOf(w), text->text(), lines.join(u' '))
                           .arg(text->width());
        }
        // A field's label above its well, cut with an ellipsis where it lacks the room.
        if (w->objectName() == QLatin1String("fieldLabel") && w->width() + 1 < w->sizeHint().width())
            out << QStringLiteral("%1 cuts its label (%2 of %3 px)").arg(nameOf(w)).arg(w->width()).arg(w->sizeHint().width());
        if (auto *line = qobject_cast<QLineEdit *>(w); line && line->text().isEmpty() && !line->placeholderText().isEmpty()) {
            const QStyleOptionFrame opt = [line] {
                QStyleOptionFrame o;
                o.initFrom(line);
                o.lineWidth = line->hasFrame() ? line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, line) : 0;
                return o;
            }();
            const int room = line->style()->subElementRect(QStyle::SE_LineEditContents, &opt, line).width()
                - line->textMargins().left() - line->textMargins().right() - 4;
            const int needed = line->fontMetrics().horizontalAdvance(line->placeholderText());
            if (room + 1 < needed)
                out << QStringLiteral("%1 cuts its hint \"%2\" (%3 of %4 px)").arg(nameOf(w), line->placeholderText()).arg(room).arg(needed);
        }
        const bool leaf = std::none_of(w->children().cbegin(), w->children().cend(), [](const QObject *c) {
            auto *cw = qobject_cast<const QWidget *>(c);
            return cw && cw->isVisible();
        });
        if (leaf && !insideScrolling(w, screen) && !windowRect.adjusted(-1, -1, 1, 1).contains(r))
            out << QStringLiteral("%1 lies beyond the window (%2,%3 %4×%5)")
                       .arg(nameOf(w))
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height());
        if (QLayout *l = w->layout(); l && !insideScrolling(w, screen) && !inItemView(w)) {
            const int needed = l->hasHeightForWidth() ? l->totalMinimumHeightForWidth(w->width())
                                                      : w->minimumSizeHint().height();
            if (w->height() + 2 < needed)
                out << QStringLiteral("%1 is squeezed to %2 of the %3 px it needs")
                           .arg(nameOf(w))
                           .arg(w->height())
                           .arg(needed);
        }
        const int limit = w->maximumWidth();
        if (limit >= 500 && limit < QWIDGETSIZE_MAX && w->parentWidget()) {
            const int room = std::min(limit, w->parentWidget()->width() - 64);
            if (w->width() < room * 7 / 10)
                out << QStringLiteral("%1 is %2 px wide with room for %3").arg(nameOf(w)).arg(w->width()).arg(room);
        }
    }
    out.removeDuplicates();
    return out;
}

// The imports a shop holds after some years, larger than the demo's: a month
// of till lines with thousands of lines and articles, some left out, and
// goods receipts of several years, one document of a large value. Stored
// through the import screens' own flows; false when one failed.
bool importLargerHistories(const QString &base)
{
    ImportScreens screens(base, "admin");
    if (!screens.files.isValid() || !screens.cache.isValid())
        return false;
    screens.open();
    imports::ImportUi ui;
    ui.confirm = [](QString, QString, QString, imports::ImportUi::Yes) -> QCoro::Task<bool> { co_return true; };
    ui.info = [](QString, QString, imports::ImportUi::Kind) -> QCoro::Task<void> { co_return; };
    ui.snack = [](QString, bool, int) {};
    const auto write = [&screens](const QString &name, const QByteArray &bytes) {
        QFile f(screens.files.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? f.fileName() : QString();
    };
    // 2,030 lines on the 29 days of February 2020, 1,500 articles; 30 lines
    // of no quantity are left out.
    QByteArray till = "BROJ;DATUM;SIFRA;NAZIV;JMJ;KOLICINA;MPC;UKUPNO\n";
    for (int i = 0; i < 2030; ++i)
        till += QStringLiteral("%1;%2.02.2020;VEL-%3;Artikl %3;kom;%4;10,00;10,00\n")
                    .arg(7000 + i / 10)
                    .arg(1 + i % 29, 2, 10, QLatin1Char('0'))
                    .arg(i % 1500)
                    .arg(i % 70 == 69 ? 0 : 1)
                    .toUtf8();
    // A file of receipts for each of the five years before the demo's (a
    // tile each), three rows whose number is no number in one of them; and a
    // document of today (the first of the documents' list) worth millions,
    // its value a part of a pixel wider than a whole number of pixels.
    const auto receipts = [](const QDate &day, int documents, const QString &quantity, const QString &price) {
        QByteArray out = "BROJ;DATUM;NAZIV_DOBAVLJACA;MJESTO;PDV_ID_BR_OIB;SIFRA_ROBE;NAZIV_ROBE_USLUGE;JMJ;KOLICINA;NABCIJENA;MPC\n";
        for (int doc = 0; doc < documents; ++doc)
            out += QStringLiteral("%1;%2;Kabel-Trade d.o.o.;Zagreb;12345678903;A-%3;Kabel PP-Y;m;%4;%5;%5\n")
                       .arg(day.year() * 10 + doc)
                       .arg(day.addDays(doc).toString(QStringLiteral("dd.MM.yyyy")))
                       .arg(doc)
                       .arg(quantity, price)
                       .toUtf8();
        if (day.year() == 2023)
            for (int i = 0; i < 3; ++i)
                out += "abc;15.03.2023;Kabel-Trade d.o.o.;Zagreb;12345678903;A-9;Kabel PP-Y;m;1;1,00;1,25\n";
        return out;
    };
    const struct
    {
        imports::ImportFlow &flow;
        const std::optional<QString> &error;
        QString name;
        QByteArray bytes;
    } files[] = {{screens.flow(QStringLiteral("mp")), screens.error(QStringLiteral("mp")), QStringLiteral("blagajna_2020_02.csv"), till},
                 {screens.flow(QStringLiteral("pr")), screens.error(QStringLiteral("pr")), QStringLiteral("primke_2019.csv"),
                  receipts(QDate(2019, 3, 15), 3, QStringLiteral("12"), QStringLiteral("3,20"))},
                 {screens.flow(QStringLiteral("pr")), screens.error(QStringLiteral("pr")), QStringLiteral("primke_2020.csv"),
                  receipts(QDate(2020, 3, 15), 3, QStringLiteral("12"), QStringLiteral("3,20"))},
                 {screens.flow(QStringLiteral("pr")), screens.error(QStringLiteral("pr")), QStringLiteral("primke_2021.csv"),
                  receipts(QDate(2021, 3, 15), 3, QStringLiteral("12"), QStringLiteral("3,20"))},
                 {screens.flow(QStringLiteral("pr")), screens.error(QStringLiteral("pr")), QStringLiteral("primke_2022.csv"),
                  receipts(QDate(2022, 3, 15), 3, QStringLiteral("12"), QStringLiteral("3,20"))},
                 {screens.flow(QStringLiteral("pr")), screens.error(QStringLiteral("pr")), QStringLiteral("primke_2023.csv"),
                  receipts(QDate(2023, 3, 15), 3, QStringLiteral("12"), QStringLiteral("3,20"))},
                 {screens.flow(QStringLiteral("pr")), screens.error(QStringLiteral("pr")), QStringLiteral("primke_danas.csv"),
                  receipts(QDate::currentDate(), 1, QStringLiteral("9000"), QStringLiteral("1371,61"))}};
    for (const auto &file : files) {
        file.flow.setUi(ui);
        const QString path = write(file.name, file.bytes);
        if (path.isEmpty())
            return false;
        await(file.flow.uploadOne(file.name, path));
        if (file.error) {
            qWarning() << "import failed:" << *file.error;
            return false;
        }
    }
    return true;
}

} // namespace

class TstServerScreenSizes : public QObject
{
    Q_OBJECT
    DemoApp m_app;
    bool m_largerHistories = false;

    // Loaded: every request answered, nothing turning or shimmering, no
    // animation running; and still so once the events its answers queued ran.
    bool settle(QWidget *window)
    {
        auto quiet = [&] {
            if (!allAnswered(m_app.services->apiClient()) || !viewSettled(window))
                return false;
            for (QWidget *w : window->findChildren<QWidget *>())
                if (w->isVisible()
                    && (qobject_cast<DsSpinner *>(w) || qobject_cast<NeuProgressIndeterminate *>(w)
                        || qobject_cast<TesmorListSkeleton *>(w) || qobject_cast<TesmorSkeletonCard *>(w)))
                    return false;
            return true;
        };
        for (int stable = 0; stable < 3;) {
            if (!QTest::qWaitFor(quiet, 20000))
                return false;
            QCoreApplication::processEvents();
            stable = quiet() ? stable + 1 : 0;
        }
        return true;
    }

    // The quick order alone in `window` at `size`, loaded, its first article
    // selected (the selection bar shown); false when it did not get there.
    bool showQuickOrder(QWidget &window, QSize size, StockLiteOrderScreen *&screen)
    {
        auto *col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        screen = new StockLiteOrderScreen(m_app.services->stockApi(), m_app.services->preferences());
        col->addWidget(screen);
        window.resize(size);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) || !settle(&window) || screen->vm().rows().isEmpty())
            return false;
        screen->vm().toggleSelected(screen->vm().rows().first().sku);
        StockLiteOrderScreen *shown = screen;
        return QTest::qWaitFor([shown] { return shown->selectionBar()->isVisible(); }, 5000) && settle(&window);
    }

    // The main screen in `app` at `size`, showing the rail entry `key` loaded.
    QWidget *showMain(TesmorApp &app, const QString &key, QSize size)
    {
        m_app.env.prefs->setString(QStringLiteral("last_screen"), key);
        app.resize(size);
        auto *main = new MainScreen(*m_app.services);
        app.setHome(main);
        app.show();
        QWidget *screen = nullptr;
        if (!QTest::qWaitForWindowExposed(&app) || !QTest::qWaitFor([&] { return (screen = main->shownScreen()); })
            || !settle(&app))
            return nullptr;
        return screen;
    }

private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        QVERIFY(m_app.start());
        AppServices::setCurrent(m_app.services.get());
        // An activity entry with the long texts a shop's log holds.
        await(m_app.services->userActivityLogger().create(
            QStringLiteral("Pregled servisnih dokumenata"), QStringLiteral("Spremljen servisni obrazac s PDF-om"),
            QStringLiteral("Kupac: Elektroinstalacije Horvat d.o.o., uređaj: Bušilica udarna B12, serijski broj SN-4411"),
            QStringLiteral("servisni_obrazac_dokument")));
    }
    void cleanupTestCase() { AppServices::setCurrent(nullptr); }

    void railScreens_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QSize>("size");
        for (const ScreenRow &row : screenTable())
            for (const QSize size : kWindowSizes)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(row.key).arg(size.width()).arg(size.height())))
                    << row.key << size;
    }
    void railScreens()
    {
        QFETCH(QString, key);
        QFETCH(QSize, size);
        TesmorApp app(m_app.theme.get());
        QWidget *screen = showMain(app, key, size);
        QVERIFY(screen);
        const QStringList found = faults(screen, &app);
        if (!found.isEmpty())
            saveTestShot(&app, QStringLiteral("sizes_%1_%2").arg(key).arg(size.width()));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("\n"))));
    }

    // The settings' pages, pushed over the settings screen as a click on
    // their tiles pushes them.
    void settingsPages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QSize>("size");
        for (const QString &page : {QStringLiteral("servis_pdf"), QStringLiteral("ponude_pdf")})
            for (const QSize size : kWindowSizes)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(page).arg(size.width()).arg(size.height())))
                    << page << size;
    }
    void settingsPages()
    {
        QFETCH(QString, page);
        QFETCH(QSize, size);
        TesmorApp app(m_app.theme.get());
        QWidget *settings = showMain(app, QStringLiteral("settings"), size);
        QVERIFY(settings);
        PageStack *stack = PageStack::of(settings);
        QVERIFY(stack);
        QWidget *shown = page == QLatin1String("servis_pdf") ? static_cast<QWidget *>(new PdfSettingsScreen(*m_app.env.prefs))
                                                             : new PdfPonudeSettingsScreen(*m_app.env.prefs);
        stack->push(shown);
        QVERIFY(settle(&app));
        const QStringList found = faults(shown, &app);
        if (!found.isEmpty())
            saveTestShot(&app, QStringLiteral("sizes_%1_%2").arg(page).arg(size.width()));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("\n"))));
    }

    // The import screens with the larger histories: each import's figures
    // show whole on its tile, every year's tile whole with its delete
    // button, the receipts' figures whole in their table.
    void largerHistories_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QSize>("size");
        for (const QString &key : {QStringLiteral("analysis"), QStringLiteral("primke")})
            for (const QSize size : {QSize(1100, 800), QSize(1366, 768), QSize(1920, 1080)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3").arg(key).arg(size.width()).arg(size.height())))
                    << key << size;
    }
    void largerHistories()
    {
        QFETCH(QString, key);
        QFETCH(QSize, size);
        if (!m_largerHistories)
            QVERIFY(m_largerHistories = importLargerHistories(m_app.server.base()));
        TesmorApp app(m_app.theme.get());
        QWidget *screen = showMain(app, key, size);
        QVERIFY(screen);
        const QStringList found = faults(screen, &app);
        if (!found.isEmpty())
            saveTestShot(&app, QStringLiteral("sizes_larger_%1_%2").arg(key).arg(size.width()));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("\n"))));
    }

    // The first offer's details, opened from its card and unlocked, with a
    // quantity typed that makes its item's figures large: the computed
    // columns take the width of their widest figure.
    void offerDetails_data()
    {
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(1100, 800), QSize(1366, 768), QSize(1920, 1080)})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()))) << size;
    }
    void offerDetails()
    {
        QFETCH(QSize, size);
        TesmorApp app(m_app.theme.get());
        auto *list = qobject_cast<PregledPonudaScreen *>(showMain(app, QStringLiteral("ponude_list"), size));
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(!list->cards().isEmpty(), 15000);
        QWidget *face = list->cards().first()->face();
        face->setFocus(Qt::TabFocusReason);
        userKey(face, Qt::Key_Space);
        PregledStavkiScreen *details = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((details = app.findChild<PregledStavkiScreen *>()) && details->isVisible()
                                     && !details->rows().isEmpty(),
                                 15000);
        QVERIFY(settle(&app));
        details->lockButton()->setFocus(Qt::TabFocusReason);
        userKey(details->lockButton(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(details->unlocked(), 15000);
        // Its message put away with a click, as a user reading on would.
        for (NeuSnackBar *snack : app.findChildren<NeuSnackBar *>())
            if (snack->isVisible())
                userClickCentre(snack, snack->cardRect().toRect());
        QTRY_VERIFY(std::none_of(app.findChildren<NeuSnackBar *>().cbegin(), app.findChildren<NeuSnackBar *>().cend(),
                                 [](const NeuSnackBar *b) { return b->isVisible(); }));
        QLineEdit *quantity = details->rows().first()->cell(PregledStavkiRow::kolicina);
        quantity->setFocus(Qt::TabFocusReason);
        userKey(quantity, Qt::Key_A, Qt::ControlModifier);
        userType(quantity, QStringLiteral("2500000000"));
        QTRY_VERIFY(details->rows().first()->mpcTotalText().size() >= 18);
        QVERIFY(settle(&app));
        const QStringList found = faults(details, &app);
        if (!found.isEmpty())
            saveTestShot(&app, QStringLiteral("sizes_offer_details_%1").arg(size.width()));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("\n"))));
    }

    void quickOrder_data()
    {
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(1280, 720), QSize(1366, 768), QSize(1000, 720)})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()))) << size;
    }
    void quickOrder()
    {
        QFETCH(QSize, size);
        QWidget window;
        StockLiteOrderScreen *screen = nullptr;
        QVERIFY(showQuickOrder(window, size, screen));
        const QStringList found = faults(screen, &window);
        if (!found.isEmpty())
            saveTestShot(&window, QStringLiteral("sizes_quick_order_%1").arg(size.width()));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("\n"))));
    }

    // In a window 800 to 1000 px high the quick order's summary and filters
    // show whole, with a selected article: no pane of their own to scroll.
    // The page gets the window less the rail.
    void quickOrderFiltersWhole_data()
    {
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(1100, 800), QSize(1100, 1000), QSize(1366, 800), QSize(1366, 900),
                                 QSize(1920, 800), QSize(1920, 1000)})
            QTest::newRow(qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()))) << size;
    }
    void quickOrderFiltersWhole()
    {
        QFETCH(QSize, size);
        QWidget window;
        StockLiteOrderScreen *screen = nullptr;
        QVERIFY(showQuickOrder(window, QSize(size.width() - MainScreen::kPanelWidth, size.height()), screen));
        QStringList found = faults(screen, &window);
        for (const QString &name : {QStringLiteral("LiteSummaryCard"), QStringLiteral("LiteFiltersCard")}) {
            auto *card = screen->findChild<QWidget *>(name);
            QVERIFY(card && card->isVisible());
            for (QWidget *p = card->parentWidget(); p && p != screen; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p); area && area->verticalScrollBar()->maximum() > 0)
                    found << QStringLiteral("%1 is in a pane that scrolls %2 px")
                                 .arg(name)
                                 .arg(area->verticalScrollBar()->maximum());
            const QRect onWindow(card->mapTo(&window, QPoint(0, 0)), card->size());
            if (!window.rect().contains(onWindow))
                found << QStringLiteral("%1 lies beyond the window").arg(name);
        }
        found.removeDuplicates();
        if (!found.isEmpty())
            saveTestShot(&window, QStringLiteral("sizes_quick_order_filters_%1x%2").arg(size.width()).arg(size.height()));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("\n"))));
    }
};

QTEST_MAIN(TstServerScreenSizes)
#include "tst_server_screen_sizes.moc"

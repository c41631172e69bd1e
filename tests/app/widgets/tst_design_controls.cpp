#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/theme/theme_controller.h"
#include "app/widgets/help_action_button.h"
#include "app/widgets/help_texts.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_icon_box.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_primary_button.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "app/widgets/tesmor_small_panels.h"
#include "app/widgets/tesmor_soft_background.h"
#include "support/test_env.h"
#include "support/widgets/colour_checks.h"
#include "support/widgets/test_shots.h"
#include "support/widgets/user_input.h"

#include <QTimer>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using tesmor::argb;
using tesmor::over;
using tesmor::withAlpha;

namespace {
void save(const QImage &img, const QString &name)
{
    const QString dir = qEnvironmentVariable("TESMOR_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    img.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

struct Mode
{
    explicit Mode(bool dark) { TesmorMaterialTheme::install(dark); }
    ~Mode() { TesmorMaterialTheme::install(false); }
};

struct Registered
{
    TestEnv env;
    std::unique_ptr<ThemeController> theme;
    explicit Registered(double depth = 6.0)
    {
        env.prefs->setDouble("neu_depth", depth);
        theme = std::make_unique<ThemeController>(*env.prefs);
        await(theme->load());
        TesmorNeuTheme::setController(theme.get());
    }
    ~Registered() { TesmorNeuTheme::setController(nullptr); }
};

// A shown window on the page background that hosts controls and overlays.
struct Page
{
    QWidget w;
    explicit Page(QSize size = {900, 700})
    {
        w.setAutoFillBackground(true);
        w.resize(size);
    }
    void show()
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
};

bool near(QRgb a, QRgb b, int tol = 2)
{
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}
QString hex(QRgb c) { return QString::number(c, 16); }

template <typename T> T *findOverlayChild(QWidget *host)
{
    const auto all = host->findChildren<T *>();
    return all.isEmpty() ? nullptr : all.last();
}
} // namespace

class TstDesignControls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TesmorMaterialTheme::ensureFonts();
        TesmorMaterialTheme::install(false);
    }

    // -- Cards, pills and small panels ------------------------------------

    void pillWidthRule_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<double>("k");
        QTest::addColumn<double>("width");
        // Worked from the measured advances of "Kanit": one row is label (12.5 px) +
        // value (14.8 px) + 98, held within 190..380; several rows are the widest
        // label (13 px) + the widest value (13.5 px) + 76, held within 220..520;
        // the text scale divides before the bounds.
        QTest::newRow("one short row: lower clamp") // 9.1 + 4.8 + 98
            << QStringList{"A"} << QStringList{"1"} << 1.0 << 190.0;
        QTest::newRow("one long row: upper clamp") // 273.7 + 88.9 + 98
            << QStringList{"Ukupno s PDV-om za cijelo razdoblje izvještaja"} << QStringList{"1.234.567,89 €"} << 1.0
            << 380.0;
        QTest::newRow("one middle row") // 45.4 + 70.2 + 98
            << QStringList{"Ukupno"} << QStringList{"12.345,67 €"} << 1.0 << 213.6;
        QTest::newRow("several rows") // "Ukupno za platiti" 99.5 + "100,00 €" 54.4 + 76
            << QStringList{"Osnovica", "PDV", "Ukupno za platiti"} << QStringList{"100,00 €", "25,00 €", "125,00 €"}
            << 1.0 << 229.9;
        QTest::newRow("several short rows: lower clamp") // 7.6 + 7.1 + 76
            << QStringList{"a", "b"} << QStringList{"1", "2"} << 1.0 << 220.0;
        QTest::newRow("text scale 2 halves before clamping") // (214.8 + 83.0 + 76) / 2 = 186.9
            << QStringList{"Ukupno s PDV-om za cijelo razdoblje", "Osnovica"}
            << QStringList{"1.234.567,89 €", "1,00 €"} << 2.0 << 220.0;
    }
    void pillWidthRule()
    {
        QFETCH(QStringList, labels);
        QFETCH(QStringList, values);
        QFETCH(double, k);
        QFETCH(double, width);
        QList<InfoRow> rows;
        for (int i = 0; i < labels.size(); ++i)
            rows << InfoRow{labels[i], values[i], i == 0};
        const double expected = NeuInfoPill::chipWidth(rows, std::nullopt, k);
        QVERIFY2(std::abs(expected - width) <= 0.1, qPrintable(QString::number(expected)));

        // The rendered chips have exactly that face width, all of them.
        NeuInfoPill pill({.rows = rows});
        pill.resize(2000, pill.heightForWidth(2000));
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        const QList<QRectF> faces = pill.chipFaces();
        QCOMPARE(faces.size(), rows.size());
        if (k == 1.0)
            for (const QRectF &f : faces)
                QCOMPARE(f.width(), expected);
        if (faces.size() > 1) {
            // One line when wide, faces 12 apart.
            QCOMPARE(faces[1].top(), faces[0].top());
            const double gap = faces[1].left() - faces[0].right();
            QVERIFY2(gap >= 12.0 && gap < 13.0, qPrintable(QString::number(gap)));
            // A narrow parent puts each chip on its own line.
            pill.resize(int(faces[0].width()) + 40, 400);
            const QList<QRectF> narrow = pill.chipFaces();
            QVERIFY(narrow[1].top() > narrow[0].bottom());
            QCOMPARE(narrow[1].left(), narrow[0].left());
        }
    }

    void pillValueFontSizeCounts()
    {
        const QList<InfoRow> rows{{"Ukupno", "12.345,67 €", false}};
        QVERIFY(NeuInfoPill::chipWidth(rows, 20.0) > NeuInfoPill::chipWidth(rows, std::nullopt));
    }

    void cardGlow_data()
    {
        QTest::addColumn<double>("strength");
        QTest::addColumn<int>("alpha"); // -1: no glow
        QTest::addColumn<double>("blur");
        QTest::newRow("strength 0: none") << 0.0 << -1 << 0.0;
        QTest::newRow("strength 2 as 1.2") << 2.0 << 60 << 26.4;
        QTest::newRow("strength 0.35") << 0.35 << 17 << 7.7;
        QTest::newRow("strength 1") << 1.0 << 50 << 22.0;
    }
    void cardGlow()
    {
        QFETCH(double, strength);
        QFETCH(int, alpha);
        QFETCH(double, blur);
        NeuCard card(new QLabel("x"), {.glowColor = argb(0xFF2BD36B), .glowStrength = strength});
        const auto g = card.glow();
        if (alpha < 0) {
            QVERIFY(!g);
            return;
        }
        QVERIFY(g);
        QCOMPARE(g->color.alpha(), alpha);
        QCOMPARE(g->color.rgb(), argb(0xFF2BD36B).rgb());
        QVERIFY(qFuzzyCompare(g->blur, blur));
        NeuCard none(new QLabel("x"), {.glowStrength = 1});
        QVERIFY(!none.glow());
    }

    void cardFaceIsTheBaseColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void cardFaceIsTheBaseColour()
    {
        QFETCH(bool, dark);
        Mode m(dark);
        Page page;
        auto *l = new QVBoxLayout(&page.w);
        auto *spacer = new QWidget;
        spacer->setFixedSize(200, 100);
        auto *card = new NeuCard(spacer);
        l->addWidget(card);
        page.show();
        const QImage img = page.w.grab().toImage();
        const QPoint c = card->mapTo(&page.w, card->surface()->faceRect().center().toPoint() + card->surface()->pos());
        QCOMPARE(img.pixel(c), TesmorTokens::surface(nullptr).rgb());
        QCOMPARE(img.pixel(c), argb(dark ? 0xFF141C33 : 0xFFE6ECF5).rgb());
    }

    void tesmorPillColours()
    {
        for (bool dark : {false, true}) {
            Mode m(dark);
            Page page(QSize(200, 60));
            auto *pill = new TesmorPill(QStringLiteral("Otvorene 12"), TesmorIcon::history, argb(0xFF2BD36B), &page.w);
            pill->move(10, 10);
            pill->resize(pill->sizeHint());
            page.show();
            const QImage img = page.w.grab().toImage();
            // Inside the badge, right of the text: the tint of the colour.
            const QPoint in(10 + pill->width() - 6, 10 + pill->height() / 2);
            QVERIFY2(near(img.pixel(in), TesmorTokens::tint(nullptr, argb(0xFF2BD36B), 12, 10).rgb()),
                     qPrintable(hex(img.pixel(in))));
            // Height: 7 + 14 + 7, fully rounded.
            QCOMPARE(pill->height(), 28);
        }
    }

    void softSwitcherAnimatesOnlyNewChildren()
    {
        Page page;
        auto *a = new QLabel("a");
        auto *sw = new TesmorSoftSwitcher(a, 160, &page.w);
        sw->resize(200, 100);
        page.show();
        sw->setChild(a);
        QVERIFY(!sw->isAnimating());
        QPointer<QLabel> old(a);
        sw->setChild(new QLabel("b"));
        QVERIFY(sw->isAnimating());
        QTRY_VERIFY_WITH_TIMEOUT(!sw->isAnimating(), 1000);
        QTRY_VERIFY(old.isNull());
    }

    // -- Buttons and icon box ------------------------------------------------

    void fgFor_data()
    {
        QTest::addColumn<quint32>("color");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("amber 0.70: black") << 0xFFFFD740u << 0xEB000000u;
        QTest::newRow("grey 0.51: white") << 0xFFBDBDBDu << 0xF5FFFFFFu;
        QTest::newRow("orange 0.22: white") << 0xFFE64F12u << 0xF5FFFFFFu;
        QTest::newRow("white: black") << 0xFFFFFFFFu << 0xEB000000u;
    }
    void fgFor()
    {
        QFETCH(quint32, color);
        QFETCH(quint32, expected);
        QCOMPARE(TesmorPrimaryButton::_fgFor(argb(color)).rgba(), expected);
    }

    void primaryLooks_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<quint32>("top");
        QTest::addColumn<quint32>("bottom");
        QTest::addColumn<quint32>("border");
        QTest::addColumn<double>("width");
        const int solid = int(TesmorButtonVariant::solid), glass = int(TesmorButtonVariant::glass);
        QTest::newRow("disabled") << solid << false << false << 0x0AFFFFFFu << 0x06FFFFFFu << 0x26FFFFFFu << 1.0;
        QTest::newRow("disabled still brightens on hover")
            << solid << false << true << 0x14FFFFFFu << 0x0EFFFFFFu << 0x3FFFFFFFu << 1.0;
        QTest::newRow("solid") << solid << true << false << 0xF5E54F12u << 0xA5E54F12u << 0x5FFFFFFFu << 1.1;
        QTest::newRow("solid hovered clamps at 255") << solid << true << true << 0xFFE54F12u << 0xADE54F12u
                                                     << 0x78FFFFFFu << 1.1;
        QTest::newRow("glass") << glass << true << false << 0x0EFFFFFFu << 0x37000000u << 0x46FFFFFFu << 1.1;
    }
    void primaryLooks()
    {
        QFETCH(int, variant);
        QFETCH(bool, enabled);
        QFETCH(bool, hovered);
        const auto l = TesmorPrimaryButton::look(TesmorButtonVariant(variant), enabled, argb(0xFFE54F12), hovered);
        QTEST(l.top.rgba(), "top");
        QTEST(l.bottom.rgba(), "bottom");
        QTEST(l.border.rgba(), "border");
        QTEST(l.borderWidth, "width");
    }

    void tonalLookComposes()
    {
        const QColor C = argb(0xFF2BD36B);
        const auto l = TesmorPrimaryButton::look(TesmorButtonVariant::tonal, true, C, false);
        // C at alpha 60 over white at alpha 14, worked by hand: alpha
        // 60/255 + 14/255 · 195/255 = 0.2773 (71); red (43 · 0.2353 + 255 ·
        // 0.0420) / 0.2773 = 75.1; green 217.7; blue 129.4.
        const QColor top = l.top;
        for (const auto &[got, want] : {std::pair{top.alpha(), 71}, {top.red(), 75}, {top.green(), 218}, {top.blue(), 129}})
            QVERIFY2(std::abs(got - want) <= 1, qPrintable(top.name(QColor::HexArgb)));
        QCOMPARE(l.border.rgba(), 0x962BD36Bu); // C at alpha 150
        // Not solid: white caption, icon in the colour.
        QCOMPARE(l.caption.rgba(), 0xF0FFFFFFu);
        QCOMPARE(l.icon.rgba(), withAlpha(C, 235).rgba());
    }

    // In the light theme a tonal or glass button is a pale tint of its
    // colour over the page: its icon (a light blue refresh, an orange
    // calculator) must stand out from that tint, not melt into it.
    void seeThroughIconsReadInTheLightTheme()
    {
        const QColor page = argb(0xFFE9EEF6);
        for (const quint32 c : {0xFF64B5F6u, 0xFFFFB74Du, 0xFF2BD36Bu, 0xFFE54F12u}) {
            for (const auto v : {TesmorButtonVariant::tonal, TesmorButtonVariant::glass}) {
                const auto l = TesmorPrimaryButton::look(v, true, argb(c), false, false);
                const QColor fill = blendOver(l.top, page);
                const double ratio = contrastRatio(blendOver(l.icon, fill), fill);
                QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1: %2").arg(argb(c).name()).arg(ratio)));
            }
        }
    }

    void loadingPrimaryButtonIgnoresTaps()
    {
        Page page;
        int fired = 0;
        auto *b = new TesmorPrimaryButton({.label = "Uvezi", .onPressed = [&] { ++fired; }, .icon = "upload",
                                           .loading = true, .tooltip = "Uvezi datoteku"},
                                          &page.w);
        b->resize(b->sizeHint());
        page.show();
        QVERIFY(!b->_enabled());
        QCOMPARE(b->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->faceRect().center().toPoint());
        QCOMPARE(fired, 0);
        QCOMPARE(b->scale(), 1.0);
        auto *on = new TesmorPrimaryButton({.label = "Uvezi", .onPressed = [&] { ++fired; }, .icon = "upload"}, &page.w);
        on->resize(on->sizeHint());
        on->show();
        QCOMPARE(on->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(on, Qt::LeftButton, {}, on->faceRect().center().toPoint());
        QCOMPARE(fired, 1);
    }

    void leavingWhilePressedClearsPress()
    {
        Page page;
        auto *b = new TesmorPrimaryButton({.label = "A", .onPressed = [] {}, .icon = "add"}, &page.w);
        b->resize(b->sizeHint());
        page.show();
        QTest::mousePress(b, Qt::LeftButton, {}, b->faceRect().center().toPoint());
        QVERIFY(b->isPressed());
        QTRY_COMPARE_WITH_TIMEOUT(b->scale(), 0.98, 1000);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(b, &leave);
        QVERIFY(!b->isPressed());
        QTRY_COMPARE_WITH_TIMEOUT(b->scale(), 1.0, 1000);
    }

    void neuPrimaryDepth_data()
    {
        QTest::addColumn<double>("themeDepth");
        QTest::addColumn<double>("expected");
        QTest::newRow("2 gives the lower clamp 3") << 2.0 << 3.0;
        QTest::newRow("6 gives 4.5") << 6.0 << 4.5;
        QTest::newRow("20 gives the upper clamp 10") << 20.0 << 10.0;
    }
    void neuPrimaryDepth()
    {
        QFETCH(double, themeDepth);
        QFETCH(double, expected);
        Registered reg(themeDepth);
        NeuPrimaryButton on({.label = "Spremi", .onPressed = [] {}});
        QCOMPARE(on.restingDepth(), expected);
        NeuPrimaryButton off({.label = "Spremi"});
        QCOMPARE(off.restingDepth(), 0.0);
        QCOMPARE(off.borderColor().rgba(), TesmorTokens::stroke(nullptr).rgba());
    }

    void neuPrimaryHighlight()
    {
        NeuPrimaryButton b({.label = "U redu", .onPressed = [] {}, .highlight = true});
        QCOMPARE(b.accentColor().rgba(), 0xFFFFAB40u);
        QCOMPARE(b.captionColor().rgba(), 0xEB000000u);
        QCOMPARE(b.fillColor().rgba(), over(withAlpha(argb(0xFFFFAB40), 18), argb(0xFFE6ECF5)).rgba());
        NeuPrimaryButton plain({.label = "U redu", .onPressed = [] {}});
        QCOMPARE(plain.accentColor().rgba(), 0xFFE54F12u);
    }

    void inactiveControlsAreDimmedAndDeaf_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void inactiveControlsAreDimmedAndDeaf()
    {
        QFETCH(bool, dark);
        Mode m(dark);
        Page page(QSize(300, 120));
        auto *b = new NeuPrimaryButton({.label = QString()}, &page.w);
        b->setGeometry(10, 10, 200, b->sizeHint().height());
        page.show();
        QVERIFY(!b->isActive());
        QCOMPARE(b->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        const QImage img = page.w.grab().toImage();
        // Flat (no shadow), so the face is the fill at opacity 0.55 over the page.
        const QColor bg = TesmorTokens::bg(nullptr);
        const QColor fill = b->fillColor();
        const QPoint at = b->mapTo(&page.w, b->faceRect().center().toPoint());
        const QRgb got = img.pixel(at);
        const auto mix = [](int f, int g) { return int(std::lround(0.55 * f + 0.45 * g)); };
        const QRgb expected = qRgb(mix(fill.red(), bg.red()), mix(fill.green(), bg.green()), mix(fill.blue(), bg.blue()));
        QVERIFY2(near(got, expected, 2), qPrintable(hex(got) + " vs " + hex(expected)));
        // Outside the face nothing: no shadow while inactive.
        QCOMPARE(img.pixel(b->mapTo(&page.w, b->faceRect().bottomRight().toPoint() + QPoint(4, 4))), bg.rgb());
    }

    void softButtonInactiveIgnoresKeysAndClicks()
    {
        Page page;
        int fired = 0;
        auto *b = new NeuSoftButton({.label = "Odustani"}, &page.w);
        b->resize(b->sizeHint());
        page.show();
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        QTest::keyClick(b, Qt::Key_Space);
        QCOMPARE(fired, 0);
        b->setOnPressed([&] { ++fired; });
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Return);
        QCOMPARE(fired, 2);
    }

    void iconBox()
    {
        for (bool dark : {false, true}) {
            Mode m(dark);
            Page page(QSize(200, 100));
            auto *tinted = new NeuIconBox({.icon = TesmorIcon::infoOutline, .size = 32, .iconSize = 16, .tinted = true,
                                           .tintColor = argb(0xFF49C7FF), .borderWidth = 0, .tooltip = "  "},
                                          &page.w);
            tinted->move(10, 10);
            auto *raised = new NeuIconBox({.icon = TesmorIcon::pieChart, .size = 40, .iconSize = 24}, &page.w);
            raised->move(80, 10);
            page.show();
            // A tinted tile is exactly its size; a raised one carries shadow room.
            QCOMPARE(tinted->size(), QSize(32, 32));
            QCOMPARE(raised->tileRect().size(), QSizeF(40, 40));
            QVERIFY(tinted->toolTip().isEmpty());
            const QImage img = page.w.grab().toImage();
            QVERIFY(near(img.pixel(12, 24), TesmorTokens::tint(nullptr, argb(0xFF49C7FF), 18, 14).rgb()));
            const QPoint rf = raised->pos() + raised->tileRect().topLeft().toPoint() + QPoint(3, 20);
            QVERIFY2(near(img.pixel(rf), TesmorTokens::surface2(nullptr).rgb()), qPrintable(hex(img.pixel(rf))));
            NeuIconBox tip({.icon = "add", .tooltip = "Dodaj"});
            QCOMPARE(tip.toolTip(), QStringLiteral("Dodaj"));
        }
    }

    // -- Screen shell, backgrounds and bars ----------------------------------

    void glowRadius_data()
    {
        QTest::addColumn<double>("side");
        QTest::addColumn<double>("dark");
        QTest::addColumn<double>("light");
        QTest::newRow("400: lower clamp") << 400.0 << 520.0 << 520.0;
        QTest::newRow("1000: upper clamp") << 1000.0 << 980.0 << 980.0;
        QTest::newRow("700") << 700.0 << 805.0 << 735.0;
    }
    void glowRadius()
    {
        QFETCH(double, side);
        QTEST(TesmorSoftBackground::glowRadius(side, true), "dark");
        QTEST(TesmorSoftBackground::glowRadius(side, false), "light");
    }

    void noiseIsFixedPerSize()
    {
        const auto a = TesmorSoftBackground::noisePoints(QSizeF(1100, 1200));
        const auto b = TesmorSoftBackground::noisePoints(QSizeF(1100, 1200));
        QCOMPARE(a, b);
        // About 8 % of a 6-pixel grid: roughly 2,900 squares.
        QVERIFY2(a.size() > 2500 && a.size() < 3400, qPrintable(QString::number(a.size())));
        for (const QPointF &p : a)
            QVERIFY(std::fmod(p.x(), 6) == 0 && std::fmod(p.y(), 6) == 0);
    }

    void appBarGeometry()
    {
        Page page(QSize(900, 300));
        auto *plain = new TesmorNeuAppBar({.title = "Dnevna prodaja", .icon = TesmorIcon::pieChart,
                                           .actions = {new QLabel("akcija")}},
                                          &page.w);
        plain->setGeometry(0, 0, 900, plain->preferredHeight());
        auto *tabs = new TesmorNeuTabBar({.tabs = {{"Unos", "edit"}, {"Izvještaji", "bar_chart"}},
                                          .stripHeight = 48,
                                          .padding = QMargins(12, 8, 12, 10)});
        auto *withTabs = new TesmorNeuAppBar({.title = "Dnevna prodaja", .icon = TesmorIcon::pieChart,
                                              .showBack = true, .onBack = [] {}, .bottom = tabs},
                                             &page.w);
        withTabs->setGeometry(0, 100, 900, withTabs->preferredHeight());
        page.show();
        QCOMPARE(plain->preferredHeight(), 56);
        QCOMPARE(withTabs->preferredHeight(), 122);
        // Without a back button the row starts with 12 empty pixels; with one, 6.
        const QWidget *firstPlain = plain->row()->layout()->itemAt(2)->widget();
        QVERIFY(firstPlain);
        QCOMPARE(firstPlain->x(), 12);
        QCOMPARE(withTabs->backButton()->x(), 6);
        // The help button is last, before the trailing 8 pixels.
        QCOMPARE(plain->helpButton()->geometry().right() + 1, 900 - 8);
        QCOMPARE(plain->helpButton()->toolTip(), QStringLiteral("Pomoć"));
        // An accent colours the glow only.
        TesmorNeuAppBar tinted({.title = "X", .icon = "add", .accent = argb(0xFF2BD36B)});
        QCOMPARE(tinted.glowColor().rgb(), argb(0xFF2BD36B).rgb());
        QCOMPARE(tinted.iconBox()->params().iconColor.has_value(), false);
    }

    // -- Help ------------------------------------------------------------------

    void helpResolve_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("firstLine");
        const QString general = QStringLiteral("Ovaj ekran služi za pregled i rad s odabranim podacima.");
        QTest::newRow("login key, other title") << "Prijava u Tesmor" << "x" << "Prijava"
                                                << "Ovaj ekran služi za prijavu u sustav.";
        QTest::newRow("service pdf") << "Postavke PDF-a za servisne obrasce" << "" << "Postavke PDF-a (servis)"
                                     << "Ovdje postavljaš mapu i naziv PDF datoteka za servis.";
        QTest::newRow("doc parse review") << "Doc parse - Pregled" << "" << "Pregled parsiranja"
                                          << "Ovdje vidiš kako je dokument parsiran.";
        QTest::newRow("doc parse profiles") << "Doc parse - Profili" << "" << "Profili parsiranja"
                                            << "Ovdje upravljaš profilima za parsiranje dokumenata.";
        QTest::newRow("doc parse learning") << "Doc parse - Učenje" << "" << "Učenje parsiranja"
                                            << "Ovdje učiš sustav kako prepoznati dokumente.";
        QTest::newRow("unknown key: own title") << "Analiza VP" << "Analiza VP" << "Analiza VP" << general;
        QTest::newRow("unknown key, title trimmed") << "?" << "\u00A0 Analiza VP \uFEFF" << "Analiza VP" << general;
        QTest::newRow("blank title: Pomoć") << "nema" << "   " << "Pomoć" << general;
        QTest::newRow("case counts") << "dnevna prodaja" << "dnevna prodaja" << "dnevna prodaja" << general;
    }
    void helpResolve()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        const HelpContent c = HelpTexts::resolve(key, title);
        QTEST(c.title, "expectedTitle");
        QTEST(c.lines.value(0), "firstLine");
        QCOMPARE(c.lines.size(), 3);
    }

    void helpTable()
    {
        const auto &t = HelpTexts::table();
        QCOMPARE(t.size(), 42);
        QSet<QString> keys;
        for (const auto &e : t) {
            QCOMPARE(e.second.lines.size(), 3);
            keys.insert(e.first);
        }
        QCOMPARE(keys.size(), 42);
        QCOMPARE(t.first().first, QStringLiteral("Prijava u Tesmor"));
        QCOMPARE(t.last().first, QStringLiteral("Doc parse - Učenje"));
        // Typographic characters survive as written.
        QCOMPARE(HelpTexts::resolve("Prijava u Tesmor", {}).lines[1],
                 QStringLiteral("Unesi korisničko ime i lozinku pa klikni „Prijava” ili pritisni Enter."));
        QCOMPARE(HelpTexts::resolve("Primatelji narudžbi", {}).lines[0],
                 QStringLiteral("Ovdje definiraš e\u2011mail primatelje za narudžbe."));
        QCOMPARE(HelpTexts::resolve("Dnevna prodaja", {}).lines[1],
                 QStringLiteral("Na vrhu biraš period (dnevno, tjedno, mjesečno…)."));
    }

    void helpDialogOpensAndCloses()
    {
        Page page;
        page.show();
        auto *btn = new HelpActionButton("Postavke", "Postavke", true, &page.w);
        btn->show();
        btn->click();
        QTRY_VERIFY(neuCurrentDialog());
        NeuModalOverlay *o = neuCurrentDialog();
        auto *dialog = qobject_cast<NeuDialog *>(o->card());
        QVERIFY(dialog);
        QVERIFY(!dialog->hasMessageText()); // the body replaces the message
        const auto texts = dialog->findChildren<DsText *>();
        QStringList shown;
        for (auto *t : texts)
            shown << t->text();
        QVERIFY(shown.contains("Postavke"));
        QVERIFY(shown.contains("Ovdje mijenjaš opće postavke aplikacije."));
        save(page.w.grab().toImage(), "help_dialog_light");
        // "Zatvori" closes it.
        NeuPrimaryButton *close = nullptr;
        for (auto *b : dialog->findChildren<NeuPrimaryButton *>())
            if (b->params().label == "Zatvori")
                close = b;
        QVERIFY(close);
        QPointer<NeuModalOverlay> po(o);
        close->click();
        QTRY_VERIFY(po.isNull());
    }

    // -- Dialogs -----------------------------------------------------------------

    void confirmDialogResults_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected"); // -1 none, 0 false, 1 true
        QTest::newRow("confirm") << "confirm" << 1;
        QTest::newRow("cancel") << "cancel" << 0;
        QTest::newRow("close button") << "close" << 0;
        QTest::newRow("press outside") << "outside" << -1;
        QTest::newRow("escape") << "escape" << -1;
    }
    void confirmDialogResults()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        Page page;
        page.show();
        QTimer::singleShot(50, this, [&] {
            NeuModalOverlay *o = neuCurrentDialog();
            QVERIFY(o);
            auto *d = qobject_cast<NeuDialog *>(o->card());
            if (how == "confirm")
                d->findChildren<NeuPrimaryButton *>().first()->click();
            else if (how == "cancel") {
                for (auto *b : d->findChildren<NeuSoftButton *>())
                    if (b->params().label == "Odustani")
                        b->click();
            } else if (how == "close")
                static_cast<NeuSoftButton *>(d->closeButton())->click();
            else if (how == "outside")
                QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(5, 5));
            else
                QTest::keyClick(o, Qt::Key_Escape);
        });
        const std::optional<bool> r =
            await(showNeuConfirmDialog(&page.w, "Brisanje", "Obrisati zapis?", "Potvrdi"));
        QCOMPARE(r.has_value() ? int(*r) : -1, expected);
        QTRY_VERIFY(!neuCurrentDialog());
    }

    void tabStaysInsideTheDialog()
    {
        Page page;
        auto *behind = new NeuSoftButton({.label = "Iza", .onPressed = [] {}}, &page.w);
        behind->move(5, 5);
        page.show();
        QTimer::singleShot(50, this, [&] {
            NeuModalOverlay *o = neuCurrentDialog();
            for (int i = 0; i < 6; ++i) {
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : o, Qt::Key_Tab);
                QVERIFY(QApplication::focusWidget() != behind);
                QVERIFY(o->isAncestorOf(QApplication::focusWidget()));
            }
            QTest::keyClick(o, Qt::Key_Escape);
        });
        await(showNeuConfirmDialog(&page.w, "Pitanje", "Nastaviti?", "Da"));
    }

    void dialogOfAClosedWindowAnswersNothing()
    {
        auto *page = new Page;
        page->show();
        QTimer::singleShot(50, this, [page] { delete page; });
        const auto r = await(showNeuConfirmDialog(&page->w, "Izlaz", "Zatvoriti?", "Da"));
        QVERIFY(!r.has_value());
    }

    void confirmDialogTypes()
    {
        for (bool dark : {false, true}) {
            Mode m(dark);
            Page page;
            page.show();
            for (NeuDialogType type : {NeuDialogType::confirm, NeuDialogType::destructive}) {
                QTimer::singleShot(50, this, [&, type] {
                    auto *d = qobject_cast<NeuDialog *>(neuCurrentDialog()->card());
                    auto *ok = d->findChildren<NeuPrimaryButton *>().first();
                    const QColor err = TesmorMaterialTheme::scheme(dark).error;
                    if (type == NeuDialogType::destructive) {
                        QCOMPARE(ok->accentColor().rgba(), err.rgba());
                        QCOMPARE(ok->params().icon, TesmorIcon::deleteOutline);
                    } else {
                        QCOMPARE(ok->accentColor().rgba(), 0xFFE54F12u);
                        QCOMPARE(ok->params().icon, TesmorIcon::check);
                    }
                    QVERIFY(d->hasMessageText());
                    QVERIFY(d->hasActionRow());
                    // At most 520 wide (plus the shadow room) and centred.
                    QVERIFY(d->cardRect().width() <= 520);
                    save(page.w.grab().toImage(), QStringLiteral("dialog_%1_%2")
                                                      .arg(toString(type).section('.', 1))
                                                      .arg(dark ? "dark" : "light"));
                    ok->click();
                });
                QCOMPARE(await(showNeuConfirmDialog(&page.w, "Brisanje artikla",
                                                    "Artikl će biti trajno obrisan. Nastaviti?", "Obriši", type)),
                         std::optional<bool>(true));
            }
        }
    }

    void infoDialogAndEmptyActions()
    {
        Page page;
        page.show();
        NeuDialog bare({.title = "T", .message = "M"});
        QVERIFY(!bare.hasActionRow());
        QVERIFY(bare.hasMessageText());
        NeuDialog withBody({.title = "T", .message = "ignored", .body = new QLabel("body")});
        QVERIFY(!withBody.hasMessageText());
        QTimer::singleShot(50, this, [&] {
            auto *d = qobject_cast<NeuDialog *>(neuCurrentDialog()->card());
            auto *ok = d->findChildren<NeuPrimaryButton *>().first();
            QCOMPARE(ok->params().label, QStringLiteral("U redu"));
            QCOMPARE(ok->accentColor().rgb(), argb(0xFF2BD36B).rgb());
            ok->click();
        });
        await(showNeuInfoDialog(&page.w, "Spremljeno", "Podaci su spremljeni.", NeuDialogType::success));
        QTRY_VERIFY(!neuCurrentDialog());
    }

    void deleteConfirmation_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("expected");
        QTest::newRow("Obriši") << "Obriši" << 1;
        QTest::newRow("Odustani") << "Odustani" << 0;
        QTest::newRow("outside") << "" << -1;
    }
    void deleteConfirmation()
    {
        QFETCH(QString, press);
        QFETCH(int, expected);
        Page page;
        page.show();
        QTimer::singleShot(50, this, [&] {
            NeuModalOverlay *o = neuCurrentDialog();
            if (press.isEmpty()) {
                QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(3, 3));
                return;
            }
            save(page.w.grab().toImage(), "delete_confirmation_light");
            for (auto *b : o->findChildren<NeuSoftButton *>())
                if (b->params().label == press)
                    b->click();
        });
        const auto r = await(TesmorNeuConfirmDialog::show(&page.w, "Brisanje", "Obrisati stavku?"));
        QCOMPARE(r.has_value() ? int(*r) : -1, expected);
    }

    void logoutCard()
    {
        for (bool dark : {false, true}) {
            Mode m(dark);
            Registered reg;
            Page page;
            new QLabel(QStringLiteral("Sadržaj ispod kartice"), &page.w);
            page.show();
            QPointer<QWidget> overlay = NeuLogoutDialog::showOver(&page.w);
            auto *card = overlay->findChild<NeuLogoutDialog *>();
            QVERIFY(card);
            QTRY_COMPARE_WITH_TIMEOUT(card->progress(), 1.0, 2000);
            // Not closable by a press outside or by Escape.
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
            QTest::keyClick(overlay, Qt::Key_Escape);
            QVERIFY(overlay);
            QVERIFY(overlay->isVisible());
            save(page.w.grab().toImage(), QStringLiteral("logout_card_%1").arg(dark ? "dark" : "light"));
            delete overlay;
        }
    }

    // -- Snackbars and banner ------------------------------------------------

    void snackBarsReplaceEachOther()
    {
        Page page;
        page.show();
        QPointer<NeuSnackBar> first = showNeuSnackBar(&page.w, "Prva poruka", NeuSnackType::info);
        QPointer<NeuSnackBar> second = showNeuSnackBar(&page.w, "Druga poruka", NeuSnackType::success, 300);
        QVERIFY(!first || !first->isVisible());
        QVERIFY(second && second->isVisible());
        QTRY_VERIFY(first.isNull());
        // Margin 16 around the card at the bottom of the window.
        QCOMPARE(second->mapTo(&page.w, second->cardRect().bottomLeft().toPoint()).x(), 16);
        QCOMPARE(int(second->mapTo(&page.w, QPoint(0, 0)).y() + second->cardRect().bottom()), 700 - 16);
        // It stays as long as its text takes to read (more than the 300 ms
        // asked for), then goes by itself.
        QCOMPARE(second->shownForMs(), neuSnackDurationMs(QStringLiteral("Druga poruka"), NeuSnackType::success, 300));
        QVERIFY(second->shownForMs() > 2000);
        QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 6000);
    }

    // A message stays as long as its text takes to read, an error at least
    // 8 s; what the caller asks for is the least; a click puts it away.
    void snackBarsStayLongEnoughToRead_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("shownMs");
        const QString sku = QStringLiteral("SKU kopiran: 0102030");
        const QString longer = QString(120, u'x');
        QTest::newRow("short success asked 0.9 s") << sku << int(NeuSnackType::success) << 900
                                                   << 1500 + 60 * int(sku.size());
        QTest::newRow("long info by its length") << longer << int(NeuSnackType::info) << 3000 << 1500 + 60 * 120;
        QTest::newRow("short error: 8 s") << QStringLiteral("Lozinka je obavezna!") << int(NeuSnackType::error) << 3000
                                          << 8000;
        QTest::newRow("very long error: capped reading time") << QString(600, u'x') << int(NeuSnackType::error) << 4000
                                                              << 20000;
        QTest::newRow("caller asks for longer") << QStringLiteral("OK") << int(NeuSnackType::warning) << 8000 << 8000;
    }
    void snackBarsStayLongEnoughToRead()
    {
        QFETCH(QString, message);
        QFETCH(int, type);
        QFETCH(int, asked);
        QFETCH(int, shownMs);
        QCOMPARE(neuSnackDurationMs(message, NeuSnackType(type), asked), shownMs);
        Page page;
        page.show();
        QPointer<NeuSnackBar> bar = showNeuSnackBar(&page.w, message, NeuSnackType(type), asked);
        QCOMPARE(bar->shownForMs(), shownMs);
        userClickCentre(bar, bar->cardRect());
        QTRY_VERIFY(bar.isNull());
    }

    // A side rail that shows is kept clear: the card starts 16 right of it.
    void snackBarsKeepClearOfTheRail()
    {
        Page page;
        auto *rail = new QWidget(&page.w);
        rail->setObjectName(QLatin1String(kNeuSnackKeepClear));
        rail->setGeometry(0, 0, 240, 700);
        page.show();
        NeuSnackBar *bar = showNeuSnackBar(&page.w, "Poruka", NeuSnackType::info, 5000);
        QCOMPARE(bar->mapTo(&page.w, bar->cardRect().bottomLeft().toPoint()).x(), 240 + 16);
        QCOMPARE(int(bar->mapTo(&page.w, QPoint(0, 0)).x() + bar->cardRect().right()), 900 - 16);
        // Hidden (the narrow window's drawer), it takes nothing.
        rail->hide();
        NeuSnackBar *again = showNeuSnackBar(&page.w, "Poruka", NeuSnackType::info, 5000);
        QCOMPARE(again->mapTo(&page.w, again->cardRect().bottomLeft().toPoint()).x(), 16);
        delete again;
    }

    void snackBarColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("type");
        for (bool dark : {false, true})
            for (int t = 0; t < 4; ++t)
                QTest::newRow(qPrintable(toString(NeuSnackType(t)) + (dark ? " dark" : " light"))) << dark << t;
    }
    void snackBarColours()
    {
        QFETCH(bool, dark);
        QFETCH(int, type);
        Mode m(dark);
        Page page(QSize(600, 300));
        page.show();
        const QString longText = QStringLiteral("Poruka koja je jako duga i prelazi u više redaka. ").repeated(12);
        NeuSnackBar *bar = showNeuSnackBar(&page.w, longText, NeuSnackType(type), 5000);
        const QColor A = NeuSnackBar::accentFor(bar, NeuSnackType(type));
        if (NeuSnackType(type) == NeuSnackType::error)
            QCOMPARE(A.rgba(), TesmorMaterialTheme::scheme(dark).error.rgba());
        QCOMPARE(bar->fillColor().rgba(), over(withAlpha(A, dark ? 22 : 16), TesmorTokens::surface2(nullptr)).rgba());
        // Cut after 4 lines.
        auto *text = bar->findChild<DsText *>();
        const QFontMetricsF fm(TesmorMaterialTheme::font(13.5, 600));
        QCOMPARE(text->heightForWidth(text->width()), 4 * int(std::ceil(fm.height())) + 2);
        const QImage img = page.w.grab().toImage();
        save(img, QStringLiteral("snackbar_%1_%2").arg(toString(NeuSnackType(type)).section('.', 1)).arg(dark ? "dark" : "light"));
        // The stripe along the left edge, mid height, is the accent.
        const QRectF card = bar->cardRect().translated(bar->pos());
        // The 4-pixel stripe along the left edge leans towards the accent
        // more than the card just right of it.
        const auto dist = [&](QRgb c) {
            return qAbs(qRed(c) - A.red()) + qAbs(qGreen(c) - A.green()) + qAbs(qBlue(c) - A.blue());
        };
        const QRgb stripe = img.pixel(int(card.left()) + 2, int(card.center().y()));
        const QRgb beside = img.pixel(int(card.left()) + 8, int(card.center().y()));
        QVERIFY2(dist(stripe) + 20 < dist(beside), qPrintable(hex(stripe) + " " + hex(beside)));
        // Bottom right of the card: the fill (the wash has ended there).
        const QRgb fillPx = img.pixel(int(card.right()) - 24, int(card.bottom()) - 6);
        QVERIFY2(near(fillPx, bar->fillColor().rgb(), 3), qPrintable(hex(fillPx)));
    }

    void bannerDismissesOnce()
    {
        Page page;
        page.show();
        int actions = 0, removed = 0;
        bool dismissingWhenActionRan = true;
        auto *banner = new NeuTopBannerOverlay(&page.w, "Dostupna je nova verzija 1.2.0", [&] {
            ++actions;
            dismissingWhenActionRan = false;
        }, 1500);
        connect(banner, &NeuTopBannerOverlay::removed, this, [&] { ++removed; });
        QPointer<NeuTopBannerOverlay> pb(banner);
        QTRY_COMPARE_WITH_TIMEOUT(banner->progress(), 1.0, 2000);
        save(page.w.grab().toImage(), "top_banner_light");
        // Placed 14 from the sides and 10 from the top.
        QCOMPARE(int(banner->cardRect().translated(banner->pos()).left()), 14);
        QCOMPARE(int(banner->cardRect().translated(banner->pos()).top()), 10);
        static_cast<NeuSoftButton *>(banner->actionButton())->click();
        QCOMPARE(actions, 1);
        QVERIFY(!dismissingWhenActionRan); // the action runs before the slide-out
        QVERIFY(banner->isDismissing());
        static_cast<NeuSoftButton *>(banner->closeButton())->click();
        QTRY_VERIFY_WITH_TIMEOUT(pb.isNull(), 2000);
        // Gone, and its display timer with it: nothing of it can report again.
        QCOMPARE(removed, 1);
        QCOMPARE(actions, 1);
    }

    // -- Everything, to look at ---------------------------------------------

    void gallery()
    {
        SHOTS_GALLERY_ONLY();
        for (bool dark : {false, true}) {
            Mode m(dark);
            Registered reg;
            QWidget win;
            win.resize(1100, 900);
            auto *bg = new TesmorSoftBackground;
            auto *content = new QWidget;
            auto *grid = new QGridLayout(content);
            grid->setSpacing(14);
            grid->addWidget(new TesmorSectionTitle("Sažetak", "summarize"), 0, 0, 1, 2);
            grid->addWidget(new NeuInfoPill({.rows = {{"Ukupno", "12.345,67 €", true}}}), 1, 0);
            grid->addWidget(new NeuInfoPill({.rows = {{"Osnovica", "100,00 €"}, {"PDV", "25,00 €"},
                                                      {"Ukupno", "125,00 €", true}}}),
                            1, 1, 1, 2);
            auto *cardBody = new QLabel("Sadržaj kartice");
            grid->addWidget(new NeuCard(cardBody, {.glowColor = argb(0xFF2BD36B), .glowStrength = 0.6}), 2, 0);
            grid->addWidget(new NeuRowCard(new QLabel("Stavka se uklanja")), 2, 1);
            grid->addWidget(new NeuInfoPillMini(TesmorIcon::history, {{"Verzija", "1.2.0"}, {"Objavljeno", "14.12.2026"}}),
                            2, 2);
            auto *pills = new QHBoxLayout;
            pills->addWidget(new TesmorPill("Otvorene 4", "pending", argb(0xFFFFB020)));
            pills->addWidget(new TesmorPill("Isporučene 12", "check_circle", argb(0xFF2BD36B)));
            pills->addStretch(1);
            grid->addLayout(pills, 3, 0, 1, 2);
            auto *buttons = new QHBoxLayout;
            buttons->addWidget(new TesmorPrimaryButton({.label = "Uvezi", .onPressed = [] {}, .icon = "upload",
                                                        .variant = TesmorButtonVariant::solid}));
            buttons->addWidget(new TesmorPrimaryButton({.label = "Tonal", .onPressed = [] {}, .icon = "bolt",
                                                        .color = argb(0xFF2D6FE8), .variant = TesmorButtonVariant::tonal}));
            buttons->addWidget(new TesmorPrimaryButton({.label = "Glass", .onPressed = [] {}, .icon = "refresh",
                                                        .variant = TesmorButtonVariant::glass}));
            buttons->addWidget(new TesmorPrimaryButton({.label = "Ne radi", .icon = "block"}));
            buttons->addWidget(new TesmorPrimaryButton({.label = "", .onPressed = [] {}, .icon = "x", .loading = true}));
            buttons->addStretch(1);
            grid->addLayout(buttons, 4, 0, 1, 3);
            auto *big = new QHBoxLayout;
            big->addWidget(new NeuPrimaryButton({.label = "Spremi", .onPressed = [] {}, .icon = "save"}));
            big->addWidget(new NeuPrimaryButton({.label = "Istaknuto", .onPressed = [] {}, .highlight = true}));
            big->addWidget(new NeuPrimaryButton({.label = "Neaktivno"}));
            big->addWidget(new NeuPrimaryButton({.label = "x", .onPressed = [] {}, .loading = true}));
            grid->addLayout(big, 5, 0, 1, 3);
            auto *boxes = new QHBoxLayout;
            boxes->addWidget(new NeuIconBox({.icon = TesmorIcon::pieChart, .size = 40, .iconSize = 24}));
            boxes->addWidget(new NeuIconBox({.icon = TesmorIcon::pieChart, .size = 40, .iconSize = 24,
                                             .shape = NeuShape::concave, .borderWidth = 0}));
            boxes->addWidget(new NeuIconBox({.icon = TesmorIcon::infoOutline, .size = 32, .iconSize = 16,
                                             .tinted = true, .tintColor = argb(0xFF49C7FF),
                                             .iconColor = argb(0xFF49C7FF), .borderWidth = 0}));
            boxes->addWidget(new HelpActionButton("Prijava u Tesmor", "Prijava", false));
            boxes->addWidget(new TesmorTopBar(new QLabel("Gornja traka")));
            boxes->addWidget(new TesmorCardHeader({.icon = TesmorIcon::pieChart, .title = "Dnevna prodaja"}), 1);
            grid->addLayout(boxes, 6, 0, 1, 3);
            bg->setChild(content);
            auto *tabs = new TesmorNeuTabBar({.tabs = {{"Unos", "edit"}, {"Izvještaji", "bar_chart"}},
                                              .currentIndex = 1, .stripHeight = 44,
                                              .padding = QMargins(12, 8, 12, 10), .onSelected = [](int) {}});
            auto *bar = new TesmorNeuAppBar({.title = "Dnevna prodaja", .icon = TesmorIcon::pieChart,
                                             .actions = {new NeuIconBox({.icon = "refresh", .size = 36, .iconSize = 20,
                                                                         .onTap = [] {}, .tooltip = "Osvježi"})},
                                             .bottom = tabs});
            auto *shell = new TesmorScreenShell({.appBar = bar, .body = bg, .extendBodyBehindAppBar = false});
            auto *l = new QVBoxLayout(&win);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(shell);
            grid->setRowStretch(7, 1);
            win.show();
            QVERIFY(QTest::qWaitForWindowExposed(&win));
            save(win.grab().toImage(), QStringLiteral("shell_%1").arg(dark ? "dark" : "light"));
            showNeuSnackBar(&win, "Spremljeno: dnevni unos za 14.12.2026.", NeuSnackType::success, 5000);
            auto *banner = new NeuTopBannerOverlay(&win, "Dostupna je nova verzija aplikacije (1.2.0).", [] {});
            QTRY_COMPARE_WITH_TIMEOUT(banner->progress(), 1.0, 2000);
            QTRY_VERIFY(viewSettled(&win));
            save(win.grab().toImage(), QStringLiteral("gallery_%1").arg(dark ? "dark" : "light"));
        }
    }
};

QTEST_MAIN(TstDesignControls)
#include "tst_design_controls.moc"

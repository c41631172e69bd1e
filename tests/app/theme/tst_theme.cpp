/*
 * Checks the theme from the stored preferences down to finished colours and styles. A palette is
 * installed globally, a controller loads the stored depth, intensity, corner, stroke and mode, and
 * the theme and style helpers turn these into values that are compared with worked numbers. The
 * installed palette and the registered controller are shared by the whole process, so the tests
 * change them through scope objects that put them back. Data slots supply rows of inputs and
 * expected results to the test slot of the same name.
 */
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_neu_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/theme/theme_controller.h"
#include "support/test_env.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using tesmor::argb;

namespace {
// Installs one of the two palettes for the duration of a scope.
struct Mode
{
    // The palette is global to the process, so two Mode objects alive at once don't combine: the
    // one built last decides the colours.
    explicit Mode(bool dark) { TesmorMaterialTheme::install(dark); }
    // Goes back to light whatever was installed before. Nested scopes therefore end in light too,
    // which is the state the other tests start from.
    ~Mode() { TesmorMaterialTheme::install(false); }
};

// A controller loaded from the given stored values, installed for painting.
struct Registered
{
    // Declared before the controller so that it is destroyed after it; the controller is built on
    // this environment's preferences.
    TestEnv env;
    std::unique_ptr<ThemeController> theme;
    // The order matters: the stored values are written first, then the controller is built and
    // loaded, and only a loaded controller is registered. Values written after load() would not be
    // the ones it had read. Without a store function the preferences stay as TestEnv made them and
    // the controller has its defaults.
    explicit Registered(std::function<void(Preferences &)> store = {})
    {
        if (store)
            store(*env.prefs);
        theme = std::make_unique<ThemeController>(*env.prefs);
        await(theme->load());
        // The theme gets a plain pointer; the controller still belongs to this object.
        TesmorNeuTheme::setController(theme.get());
    }
    // Runs before the members are destroyed, so the theme lets go of the controller while it still
    // exists and later tests start without one.
    ~Registered() { TesmorNeuTheme::setController(nullptr); }
};
} // namespace

class TstTheme : public QObject
{
    Q_OBJECT
private slots:
    // Colours are written 0xAARRGGBB. A token that is another one with less opacity shows it in
    // the digits: textMuted is text's 0C1628 with alpha 0x96 (150) in light, and EAF1FF with 0xA5
    // (165) in dark.
    void tokens_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<quint32>("light");
        QTest::addColumn<quint32>("dark");
        QTest::newRow("bg") << "bg" << 0xFFF2F5FAu << 0xFF0B1020u;
        QTest::newRow("surface") << "surface" << 0xFFE6ECF5u << 0xFF141C33u;
        QTest::newRow("surface2") << "surface2" << 0xFFEEF3FAu << 0xFF1A2540u;
        QTest::newRow("text") << "text" << 0xFF0C1628u << 0xFFEAF1FFu;
        QTest::newRow("textMuted keeps rgb of text") << "textMuted" << 0x960C1628u << 0xA5EAF1FFu;
        // Not one colour at two opacities: black at alpha 18 in light, white at alpha 20 in dark.
        QTest::newRow("stroke: two base colours") << "stroke" << 0x12000000u << 0x14FFFFFFu;
        QTest::newRow("neutralBorder") << "neutralBorder" << 0x0C0C1628u << 0x12EAF1FFu;
        QTest::newRow("pillBorder") << "pillBorder" << 0x0E0C1628u << 0x16EAF1FFu;
        QTest::newRow("accent is brand orange in both") << "accent" << 0xFFE54F12u << 0xFFE54F12u;
        QTest::newRow("iconDanger is the scheme error") << "iconDanger" << 0xFFBA1A1Au << 0xFFFFB4ABu;
        QTest::newRow("iconPrimary") << "iconPrimary" << 0xDC0C1628u << 0xEBEAF1FFu;
        QTest::newRow("brandBlueUi") << "brandBlueUi" << 0xFF2D6FE8u << 0xFF6EA8FFu;
        QTest::newRow("iconBrandBlueStrong") << "iconBrandBlueStrong" << 0xEB1F5FDBu << 0xF08BBCFFu;
        QTest::newRow("iconBrandOrangeMuted") << "iconBrandOrangeMuted" << 0x87E54F12u << 0x9BE54F12u;
        QTest::newRow("base") << "base" << 0xFF1558B5u << 0xFF9BBEFFu;
        QTest::newRow("shift1") << "shift1" << 0xFF0A6E78u << 0xFF49F3FFu;
        QTest::newRow("profit") << "profit" << 0xFF1F7A3Bu << 0xFF7CFFB5u;
        QTest::newRow("vat") << "vat" << 0xFFB3262Du << 0xFFFF9AA0u;
        QTest::newRow("cost") << "cost" << 0xFF6E2AA6u << 0xFFC8A8FFu;
    }
    void tokens()
    {
        QFETCH(QString, token);
        QFETCH(quint32, light);
        QFETCH(quint32, dark);
        // Maps each row's token name to the function that computes it. A name missing here would
        // look up as a null function pointer and crash on the call, so a new row needs an entry as
        // well. The captureless lambda converts to the same pointer type as the other entries.
        static const QHash<QString, QColor (*)(const QWidget *)> table = {
            {"bg", &TesmorTokens::bg},
            {"surface", &TesmorTokens::surface},
            {"surface2", &TesmorTokens::surface2},
            {"text", &TesmorTokens::text},
            {"textMuted", &TesmorTokens::textMuted},
            {"stroke", &TesmorTokens::stroke},
            {"neutralBorder", [](const QWidget *w) { return TesmorTokens::neutralBorder(w); }},
            {"pillBorder", &TesmorTokens::pillBorder},
            {"accent", &TesmorTokens::accent},
            {"iconDanger", &TesmorTokens::iconDanger},
            {"iconPrimary", &TesmorTokens::iconPrimary},
            {"brandBlueUi", &TesmorTokens::brandBlueUi},
            {"iconBrandBlueStrong", &TesmorTokens::iconBrandBlueStrong},
            {"iconBrandOrangeMuted", &TesmorTokens::iconBrandOrangeMuted},
            {"base", &TesmorTokens::base},
            {"shift1", &TesmorTokens::shift1},
            {"profit", &TesmorTokens::profit},
            {"vat", &TesmorTokens::vat},
            {"cost", &TesmorTokens::cost},
        };
        QWidget w; // tokens follow the installed scheme, also through a widget
        {
            // Each palette has its own block, so the first is taken down before the second goes
            // up. In light the null widget has to give the same colour as a real one.
            Mode m(false);
            QVERIFY(!TesmorTokens::isDark(&w));
            QCOMPARE(table[token](&w).rgba(), light);
            QCOMPARE(table[token](nullptr).rgba(), light);
        }
        {
            // The widget was created before this palette was installed, so the check also shows
            // that a token is worked out at the time of the call.
            Mode m(true);
            QVERIFY(TesmorTokens::isDark(&w));
            QCOMPARE(table[token](&w).rgba(), dark);
        }
    }

    void tint_data()
    {
        // Worked for the light row: red 230 and 229 stay at 230 (E6), green is 236 - 157 x 12/255
        // = 228.6, so 229 (E5), and blue is 245 - 227 x 12/255 = 234.3, so 234 (EA).
        QTest::addColumn<bool>("dark");
        QTest::addColumn<quint32>("color");
        QTest::addColumn<quint32>("expected");
        // Brand orange at alpha 12 over 0xFFE6ECF5, at alpha 16 over 0xFF141C33.
        QTest::newRow("orange light") << false << 0xFFE54F12u << 0xFFE6E5EAu;
        QTest::newRow("orange dark") << true << 0xFFE54F12u << 0xFF211F30u;
        // A fully transparent input must leave the surface as it is, whatever its red, green and
        // blue; the dark row uses another colour to show that.
        QTest::newRow("transparent gives surface (light)") << false << 0x00E54F12u << 0xFFE6ECF5u;
        QTest::newRow("transparent gives surface (dark)") << true << 0x00123456u << 0xFF141C33u;
    }
    void tint()
    {
        QFETCH(bool, dark);
        QFETCH(quint32, color);
        QFETCH(quint32, expected);
        Mode m(dark);
        const QColor t = TesmorTokens::tint(nullptr, argb(color));
        // The result is opaque: the colour is already mixed with the surface and does not depend
        // on what lies beneath it.
        QCOMPARE(t.alpha(), 255);
        // Composition rounds per channel: allow one step.
        const QColor e = argb(expected);
        QVERIFY2(std::abs(t.red() - e.red()) <= 1 && std::abs(t.green() - e.green()) <= 1 &&
                     std::abs(t.blue() - e.blue()) <= 1,
                 qPrintable(QString::number(t.rgba(), 16)));
    }

    // The input's own alpha 0x33 is dropped and a fixed one takes its place, 0x6E (110) in light
    // and 0x78 (120) in dark, while 12AB34 comes through unchanged.
    void pillAccentBorderReplacesOnlyAlpha()
    {
        for (bool dark : {false, true}) {
            Mode m(dark);
            const QColor c = TesmorTokens::pillAccentBorder(nullptr, argb(0x3312AB34));
            QCOMPARE(c.rgba(), dark ? 0x7812AB34u : 0x6E12AB34u);
        }
    }

    // Expected limits in these rows: depth 0 … 16, intensity 0.1 … 1, corner 8 … 32, stroke alpha
    // 6 … 22 in light and 10 … 36 in dark. Dark takes 0.7 of the clamped depth and 0.85 of the
    // intensity, so depth 20 gives 16 and 11.2. The app bar button has a corner 2 smaller, kept
    // within 8 … 28, and a depth of 0.7 of the theme's in light and 0.55 in dark: 6 x 0.7 = 4.2,
    // and 4.2 x 0.55 = 2.31.
    void clamping_data()
    {
        QTest::addColumn<double>("depth");
        QTest::addColumn<double>("intensity");
        QTest::addColumn<double>("corner");
        QTest::addColumn<int>("stroke");
        QTest::addColumn<double>("lightDepth");
        QTest::addColumn<double>("darkDepth");
        QTest::addColumn<double>("lightIntensity");
        QTest::addColumn<double>("darkIntensity");
        QTest::addColumn<double>("r");
        QTest::addColumn<double>("appBarCorner");
        QTest::addColumn<int>("lightStroke");
        QTest::addColumn<int>("darkStroke");
        QTest::addColumn<double>("lightBarDepth");
        QTest::addColumn<double>("darkBarDepth");
        QTest::newRow("defaults") << 6.0 << 0.65 << 14.0 << 18 << 6.0 << 4.2 << 0.65 << 0.5525 << 14.0 << 12.0 << 18
                                  << 18 << 4.2 << 2.31;
        QTest::newRow("corner 40, stroke 100, depth 20")
            << 20.0 << 0.65 << 40.0 << 100 << 16.0 << 11.2 << 0.65 << 0.5525 << 32.0 << 28.0 << 22 << 36 << 11.2
            << 6.16;
        // Intensity 0.05 is raised to 0.1 in both modes: dark's factor 0.85 may not take it below
        // the lower limit either.
        QTest::newRow("corner 4, stroke 0, intensity 0.05")
            << 6.0 << 0.05 << 4.0 << 0 << 6.0 << 4.2 << 0.1 << 0.1 << 8.0 << 8.0 << 6 << 10 << 4.2 << 2.31;
        QTest::newRow("negative depth, intensity 3")
            << -5.0 << 3.0 << 20.0 << 12 << 0.0 << 0.0 << 1.0 << 0.85 << 20.0 << 18.0 << 12 << 12 << 0.0 << 0.0;
    }
    void clamping()
    {
        QFETCH(double, depth);
        QFETCH(double, intensity);
        QFETCH(double, corner);
        QFETCH(int, stroke);
        // Filled by position, so the order here has to follow the fields of NeuParams: depth,
        // intensity, corner, stroke.
        const NeuParams p{depth, intensity, corner, stroke};
        const NeuThemeData l = TesmorNeuTheme::lightFrom(p);
        const NeuThemeData d = TesmorNeuTheme::darkFrom(p);
        // QTEST compares with the named column of the current row. Doubles are compared with a
        // relative tolerance, so products such as 6 x 0.7 need not match to the last bit.
        QTEST(l.depth, "lightDepth");
        QTEST(d.depth, "darkDepth");
        QTEST(l.intensity, "lightIntensity");
        QTEST(d.intensity, "darkIntensity");
        // Light and dark share one expected corner, as the mode changes depth and intensity but
        // not the shape.
        QTEST(l.corner, "r");
        QTEST(d.corner, "r");
        QTEST(l.appBar.buttonStyle.corner(), "appBarCorner");
        QTEST(d.appBar.buttonStyle.corner(), "appBarCorner");
        QTEST(l.border.color.alpha(), "lightStroke");
        QTEST(d.border.color.alpha(), "darkStroke");
        QTEST(l.appBar.buttonStyle.depth, "lightBarDepth");
        QTEST(d.appBar.buttonStyle.depth, "darkBarDepth");
        // The default button border never takes the stored stroke alpha.
        QCOMPARE(l.buttonStyle.border.color.rgba(), 0x12000000u);
        QCOMPARE(d.buttonStyle.border.color.rgba(), 0x18FFFFFFu);
    }

    // Only the exact stored words choose a mode. "Dark" with a capital falls back to system, just
    // as a missing value does.
    void controllerLoad_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("missing") << QString() << int(ThemeModeSetting::system);
        QTest::newRow("light") << "light" << int(ThemeModeSetting::light);
        QTest::newRow("dark") << "dark" << int(ThemeModeSetting::dark);
        QTest::newRow("other text") << "Dark" << int(ThemeModeSetting::system);
    }
    void controllerLoad()
    {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        TestEnv env;
        // A null string stands for a key that was never written; an empty but non-null one would
        // be stored.
        if (!stored.isNull())
            env.prefs->setString("theme_mode", stored);
        env.prefs->setDouble("neu_depth", 20);
        env.prefs->setInt("neu_stroke_alpha", 100);
        ThemeController c(*env.prefs);
        // Attached before load(), so the signal sent while loading is counted. One load gives one
        // signal, however many values it read.
        QSignalSpy spy(&c, &ThemeController::changed);
        await(c.load());
        QCOMPARE(int(c.mode()), mode);
        QCOMPARE(spy.count(), 1);
        // Read unclamped; the themes clamp.
        QCOMPARE(c.depth(), 20.0);
        QCOMPARE(c.strokeAlpha(), 100);
        // Intensity and corner were not stored, so these are the defaults.
        QCOMPARE(c.intensity(), 0.65);
        QCOMPARE(c.corner(), 14.0);
    }

    void setModeNotifiesThenWrites()
    {
        TestEnv env;
        ThemeController c(*env.prefs);
        // Stays empty until the signal arrives, and value() on an empty optional throws, so a
        // missing notification fails the test rather than passing unseen.
        std::optional<QString> storedAtNotify;
        connect(&c, &ThemeController::changed, this,
                [&] { storedAtNotify = env.prefs->getString("theme_mode").value_or(QStringLiteral("<none>")); });
        // Listeners hear of the new mode before it is stored: the slot still finds no value, and
        // the preference is there once the call has been awaited.
        await(c.setMode(ThemeModeSetting::dark));
        QCOMPARE(storedAtNotify.value(), QStringLiteral("<none>"));
        QCOMPARE(env.prefs->getString("theme_mode").value(), QStringLiteral("dark"));
        await(c.setMode(ThemeModeSetting::system));
        // A second Preferences object on the same path reads the value back, so it must have
        // reached the file and not just the first object's memory.
        QCOMPARE(Preferences(env.prefsPath()).getString("theme_mode").value(), QStringLiteral("system"));
        // With system the answer comes from the platform and may be either on the machine running
        // this, so it is compared with the platform's own answer.
        QVERIFY(c.isDarkEffective() == TesmorMaterialTheme::platformIsDark());
        await(c.setMode(ThemeModeSetting::dark));
        QVERIFY(c.isDarkEffective());
        // Only the mode is written.
        QCOMPARE(env.prefs->keys(), QStringList{"theme_mode"});
    }

    void styleStates()
    {
        // Nothing is stored, so the controller supplies the defaults: depth 6, intensity 0.65.
        Registered reg;
        Mode m(false);
        const NeuStyle raised = TesmorNeuPlus::style(nullptr, NeuState::raised, 22);
        QCOMPARE(raised.depth, 6.0);
        QCOMPARE(raised.border.width, 1.0);
        QCOMPARE(raised.border.color.rgba(), 0x12000000u);
        QCOMPARE(raised.color.rgba(), 0xFFE6ECF5u);
        QCOMPARE(raised.surfaceIntensity, 0.65);

        const NeuStyle inset = TesmorNeuPlus::style(nullptr, NeuState::inset, 12);
        // Inset is the raised depth with its sign turned, with a thinner border and 0.85 of the
        // surface intensity.
        QCOMPARE(inset.depth, -6.0);
        QCOMPARE(inset.border.width, 0.8);
        QCOMPARE(inset.surfaceIntensity, 0.65 * 0.85);

        NeuPlusOptions off;
        off.enabled = false;
        const NeuStyle insetOff = TesmorNeuPlus::style(nullptr, NeuState::inset, 12, off);
        // Disabling takes away the depth but keeps the inset border, so the control keeps its
        // outline. Flat, below, loses both.
        QCOMPARE(insetOff.depth, 0.0);
        QCOMPARE(insetOff.border.width, 0.8);

        const NeuStyle flat = TesmorNeuPlus::style(nullptr, NeuState::flat, 12);
        QCOMPARE(flat.depth, 0.0);
        QCOMPARE(flat.border.width, 0.0);
        QCOMPARE(flat.border.color.alpha(), 0);

        NeuPlusOptions custom;
        custom.color = argb(0xFF123456);
        // A border given in the options replaces the state's own: width 2 where raised would have
        // 1.
        custom.border = NeuBorder{true, argb(0xFFFF0000), 2};
        const NeuStyle c = TesmorNeuPlus::style(nullptr, NeuState::raised, 12, custom);
        QCOMPARE(c.color.rgba(), 0xFF123456u);
        QCOMPARE(c.border.width, 2.0);

        // Goes on top of the light Mode from the start of the test. They end in reverse order and
        // both leave light behind.
        Mode d(true);
        QCOMPARE(TesmorNeuPlus::style(nullptr, NeuState::raised, 12).depth, 4.2);
        QCOMPARE(TesmorNeuPlus::style(nullptr, NeuState::raised, 12).color.rgba(), 0xFF141C33u);
    }

    // With a controller registered, its clamped corner (8 … 32) replaces the one the caller
    // passes: stored 40 and passed 12 give 32. Without one the passed value is kept unclamped,
    // even 999.
    void cornerOverride_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("passed");
        QTest::addColumn<double>("expected");
        QTest::newRow("no controller keeps 999") << false << 0.0 << 999.0 << 999.0;
        QTest::newRow("no controller keeps 12") << false << 0.0 << 12.0 << 12.0;
        QTest::newRow("controller default") << true << 14.0 << 999.0 << 14.0;
        QTest::newRow("stored 20") << true << 20.0 << 12.0 << 20.0;
        QTest::newRow("stored 40 clamps") << true << 40.0 << 12.0 << 32.0;
        QTest::newRow("stored 4 clamps") << true << 4.0 << 18.0 << 8.0;
    }
    void cornerOverride()
    {
        QFETCH(bool, registered);
        QFETCH(double, stored);
        QFETCH(double, passed);
        QFETCH(double, expected);
        // Held by pointer so that rows without a controller never register one. It ends with the
        // function, so the next row starts without it.
        std::unique_ptr<Registered> reg;
        if (registered)
            reg = std::make_unique<Registered>([&](Preferences &p) { p.setDouble("neu_corner", stored); });
        QCOMPARE(TesmorNeuPlus::_corner(nullptr, passed), expected);
        QCOMPARE(TesmorNeuPlus::style(nullptr, NeuState::raised, passed).corner(), expected);
    }

    void cardAndPopupStyles()
    {
        Mode m(true);
        // The depth and corner the caller gives are used as they are: 8 stays 8 although the
        // palette is dark. The intensity still comes from the theme, 0.65 x 0.85.
        const NeuStyle card = NeuStyles::card(nullptr, argb(0xFF00FF00), argb(0xFF0000FF), 1.2, 8, 18);
        QCOMPARE(card.depth, 8.0);
        QCOMPARE(card.corner(), 18.0); // not replaced by the controller's corner
        QCOMPARE(card.intensity, 0.5525);
        const NeuStyle popup = NeuStyles::popup(nullptr);
        QCOMPARE(popup.depth, 3.57); // 0.85 x 4.2
        QCOMPARE(popup.corner(), 14.0);
        QCOMPARE(popup.border.width, 1.1);
        QCOMPARE(NeuStyles::sectionTitle(nullptr).color.alpha(), 235);
    }

    void textForms()
    {
        QCOMPARE(toString(NeuState::inset), QStringLiteral("NeuState.inset"));
        QCOMPARE(toString(NeuState::flat), QStringLiteral("NeuState.flat"));
    }
};

// Makes a QApplication, which the QWidget in tokens() needs. The moc file is included below it
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TstTheme)
#include "tst_theme.moc"

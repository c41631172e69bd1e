/*
 * Paints soft-shadowed surfaces and checks the result pixel by pixel or through the widget's own
 * getters. The painting tests draw one style into an off-screen image and compare chosen pixels
 * with the page colour, so a face filled with that colour leaves shadow and border as the
 * differences. A recording paint device measures how large the pictures are that a very tall
 * surface draws. The widget tests cover layout room, the animated style change and the theme
 * switch. The theme is global to the process, so tests that install the dark one put the light one
 * back at their end.
 */
#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_surface.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_icon_label.h"
#include "widget_shots.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTest>

using tesmor::argb;

namespace {
// Does nothing unless TESMOR_TEST_OUTPUT names a folder, so an ordinary run leaves no pictures
// behind. The results of mkpath and save are not looked at: a picture that cannot be written fails
// no test.
void save(const QImage &img, const QString &name)
{
    const QString dir = qEnvironmentVariable("TESMOR_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    img.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Paints one surface with the given style on the page background and
// returns the image; the face sits at (40, 40) and is 120 x 80.
QImage paintOne(const NeuStyle &s, bool dark)
{
    // The margins are 40 px on each side, (200 - 120) / 2 and (160 - 80) / 2, which leaves room
    // for a shadow to fade out before the image ends. The pixel positions in the tests depend on
    // these numbers.
    QImage img(200, 160, QImage::Format_ARGB32_Premultiplied);
    img.fill(argb(dark ? 0xFF141C33 : 0xFFE6ECF5));
    QPainter p(&img);
    NeuPaint::surface(p, QRectF(40, 40, 120, 80), s, dark);
    return img;
}

// qGray weighs the channels as (11 r + 16 g + 5 b) / 32. The light page 0xE6ECF5 gives 7531 / 32 =
// 235 and the dark page 0x141C33 gives 923 / 32 = 28, so darkening still shows on both.
int lum(QRgb c) { return qGray(c); }
} // namespace

// A paint device that keeps only the size of the largest picture drawn
// into it: what a surface blurred and cached to paint itself.
class LargestPicture : public QPaintEngine
{
public:
    // Claiming all features keeps QPainter from emulating steps with pictures of its own, which
    // would be measured as if the surface had made them.
    LargestPicture() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    // The size kept is that of the whole pixmap, not of the target or source rectangle, so a huge
    // cached picture is noticed even when a small part of it is drawn.
    void drawPixmap(const QRectF &, const QPixmap &pm, const QRectF &) override { keep(pm.size()); }
    void drawImage(const QRectF &, const QImage &image, const QRectF &, Qt::ImageConversionFlags) override
    {
        keep(image.size());
    }
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawTextItem(const QPointF &, const QTextItem &) override {}
    Type type() const override { return QPaintEngine::User; }
    QSize largest;

private:
    void keep(QSize size)
    {
        // The areas are multiplied as qint64 so that two large sides cannot overflow int. A
        // default QSize is -1 x -1 with the product 1, so the first picture of more than one pixel
        // replaces it, and largest stays invalid when no such picture was drawn.
        if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
            largest = size;
    }
};

// Stands in for an image when a widget is rendered: QPainter asks it for its metrics and sends the
// drawing to the engine. The engine is mutable because paintEngine() is const yet has to hand out
// a pointer that can be written through.
class PictureSizes : public QPaintDevice
{
public:
    explicit PictureSizes(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable LargestPicture engine;

protected:
    // The answers have to agree with each other, as QPainter scales by them. Millimetres follow
    // from 96 dpi, 25.4 / 96 = 254 / 960, so a width of 460 gives 121. The pixel ratio is 1, so
    // recorded sizes can be compared directly with widget sizes.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
};

class TstNeuSurface : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TesmorMaterialTheme::ensureFonts(); }

    void shadowsFollowTheLight_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void shadowsFollowTheLight()
    {
        QFETCH(bool, dark);
        // The same colour that paintOne fills the image with. With the face in this colour too, an
        // untouched pixel equals the page exactly, inside the face as well as outside.
        const QColor page = argb(dark ? 0xFF141C33 : 0xFFE6ECF5);
        NeuStyle s;
        s.color = page;
        s.depth = 6;
        s.intensity = 0.65;
        s.border = {true, argb(0x12000000), 0};
        s.setCorner(14);

        const QImage raised = paintOne(s, dark);
        save(raised, QStringLiteral("neu_raised_%1").arg(dark ? "dark" : "light"));
        // Below-right of the face the page darkens; above-left it does not.
        const int pageLum = lum(page.rgb());
        // The face covers x 40 to 160 and y 40 to 120, so (120, 124) lies 4 px below it and (35,
        // 35) lies 5 px out from its top-left corner. The second check allows equality, since a
        // highlight need not change the grey value there.
        QVERIFY(lum(raised.pixel(120, 124)) < pageLum);
        QVERIFY(lum(raised.pixel(35, 35)) >= pageLum);
        // The face itself is the fill.
        QCOMPARE(raised.pixel(100, 80), page.rgb());
        // Far away nothing is drawn.
        QCOMPARE(raised.pixel(2, 2), page.rgb());
        QCOMPARE(raised.pixel(197, 157), page.rgb());

        // A negative depth sinks the face. The point (42, 60) is 2 px inside the left edge, (165,
        // 125) is 5 px beyond the bottom-right corner and (100, 80) is the centre.
        s.depth = -6;
        const QImage inset = paintOne(s, dark);
        save(inset, QStringLiteral("neu_inset_%1").arg(dark ? "dark" : "light"));
        // A sunk face is shaded along its top-left inner edge, clean outside.
        QVERIFY(lum(inset.pixel(42, 60)) < pageLum);
        QCOMPARE(inset.pixel(165, 125), page.rgb());
        QCOMPARE(inset.pixel(100, 80), page.rgb());

        // Zero is the border between raised and sunk: the same two points that showed or could
        // show shading must now equal the page.
        s.depth = 0;
        const QImage flat = paintOne(s, dark);
        QCOMPARE(flat.pixel(165, 125), page.rgb());
        QCOMPARE(flat.pixel(42, 60), page.rgb());
    }

    void borderIsDrawnOnlyWithWidth()
    {
        NeuStyle s;
        s.color = argb(0xFFE6ECF5);
        // No depth and square corners leave the border as the one thing that can change the pixel
        // (100, 40), which lies in the middle of the face's top edge. Both the flag and a width
        // above zero are needed: each is taken away in turn and the fill must come back.
        s.depth = 0;
        s.setCorner(0);
        s.border = {true, argb(0xFFFF0000), 2};
        QImage img = paintOne(s, false);
        QCOMPARE(QColor(img.pixel(100, 40)).red(), 255);
        s.border.width = 0;
        img = paintOne(s, false);
        QCOMPARE(img.pixel(100, 40), argb(0xFFE6ECF5).rgb());
        s.border = {false, argb(0xFFFF0000), 2};
        img = paintOne(s, false);
        QCOMPARE(img.pixel(100, 40), argb(0xFFE6ECF5).rgb());
    }

    void equalCardsShareOneShadow()
    {
        NeuStyle s;
        s.depth = 5.5;
        s.setCorner(17);
        QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        NeuPaint::surface(p, QRectF(20, 20, 100, 60), s, false);
        // Taken before the second surface is painted. The area is the 100 x 60 face with 20 px
        // around it, so the shadow is compared too, and the second area is the same one moved by
        // 200 px both ways, with no overlap.
        const QImage first = img.copy(0, 0, 140, 100);
        NeuPaint::surface(p, QRectF(220, 220, 100, 60), s, false);
        // Same size, style and colours: the same pixels at another place.
        QCOMPARE(img.copy(200, 200, 140, 100), first);
    }

    // A surface far taller than its window (a card around a list of a
    // thousand pages) blurs and draws only the part around what is shown,
    // and that part looks as the middle of any tall surface does: no edge
    // of the part is seen.
    void aSurfaceLargerThanItsWindowPaintsWhatIsShown()
    {
        NeuStyle style;
        style.depth = 3.2;
        style.intensity = 0.85;
        style.border = {true, QColor(0, 0, 0, 18), 1};
        style.setCorner(16);
        QScrollArea area;
        area.resize(500, 800);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        auto *surface = new NeuSurface(style);
        surface->setFixedSize(460, 40000);
        column->addWidget(surface);
        area.setWidget(content);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        // These 700 rows lie about halfway down the 40000, far from both ends, so rounded corners
        // and end shadows cannot reach them.
        const QRegion shown(0, 20000, 460, 700);

        PictureSizes sizes(surface->size());
        // render() puts the top-left of the region at the target offset, so row 0 of the target is
        // row 20000 of the surface. Empty flags leave out the window background and the children,
        // and what is recorded comes from the surface's own painting.
        surface->render(&sizes, QPoint(), shown, QWidget::RenderFlags());
        QVERIFY(sizes.engine.largest.isValid());
        // The limit gives the 700 shown rows ample room for shadow around them, yet is far below
        // the 40000 that blurring the whole surface would take.
        QVERIFY2(sizes.engine.largest.height() < 2000,
                 qPrintable(QStringLiteral("%1 x %2").arg(sizes.engine.largest.width()).arg(sizes.engine.largest.height())));

        QImage part(460, 700, QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::transparent);
        surface->render(&part, QPoint(), shown, QWidget::RenderFlags());
        const int e = surface->shadowExtent();
        // The reference is painted in full at a height of 1200, with the face inset by the
        // widget's shadow extent on all sides. Its row 600 is as far from the ends as it can be,
        // so it shows what any middle row should look like.
        QImage whole(460, 1200, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&whole);
            NeuPaint::surface(p, QRectF(e, e, 460 - 2 * e, 1200 - 2 * e), style, false);
        }
        // The first and last rows are where the edge of a cut-out part would show, and 350 is the
        // control between them. Two steps of 255 per channel are allowed for rounding in the blur.
        for (const int row : {0, 350, 699})
            for (int x = 0; x < 460; ++x) {
                const QRgb a = part.pixel(x, row), b = whole.pixel(x, 600);
                QVERIFY2(std::abs(qAlpha(a) - qAlpha(b)) <= 2 && std::abs(qRed(a) - qRed(b)) <= 2 &&
                             std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2,
                         qPrintable(QStringLiteral("row %1, x %2").arg(row).arg(x)));
            }
    }

    void surfaceWidgetReservesShadowAndPadding()
    {
        NeuStyle s;
        s.depth = 4;
        auto *child = new QLabel(QStringLiteral("x"));
        NeuSurface w(s);
        w.setPadding(QMargins(10, 8, 10, 8));
        w.setChild(child);
        w.resize(200, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The face gives up this extent on every side, and the child starts at the extent plus its
        // padding, which is 10 from the left and 8 from the top.
        const int e = NeuPaint::shadowExtent(4);
        QVERIFY(e > 0);
        QCOMPARE(w.faceRect(), QRectF(e, e, 200 - 2 * e, 100 - 2 * e));
        QCOMPARE(child->geometry().topLeft(), QPoint(e + 10, e + 8));
        // A fixed extent keeps the layout still while the depth changes.
        w.setShadowExtent(12);
        // With the extent fixed at 12 the child belongs at 12 + 10 = 22 and 12 + 8 = 20, whatever
        // the depth is. The check retries because the layout may move the child only once events
        // run.
        s.depth = 0;
        w.setNeuStyle(s, false);
        QTRY_COMPARE(child->geometry().topLeft(), QPoint(22, 20));
    }

    void styleChangeAnimatesOver100ms()
    {
        NeuStyle a;
        a.depth = 0;
        NeuSurface w(a);
        w.setShadowExtent(10);
        w.resize(120, 80);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        NeuStyle b = a;
        b.depth = 8;
        w.setNeuStyle(b);
        // neuStyle() is the target and changes at once, while currentStyle() is the value on its
        // way there. No events run between the call and the next check, so the animation cannot
        // have finished by then.
        QCOMPARE(w.neuStyle().depth, 8.0);
        QVERIFY(w.currentStyle().depth < 8.0);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentStyle().depth, 8.0, 1000);
    }

    void frameFollowsThemeSwitch()
    {
        TesmorMaterialTheme::install(false);
        NeuSurface *f = TesmorNeuPlus::frame(new QLabel(QStringLiteral("x")), nullptr, QMargins(), NeuState::raised, 12);
        // The frame is made without a parent, so the test has to delete it.
        std::unique_ptr<NeuSurface> own(f);
        QCOMPARE(f->neuStyle().color.rgba(), 0xFFE6ECF5u);
        f->show();
        TesmorMaterialTheme::install(true);
        QCoreApplication::processEvents();
        // The frame was given a state and no colour, so fill and depth are both expected to come
        // from the theme in force, without building the frame again.
        QCOMPARE(f->neuStyle().color.rgba(), 0xFF141C33u);
        QCOMPARE(f->neuStyle().depth, 4.2);
        TesmorMaterialTheme::install(false);
    }

    void iconFontRendersGlyphs()
    {
        QVERIFY(TesmorIcons::available());
        const QImage img = TesmorIcons::pixmap(TesmorIcon::close, argb(0xFF000000), 24).toImage();
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                inked += qAlpha(img.pixel(x, y)) > 128;
        // A ligature shaped into one glyph inks a small part of the box; a
        // failed ligature would print the word "close" or nothing at all.
        QVERIFY2(inked > 20 && inked < 24 * 24 / 2, qPrintable(QString::number(inked)));
    }

    void gallery()
    {
        SHOTS_GALLERY_ONLY();
        for (bool dark : {false, true}) {
            // Installed before the widgets are built, so that they start out in the theme being
            // pictured. Apart from the window being exposed nothing is asserted here: the pictures
            // are for looking at.
            TesmorMaterialTheme::install(dark);
            QWidget page;
            page.setAutoFillBackground(true);
            auto *row = new QHBoxLayout(&page);
            for (NeuState st : {NeuState::raised, NeuState::inset, NeuState::flat}) {
                auto *t = new DsText(toString(st), {15, 600, QColor()}, DsText::Box::padded);
                t->setDepth(2);
                row->addWidget(TesmorNeuPlus::frame(t, nullptr, QMargins(16, 16, 16, 16), st, 14));
            }
            auto *icon = new NeuIconLabel(TesmorIcon::infoOutline, 28, QColor());
            row->addWidget(icon);
            auto *bar = new NeuProgressIndeterminate;
            bar->setFixedWidth(120);
            row->addWidget(bar);
            page.resize(720, 120);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            save(page.grab().toImage(), QStringLiteral("neu_states_%1").arg(dark ? "dark" : "light"));
        }
        TesmorMaterialTheme::install(false);
    }
};

// The moc output is included below because a Q_OBJECT class defined in a .cpp file needs its
// meta-object code in the same unit.
QTEST_MAIN(TstNeuSurface)
#include "tst_neu_surface.moc"

#pragma once
// Rendering helpers shared by the widget tests: a host painted in the page
// background, light/dark switching and PNG output to $TESMOR_TEST_OUTPUT.
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "support/widgets/test_shots.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>

namespace shots {

// The "Kanit" faces come with the core library.
inline void fonts() { TesmorMaterialTheme::ensureFonts(); }

// Installs one palette for the life of the scope, light again afterwards.
struct Mode
{
    explicit Mode(bool dark)
    {
        fonts();
        TesmorMaterialTheme::install(dark);
        QApplication::processEvents();
    }
    ~Mode() { TesmorMaterialTheme::install(false); }
};

// A plain page in the background colour that holds one control.
class Host : public QWidget
{
public:
    explicit Host(QWidget *content, int margin = 16)
    {
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(margin, margin, margin, margin);
        l->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), TesmorTokens::bg(this));
    }
};

inline QString outputDir()
{
    const QByteArray env = qgetenv("TESMOR_TEST_OUTPUT");
    const QString dir = env.isEmpty() ? QDir::tempPath() + QStringLiteral("/tesmor-test-output") : QString::fromLocal8Bit(env);
    QDir().mkpath(dir);
    return dir;
}

inline QImage grab(QWidget *w)
{
    QApplication::processEvents();
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline void save(const QImage &img, const QString &name)
{
    img.save(QDir(outputDir()).filePath(name + QStringLiteral(".png")));
}

inline int channelDistance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The pixel at a widget-relative point of an image grabbed from `root`.
inline QColor pixelAt(const QImage &img, const QWidget *root, const QWidget *w, QPointF p)
{
    const QPoint g = w->mapTo(root, p.toPoint());
    return img.pixelColor(g);
}

} // namespace shots

#define QCOMPARE_COLOR(actual, expected, tol)                                                                     \
    do {                                                                                                           \
        const QColor a_ = (actual), e_ = (expected);                                                               \
        QVERIFY2(shots::channelDistance(a_, e_) <= (tol),                                                          \
                 qPrintable(QStringLiteral("got %1, want %2").arg(a_.name(QColor::HexArgb), e_.name(QColor::HexArgb)))); \
    } while (0)

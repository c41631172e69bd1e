#pragma once
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;

// Icons are glyphs of the "Material Icons" font from the Debian package
// fonts-material-design-icons-iconfont, addressed by their ligature names
// ("info_outline", "close", ...). Without the font nothing is drawn.
class TesmorIcons
{
public:
    static bool available();
    static QFont font(double px);
    static void paint(QPainter &p, const QRectF &r, const QString &name, const QColor &color, double px);
    static QPixmap pixmap(const QString &name, const QColor &color, double px, qreal dpr = 1.0);
    static QIcon icon(const QString &name, const QColor &color, double px);
};

// The names the shared controls use.
namespace TesmorIcon {
inline const QString infoOutline = QStringLiteral("info_outline");
inline const QString checkCircleOutline = QStringLiteral("check_circle_outline");
inline const QString check = QStringLiteral("check");
inline const QString warning = QStringLiteral("warning");
inline const QString errorOutline = QStringLiteral("error_outline");
inline const QString systemUpdate = QStringLiteral("system_update");
inline const QString close = QStringLiteral("close");
inline const QString helpOutline = QStringLiteral("help_outline");
inline const QString deleteOutline = QStringLiteral("delete_outline");
inline const QString deleteForever = QStringLiteral("delete_forever");
inline const QString functions = QStringLiteral("functions");
inline const QString numbers = QStringLiteral("numbers");
inline const QString history = QStringLiteral("history");
inline const QString pieChart = QStringLiteral("pie_chart");
inline const QString arrowBack = QStringLiteral("arrow_back");
} // namespace TesmorIcon

/*
 * Gives widgets their theme colours and a base surface style, and measures and paints text. The
 * colour helpers pick the scheme by the widget's brightness. Wrapped text goes through
 * breakLines() both when it is drawn and when it is only measured, and both paths take the line
 * height from lineHeightPx(), so a layout can reserve the height that painting will use.
 */
#include "app/widgets/tesmor_paint_util.h"
#include "app/theme/tesmor_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>
#include <algorithm>

namespace tesmor::ui {

const TesmorColorScheme &scheme(const QWidget *w) { return TesmorMaterialTheme::scheme(dark(w)); }

QColor onSurface(const QWidget *w, int alpha) { return withAlpha(scheme(w).onSurface, alpha); }
QColor onSurface(const QWidget *w, int alphaDark, int alphaLight) { return onSurface(w, dl(w, alphaDark, alphaLight)); }
QColor secondary(const QWidget *w) { return scheme(w).secondary; }
QColor baseColor(const QWidget *w) { return TesmorNeuTheme::of(w).baseColor; }
double themeIntensity(const QWidget *w) { return std::clamp(TesmorNeuTheme::of(w).intensity, 0.0, 1.0); }
double themeDepth(const QWidget *w) { return TesmorNeuTheme::of(w).depth; }

NeuStyle surfaceStyle(const QColor &fill, double depth, double intensity, double surfaceIntensity, double corner,
                      const QColor &borderColor, double borderWidth)
{
    NeuStyle s;
    s.color = fill;
    s.depth = depth;
    s.intensity = intensity;
    s.surfaceIntensity = surfaceIntensity;
    s.shape = NeuShape::flat;
    s.setCorner(corner);
    s.border = NeuBorder{true, borderColor, borderWidth};
    return s;
}

QFont typeface(double px, int weight, double letterSpacing) { return TesmorMaterialTheme::font(px, weight, letterSpacing); }

// Only the width of the rectangle limits the text. The metrics come from the font that is then set
// on the painter, so the cut matches what is drawn; save and restore leave the caller's font and
// pen untouched.
void drawElided(QPainter &p, const QRectF &r, const QString &text, const QFont &f, const QColor &c, Qt::Alignment align)
{
    const QFontMetricsF fm(f);
    const QString shown = fm.elidedText(text, Qt::ElideRight, r.width());
    p.save();
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, int(align) | Qt::TextSingleLine, shown);
    p.restore();
}

// Needs a font sized in points for a positive multiple, as pointSizeF() is -1 for one sized in
// pixels. A 10.5 pt font is 14 pixels, so a multiple of 1.5 gives 21.
double lineHeightPx(const QFont &f, double lineHeight)
{
    const QFontMetricsF fm(f);
    if (lineHeight <= 0)
        return fm.height();
    // Sizes are logical pixels at 0.75 pt each; the multiple applies to the pixel size.
    return f.pointSizeF() / 0.75 * lineHeight;
}

namespace {
struct Lines
{
    QStringList lines;
    bool cut = false;
};

// Splits the text as QTextLayout would wrap it. A maxLines of zero or less means no limit.
Lines breakLines(const QString &text, const QFont &f, double width, int maxLines)
{
    Lines out;
    QTextLayout layout(text, f);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, width));
        // With maxLines 2 this is met once one line is stored, so the second takes all that
        // remains. simplified() turns line breaks into spaces, since the elided text has to stay
        // on one line.
        if (maxLines > 0 && out.lines.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text, cut with an ellipsis.
            const QString rest = text.mid(line.textStart()).simplified();
            const QString el = QFontMetricsF(f).elidedText(rest, Qt::ElideRight, width);
            out.cut = el != rest;
            out.lines << el;
            break;
        }
        // The space at a wrap point would otherwise count in the width and shift centred or
        // right-aligned lines.
        out.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}
} // namespace

double drawWrapped(QPainter &p, const QRectF &r, const QString &text, const QFont &f, const QColor &c, int maxLines,
                   double lineHeight, Qt::Alignment align)
{
    // Each line gets its own box of the line height and is centred in it, so only the horizontal
    // part of align counts. The height of r is not a limit: lines may run past its bottom.
    const Lines l = breakLines(text, f, r.width(), maxLines);
    const double lh = lineHeightPx(f, lineHeight);
    p.save();
    p.setFont(f);
    p.setPen(c);
    double y = r.top();
    for (const QString &s : l.lines) {
        p.drawText(QRectF(r.left(), y, r.width(), lh), int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter |
                                                          Qt::TextSingleLine, s);
        y += lh;
    }
    p.restore();
    return y - r.top();
}

double wrappedHeight(const QString &text, const QFont &f, double width, int maxLines, double lineHeight)
{
    const Lines l = breakLines(text, f, width, maxLines);
    // Text without lines still counts as one, so the result does not collapse to zero.
    return std::max<qsizetype>(1, l.lines.size()) * lineHeightPx(f, lineHeight);
}

double textWidth(const QString &text, const QFont &f) { return QFontMetricsF(f).horizontalAdvance(text); }

void drawIcon(QPainter &p, const QRectF &r, const QString &icon, double px, const QColor &c)
{
    TesmorIcons::paint(p, r, icon, c, px);
}

} // namespace tesmor::ui

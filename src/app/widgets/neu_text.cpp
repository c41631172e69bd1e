/*
 * Measures, shortens and paints embossed text, and paints a single embossed icon. For text, elided
 * is the common step: heightForWidth counts the lines it yields and paintEvent draws them, so both
 * must give it the same width. Setters whose value enters the size hints or the line count also
 * call updateGeometry; the others only repaint.
 */
#include "app/widgets/neu_text.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"

#include <QPainter>
#include <QTextLayout>

NeuText::NeuText(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    m_style = {14, 500, QColor()};
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void NeuText::setText(const QString &t)
{
    m_text = t;
    updateGeometry();
    update();
}
void NeuText::setTextStyle(const TesmorTextStyle &s)
{
    m_style = s;
    updateGeometry();
    update();
}
void NeuText::setDepth(double d)
{
    m_depth = d;
    update();
}
void NeuText::setSurfaceIntensity(double si)
{
    m_si = si;
    update();
}
void NeuText::setAlignment(Qt::Alignment a)
{
    m_align = a;
    update();
}
void NeuText::setTextAlpha(int alpha)
{
    m_textAlpha = alpha;
    update();
}
void NeuText::setMaxLines(int n)
{
    m_maxLines = n;
    updateGeometry();
    update();
}

namespace {
int lineHeightPx(const TesmorTextStyle &s, const QFontMetricsF &fm)
{
    // lineHeight is a factor of the font size: 14 with 1.2 gives 16.8, rounded up to 17. Zero or
    // less falls back to the font's own height.
    return int(std::ceil(s.lineHeight > 0 ? s.size * s.lineHeight : fm.height()));
}
} // namespace

QSize NeuText::sizeHint() const
{
    const QFontMetricsF fm(m_style.font());
    // The hint is for the whole text on one line, whatever m_maxLines says; wrapping enters only
    // through heightForWidth.
    const int w = int(std::ceil(fm.horizontalAdvance(m_text))) + 4;
    return QSize(w, lineHeightPx(m_style, fm) + 2);
}

QSize NeuText::minimumSizeHint() const
{
    const QFontMetricsF fm(m_style.font());
    // Room for about three characters lets a layout squeeze the text, and elision deals with the
    // rest.
    return QSize(int(fm.averageCharWidth() * 3), lineHeightPx(m_style, fm) + 2);
}

QString NeuText::elided(int width) const
{
    const QFont f = m_style.font();
    const QFontMetricsF fm(f);
    if (m_maxLines == 1)
        return fm.elidedText(m_text, Qt::ElideRight, width);
    // Wrap, then cut the last allowed line with an ellipsis.
    QTextLayout layout(m_text, f);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    QStringList lines;
    int lastStart = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength is read, because it decides where the line
        // ends.
        line.setLineWidth(width);
        // With m_maxLines 3 this holds once two lines are stored. The third takes all the
        // remaining text, with simplified() turning line breaks into spaces, and gets an ellipsis
        // only if it is too wide. With 0 the test fails each time and the loop runs to the end of
        // the text.
        if (m_maxLines > 0 && lines.size() == m_maxLines - 1) {
            lastStart = line.textStart();
            lines << fm.elidedText(m_text.mid(lastStart).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

int NeuText::heightForWidth(int w) const
{
    const QFontMetricsF fm(m_style.font());
    // The 2 px are the 1 px inset on either side in paintEvent. Two line breaks mean three lines,
    // at 17 px each 3 * 17 + 2 = 53; empty text still counts as one line.
    const int lines = std::max<qsizetype>(1, elided(std::max(1, w - 2)).count(QLatin1Char('\n')) + 1);
    return lines * lineHeightPx(m_style, fm) + 2;
}

void NeuText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor c = m_style.color.isValid() ? m_style.color : tesmor::withAlpha(TesmorTokens::text(this), m_textAlpha);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QString t = elided(int(r.width()));
    NeuPaint::embossedText(p, r, int(m_align) | (m_maxLines == 1 ? 0 : int(Qt::TextWordWrap)), t, m_style.font(), c,
                           m_depth, m_si, TesmorTokens::isDark(this));
}

NeuIconLabel::NeuIconLabel(const QString &icon, double size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
void NeuIconLabel::setIcon(const QString &icon)
{
    // The box depends on m_size alone, so another glyph needs no new layout.
    m_icon = icon;
    update();
}
void NeuIconLabel::setColor(const QColor &c)
{
    m_color = c;
    update();
}
void NeuIconLabel::setDepth(double d)
{
    m_depth = d;
    update();
}
void NeuIconLabel::setSurfaceIntensity(double si)
{
    m_si = si;
    update();
}
QSize NeuIconLabel::sizeHint() const
{
    const int s = int(std::ceil(m_size)) + 2;
    return QSize(s, s);
}
void NeuIconLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // An invalid colour means the accent here, not the text colour as in NeuText.
    const QColor c = m_color.isValid() ? m_color : TesmorTokens::accent(this);
    NeuPaint::embossedIcon(p, rect(), m_icon, m_size, c, m_depth, m_si, TesmorTokens::isDark(this));
}

#include "app/widgets/ds_text.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/neu_surface.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

DsText::DsText(const QString &text, double size, int weight, ColorFn color, QWidget *parent)
    : QWidget(parent), m_text(text), m_style{size, weight, QColor()}, m_color(std::move(color)), m_box(Box::tight)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

DsText::DsText(const QString &text, const TesmorTextStyle &style, Box box, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(style), m_box(box)
{
    if (style.color.isValid())
        m_color = [c = style.color](const QWidget *) { return c; };
    setSizePolicy(QSizePolicy::Preferred, box == Box::tight ? QSizePolicy::Fixed : QSizePolicy::Preferred);
}

void DsText::setText(const QString &t)
{
    if (t == m_text)
        return;
    m_text = t;
    updateGeometry();
    update();
}

void DsText::setColor(ColorFn c)
{
    m_color = std::move(c);
    update();
}

QColor DsText::color() const { return m_color ? m_color(this) : TesmorTokens::text(this); }

void DsText::setAlignment(Qt::Alignment a)
{
    m_align = a;
    m_alignSet = true;
    update();
}

void DsText::setMaxLines(int n)
{
    m_maxLines = n;
    QSizePolicy sp = sizePolicy();
    sp.setHeightForWidth(n != 1);
    // A layout never makes a fixed-height widget taller than its one-line size
    // hint: a tight text of several lines could then show only the middle of
    // its lines. It may grow to the height it measures for its width.
    if (m_box == Box::tight)
        sp.setVerticalPolicy(n != 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    setSizePolicy(sp);
    updateGeometry();
    update();
}

void DsText::setLetterSpacing(double px)
{
    m_style.letterSpacing = px;
    updateGeometry();
    update();
}

void DsText::setDepth(double d)
{
    m_depth = d;
    update();
}

void DsText::setSurfaceIntensity(double si)
{
    m_si = si;
    update();
}

int DsText::paddedLineHeight() const
{
    const double h = m_style.lineHeight > 0 ? m_style.size * m_style.lineHeight : QFontMetricsF(textFont()).height();
    return int(std::ceil(h));
}

QSize DsText::sizeHint() const
{
    const QFontMetricsF fm(textFont());
    const int w = int(std::ceil(fm.horizontalAdvance(m_text))) + 2;
    if (m_box == Box::padded)
        return QSize(w + 2, paddedLineHeight() + 2);
    return QSize(w, int(std::ceil(fm.height())));
}

QSize DsText::minimumSizeHint() const
{
    const QFontMetricsF fm(textFont());
    if (m_box == Box::padded)
        return QSize(int(fm.averageCharWidth() * 3), paddedLineHeight() + 2);
    return QSize(std::min(sizeHint().width(), 24), int(std::ceil(fm.height())));
}

int DsText::heightForWidth(int w) const
{
    if (m_box == Box::padded) {
        const int lines = m_maxLines == 1 ? 1 : int(wrappedLines(std::max(1, w - 2)).size());
        return std::max(1, lines) * paddedLineHeight() + 2;
    }
    const QFontMetricsF fm(textFont());
    const QRectF r = fm.boundingRect(QRectF(0, 0, w, 10000), Qt::TextWordWrap, m_text);
    const int lines = std::max(1, int(std::ceil(r.height() / fm.lineSpacing())));
    const int shown = m_maxLines > 0 ? std::min(lines, m_maxLines) : lines;
    return int(std::ceil(shown * fm.lineSpacing()));
}

QStringList DsText::wrappedLines(double width) const
{
    const QFont f = textFont();
    // A text layout takes "\n" for an ordinary character; as a line separator
    // it ends the line, so a text with its own line breaks keeps them.
    QString text = m_text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, f);
    QTextOption opt;
    opt.setWrapMode(m_box == Box::padded ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    QStringList lines;
    int lastStart = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (m_maxLines > 0 && lines.size() == m_maxLines) {
            // More than fits: the last allowed line takes the rest, cut where it runs out.
            lines.last() = QFontMetricsF(f).elidedText(m_text.mid(lastStart).simplified(), Qt::ElideRight, width);
            break;
        }
        lastStart = line.textStart();
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList DsText::shownLines(int width) const
{
    if (m_maxLines == 1)
        return {QFontMetricsF(textFont()).elidedText(m_text, Qt::ElideRight, width)};
    return wrappedLines(width);
}

void DsText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = textFont();
    const QFontMetricsF fm(f);
    const QColor color = this->color();
    const bool dark = TesmorTokens::isDark(this);
    const auto draw = [&](const QRectF &r, int flags, const QString &t) {
        NeuPaint::embossedText(p, r, flags, t, f, color, m_depth, m_si, dark);
    };
    const QRectF box = m_box == Box::padded ? QRectF(rect()).adjusted(1, 1, -1, -1) : QRectF(rect());
    const QStringList lines = shownLines(int(box.width()));
    if (m_maxLines == 1) {
        draw(box, int(m_align), lines.first());
        return;
    }
    if (m_box == Box::padded) {
        // One line per slot of the height heightForWidth() measured: spaced at
        // the font's own (taller) line spacing the last lines fell outside.
        const double slot = paddedLineHeight();
        double y = box.top();
        if (!(m_align & Qt::AlignTop))
            y += std::max(0.0, (box.height() - lines.size() * slot) / 2);
        const double glyphs = fm.height();
        for (const QString &l : lines) {
            draw(QRectF(box.left(), y + (slot - glyphs) / 2, box.width(), glyphs),
                 int((m_align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), l);
            y += slot;
        }
        return;
    }
    // Lines that leave room below them start at the top unless an alignment
    // was asked for: where the layout gives more than they measured they stay
    // level with their neighbours, as a one-line text at the top of its row.
    const double spare = height() - lines.size() * fm.lineSpacing();
    double y = (m_align & Qt::AlignTop) || (!m_alignSet && spare > 0) ? 0 : spare / 2;
    for (const QString &l : lines) {
        draw(QRectF(0, y, width(), fm.lineSpacing()), int((m_align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), l);
        y += fm.lineSpacing();
    }
}

#include "app/widgets/ds_text.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"

#include <QPainter>
#include <QTextLayout>

DsText::DsText(const QString &text, double size, int weight, ColorFn color, QWidget *parent)
    : QWidget(parent), m_text(text), m_size(size), m_weight(weight), m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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

void DsText::setAlignment(Qt::Alignment a)
{
    m_align = a;
    update();
}

void DsText::setMaxLines(int n)
{
    m_maxLines = n;
    QSizePolicy sp = sizePolicy();
    sp.setHeightForWidth(n != 1);
    setSizePolicy(sp);
    updateGeometry();
}

void DsText::setLetterSpacing(double px)
{
    m_spacing = px;
    updateGeometry();
    update();
}

QFont DsText::font() const { return TesmorMaterialTheme::font(m_size, m_weight, m_spacing); }

QSize DsText::sizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text))) + 2, int(std::ceil(fm.height())));
}

QSize DsText::minimumSizeHint() const
{
    const QFontMetricsF fm(font());
    return QSize(std::min(sizeHint().width(), 24), int(std::ceil(fm.height())));
}

int DsText::heightForWidth(int w) const
{
    const QFontMetricsF fm(font());
    const QRectF r = fm.boundingRect(QRectF(0, 0, w, 10000), Qt::TextWordWrap, m_text);
    const int lines = std::max(1, int(std::ceil(r.height() / fm.lineSpacing())));
    const int shown = m_maxLines > 0 ? std::min(lines, m_maxLines) : lines;
    return int(std::ceil(shown * fm.lineSpacing()));
}

void DsText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont f = font();
    p.setFont(f);
    p.setPen(m_color ? m_color(this) : TesmorTokens::text(this));
    const QFontMetricsF fm(f);
    if (m_maxLines == 1) {
        p.drawText(rect(), int(m_align), fm.elidedText(m_text, Qt::ElideRight, width()));
        return;
    }
    // Several lines: lay out word-wrapped and cut the last allowed line.
    QTextLayout layout(m_text, f);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        lines << m_text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (m_maxLines > 0 && lines.size() > m_maxLines) {
        QString last = m_text.mid(m_text.indexOf(lines[m_maxLines - 1]));
        lines = lines.mid(0, m_maxLines);
        lines.last() = fm.elidedText(last.simplified(), Qt::ElideRight, width());
    }
    double y = (height() - lines.size() * fm.lineSpacing()) / 2;
    if (m_align & Qt::AlignTop)
        y = 0;
    for (const QString &l : lines) {
        p.drawText(QRectF(0, y, width(), fm.lineSpacing()), int((m_align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                   l.trimmed());
        y += fm.lineSpacing();
    }
}

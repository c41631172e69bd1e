#include "naljepnice/utils/cell_text_fit.h"

#include "naljepnice/utils/sheet_painting.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace naljepnice {

QList<double> labelBlockTops(const QList<double> &sizes, const QList<int> &lineCounts, const QList<double> &pitches,
                             double lineSpacing, double cellTop, double cellHeight, double verticalOffsetPx)
{
    QList<double> heights;
    double total = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int lines = lineCounts.value(i, 1);
        const double box = sizes[i] * lineSpacing;
        const double h = lines <= 0 ? 0.0 : box + (lines - 1) * pitches.value(i, box);
        heights << h;
        total += h + h * lineSpacing;
    }
    double y = cellTop + (cellHeight - total) / 2 + verticalOffsetPx;
    QList<double> tops;
    for (const double h : heights) {
        tops << y;
        y += h + h * lineSpacing;
    }
    return tops;
}

QList<double> declarationParagraphTops(const QList<double> &sizes, const QList<double> &heights, double estimateSize,
                                       double lineSpacing, double cellTop, double cellHeight,
                                       double verticalOffsetPx)
{
    double block = 0;
    for (const double h : heights)
        block += h;
    if (heights.size() >= 2)
        block += estimateSize * (lineSpacing - 1) * double(heights.size() - 1);
    double y = cellTop + (cellHeight - block) / 2 + verticalOffsetPx;
    QList<double> tops;
    for (qsizetype i = 0; i < heights.size(); ++i) {
        tops << y;
        y += heights[i] + sizes.value(i) * (lineSpacing - 1);
    }
    return tops;
}

// One text laid out at the current scale.
struct CellText::Laid
{
    std::unique_ptr<QTextLayout> layout;
    QFont font;
    double size = 8;
    int lines = 1;
    double pitch = 0;     // label boxes: from one line's top to the next
    double inkAbove = 0;  // how far its letters may rise above the baseline
    double inkBelow = 0;  // and reach below it
    bool tooWide = false; // a whole text with a word wider than the box
};

// One line as it is drawn: the line of its text's layout, or a line of its
// own ending in "…".
struct CellText::Drawn
{
    int piece = 0;
    int line = 0;
    int ellipsis = -1; // index into m_ellipses, or -1
    QPointF at;        // where QTextLine::draw() puts it
    QRectF ink;
    bool visible = false; // holds any letter
};

CellText::CellText(const QList<CellPiece> &pieces, const CellTextBox &box, const CellTextStyle &style,
                   const QPaintDevice *device)
    : m_pieces(pieces), m_box(box), m_style(style), m_device(device)
{
    // The scales tried: down by a tenth at a time until every text is at
    // its smallest size.
    QList<double> scales{1.0};
    for (double s = 0.9;; s *= 0.9) {
        bool smaller = false;
        for (const CellPiece &p : pieces)
            smaller = smaller || p.size * s > std::min(p.size, kMinTextPx);
        scales << s;
        if (!smaller || s < 0.01)
            break;
    }
    const bool cutFirst = style.order == CellTextStyle::Order::cutFirst;
    // Gives up one line of the texts that may give way: a label's name from
    // its end, a declaration from the end of its block (keeping its first
    // line).
    const auto giveUpLine = [this, cutFirst](QList<int> &kept) {
        if (cutFirst) {
            for (qsizetype i = kept.size() - 1; i >= 0; --i)
                if (!m_pieces[i].whole && kept[i] > 0) {
                    --kept[i];
                    return true;
                }
            return false;
        }
        int total = 0;
        for (const int k : kept)
            total += k;
        for (qsizetype i = kept.size() - 1; i >= 0 && total > 1; --i)
            if (kept[i] > 0) {
                --kept[i];
                return true;
            }
        return false;
    };
    const auto allLines = [this] {
        QList<int> kept;
        for (const Laid &l : m_laid)
            kept << l.lines;
        return kept;
    };

    if (cutFirst) {
        // The name gets the lines that remain after the whole texts; only
        // when those alone do not fit does everything shrink.
        for (const double s : scales) {
            layOut(s);
            QList<int> kept = allLines();
            for (;;) {
                if (fits(place(kept), kept)) {
                    settle(kept);
                    return;
                }
                if (!giveUpLine(kept))
                    break;
            }
        }
    } else {
        for (const double s : scales) {
            layOut(s);
            const QList<int> kept = allLines();
            if (fits(place(kept), kept)) {
                settle(kept);
                return;
            }
        }
        // At its smallest it still does not fit: the end of the text goes.
        QList<int> kept = allLines();
        while (giveUpLine(kept)) {
            if (fits(place(kept), kept)) {
                settle(kept);
                return;
            }
        }
    }
    // Not even that fits (a label a few millimetres high): what is left is
    // drawn from the cell's top and the painter's clip cuts the rest.
    layOut(scales.last());
    QList<int> kept = allLines();
    while (giveUpLine(kept)) {
    }
    m_overflows = true;
    settle(kept);
}

CellText::~CellText() = default;
CellText::CellText(CellText &&) noexcept = default;
CellText &CellText::operator=(CellText &&) noexcept = default;

void CellText::layOut(double scale)
{
    m_scale = scale;
    m_laid.clear();
    const bool labels = m_style.stacking == CellTextStyle::Stacking::labelBoxes;
    auto *device = const_cast<QPaintDevice *>(m_device);
    for (const CellPiece &p : m_pieces) {
        Laid l;
        l.size = std::max(p.size * scale, std::min(p.size, kMinTextPx));
        l.font = pageFont(m_style.font, l.size, p.weight, m_device);
        l.layout = std::make_unique<QTextLayout>(p.text, l.font, device);
        QTextOption option(labels ? Qt::Alignment(Qt::AlignLeft) : p.alignment);
        // A whole text breaks only between words; the others anywhere, so
        // that no line is wider than the box.
        option.setWrapMode(p.whole ? QTextOption::WordWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        l.layout->setTextOption(option);
        l.layout->setCacheEnabled(true);
        l.layout->beginLayout();
        int lines = 0;
        double y = 0, tallest = 0;
        for (QTextLine line = l.layout->createLine(); line.isValid(); line = l.layout->createLine()) {
            line.setLineWidth(m_box.width);
            line.setPosition(QPointF(0, labels ? 0.0 : y));
            y += line.height();
            tallest = std::max(tallest, line.ascent() + line.descent());
            if (p.whole && line.naturalTextWidth() > m_box.width + 1e-6)
                l.tooWide = true;
            ++lines;
        }
        l.layout->endLayout();
        l.lines = std::max(lines, 1);
        const double box = l.size * m_style.lineSpacing;
        l.pitch = std::max(box, tallest);
        // The letters' reach, accents of capitals and descenders included,
        // whatever this line's own letters are: the fit is the same for any
        // text of the font.
        const QRectF reach = QFontMetricsF(l.font, device).tightBoundingRect(QString::fromUtf8("ČĆŠŽĐÅÉgjpqy|()"));
        l.inkAbove = std::max(0.0, -reach.top());
        l.inkBelow = std::max(0.0, reach.bottom());
        m_laid.push_back(std::move(l));
    }
}

std::vector<CellText::Drawn> CellText::place(const QList<int> &kept) const
{
    std::vector<Drawn> out;
    const bool labels = m_style.stacking == CellTextStyle::Stacking::labelBoxes;
    const auto lineOf = [this](int piece, int line) { return m_laid[size_t(piece)].layout->lineAt(line); };
    const auto hasLetters = [](const QTextLine &line) { return line.naturalTextWidth() > 0; };
    if (labels) {
        QList<double> sizes, pitches;
        for (const Laid &l : m_laid) {
            sizes << l.size;
            pitches << l.pitch;
        }
        const QList<double> tops = labelBlockTops(sizes, kept, pitches, m_style.lineSpacing, m_box.top, m_box.height,
                                                  m_style.verticalOffsetPx);
        for (int i = 0; i < int(m_laid.size()); ++i) {
            const Laid &l = m_laid[size_t(i)];
            const double box = l.size * m_style.lineSpacing;
            for (int n = 0; n < kept.value(i) && n < l.layout->lineCount(); ++n) {
                const QTextLine line = lineOf(i, n);
                // The line box is `box` high; ascent and descent shrink (or
                // grow) in proportion, which puts the baseline at
                // ascent x box / (ascent + descent).
                const double full = line.ascent() + line.descent();
                const double baseline = tops[i] + n * l.pitch + (full > 0 ? line.ascent() * box / full : box);
                const double x = m_box.left + (m_box.width - line.naturalTextWidth()) / 2;
                Drawn d;
                d.piece = i;
                d.line = n;
                d.at = QPointF(x, baseline - line.ascent());
                d.ink = QRectF(x, baseline - l.inkAbove, line.naturalTextWidth(), l.inkAbove + l.inkBelow);
                d.visible = hasLetters(line);
                out.push_back(d);
            }
        }
        return out;
    }
    QList<double> sizes, heights;
    QList<int> pieces;
    for (int i = 0; i < int(m_laid.size()); ++i) {
        if (kept.value(i) <= 0)
            continue;
        double h = 0;
        for (int n = 0; n < kept[i] && n < m_laid[size_t(i)].layout->lineCount(); ++n)
            h += lineOf(i, n).height();
        sizes << m_laid[size_t(i)].size;
        heights << h;
        pieces << i;
    }
    const double estimate = std::max(m_style.estimateSize * m_scale, std::min(m_style.estimateSize, kMinTextPx));
    const QList<double> tops = declarationParagraphTops(sizes, heights, estimate, m_style.lineSpacing, m_box.top,
                                                        m_box.height, m_style.verticalOffsetPx);
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const int i = pieces[k];
        const Laid &l = m_laid[size_t(i)];
        for (int n = 0; n < kept[i] && n < l.layout->lineCount(); ++n) {
            const QTextLine line = lineOf(i, n);
            const double baseline = tops[k] + line.y() + line.ascent();
            const QRectF natural = line.naturalTextRect();
            Drawn d;
            d.piece = i;
            d.line = n;
            d.at = QPointF(m_box.left, tops[k]);
            d.ink = QRectF(m_box.left + natural.left(), baseline - l.inkAbove, natural.width(),
                           l.inkAbove + l.inkBelow);
            d.visible = hasLetters(line);
            out.push_back(d);
        }
    }
    return out;
}

std::optional<std::pair<double, double>> CellText::inkSpan(const std::vector<Drawn> &drawn)
{
    std::optional<std::pair<double, double>> span;
    for (const Drawn &d : drawn) {
        if (!d.visible)
            continue;
        span = span ? std::pair{std::min(span->first, d.ink.top()), std::max(span->second, d.ink.bottom())}
                    : std::pair{d.ink.top(), d.ink.bottom()};
    }
    return span;
}

bool CellText::fits(const std::vector<Drawn> &drawn, const QList<int> &kept) const
{
    for (int i = 0; i < int(m_laid.size()); ++i)
        if (m_laid[size_t(i)].tooWide && kept.value(i) > 0)
            return false;
    const auto span = inkSpan(drawn);
    return !span || span->second - span->first <= m_box.height - 2 * kClearancePx + 1e-9;
}

void CellText::settle(const QList<int> &kept)
{
    m_drawn = place(kept);
    m_ellipses.clear();
    // Moved as little as it takes to lie inside the cell; a text taller
    // than the cell starts at its top.
    const double roomTop = m_box.top + kClearancePx;
    const double roomBottom = m_box.top + m_box.height - kClearancePx;
    double shift = 0;
    if (const auto span = inkSpan(m_drawn)) {
        if (span->first < roomTop || span->second - span->first > roomBottom - roomTop)
            shift = roomTop - span->first;
        else if (span->second > roomBottom)
            shift = roomBottom - span->second;
    }
    for (Drawn &d : m_drawn) {
        d.at.ry() += shift;
        d.ink.translate(0, shift);
    }

    // The last line kept of a text that gave up lines ends in "…", as much
    // of the rest of the text before it as the width takes.
    const bool labels = m_style.stacking == CellTextStyle::Stacking::labelBoxes;
    m_cut = false;
    int lastOfBlock = -1;
    for (int k = 0; k < int(m_drawn.size()); ++k)
        lastOfBlock = k;
    for (int k = 0; k < int(m_drawn.size()); ++k) {
        Drawn &d = m_drawn[size_t(k)];
        const Laid &l = m_laid[size_t(d.piece)];
        bool lostAfter = false;
        if (m_style.order == CellTextStyle::Order::cutFirst) {
            lostAfter = d.line == kept.value(d.piece) - 1 && kept.value(d.piece) < l.lines;
        } else if (k == lastOfBlock) {
            lostAfter = kept.value(d.piece) < l.lines;
            for (int j = d.piece + 1; j < int(m_laid.size()); ++j)
                lostAfter = lostAfter || (kept.value(j) < m_laid[size_t(j)].lines && !m_pieces[j].text.trimmed().isEmpty());
        }
        if (!lostAfter)
            continue;
        m_cut = true;
        const QTextLine line = l.layout->lineAt(d.line);
        const QString rest = m_pieces[d.piece].text.mid(line.textStart()).simplified();
        const QString shown = QFontMetricsF(l.font, const_cast<QPaintDevice *>(m_device))
                                  .elidedText(rest + QChar(0x2026), Qt::ElideRight, m_box.width);
        auto one = std::make_unique<QTextLayout>(shown.endsWith(QChar(0x2026)) ? shown : shown + QChar(0x2026), l.font,
                                                 const_cast<QPaintDevice *>(m_device));
        QTextOption option(labels ? Qt::Alignment(Qt::AlignLeft) : m_pieces[d.piece].alignment);
        option.setWrapMode(QTextOption::NoWrap);
        one->setTextOption(option);
        one->beginLayout();
        QTextLine single = one->createLine();
        single.setLineWidth(m_box.width);
        single.setPosition(QPointF(0, labels ? 0.0 : line.y()));
        one->endLayout();
        if (labels) {
            d.at.rx() = m_box.left + (m_box.width - single.naturalTextWidth()) / 2;
            d.ink.setLeft(d.at.x());
            d.ink.setWidth(single.naturalTextWidth());
        } else {
            d.ink.setLeft(m_box.left + single.naturalTextRect().left());
            d.ink.setWidth(single.naturalTextWidth());
        }
        d.ellipsis = int(m_ellipses.size());
        m_ellipses.push_back(std::move(one));
    }
}

void CellText::draw(QPainter &canvas) const
{
    for (const Drawn &d : m_drawn) {
        if (d.ellipsis >= 0)
            m_ellipses[size_t(d.ellipsis)]->lineAt(0).draw(&canvas, d.at);
        else
            m_laid[size_t(d.piece)].layout->lineAt(d.line).draw(&canvas, d.at);
    }
}

QList<CellText::Line> CellText::lines() const
{
    QList<Line> out;
    for (const Drawn &d : m_drawn) {
        Line line;
        line.piece = d.piece;
        if (d.ellipsis >= 0) {
            line.text = m_ellipses[size_t(d.ellipsis)]->text();
        } else {
            const QTextLine l = m_laid[size_t(d.piece)].layout->lineAt(d.line);
            line.text = m_pieces[d.piece].text.mid(l.textStart(), l.textLength()).trimmed();
        }
        line.ink = d.ink;
        out << line;
    }
    return out;
}

} // namespace naljepnice

/*
 * Measures and paints the building blocks of a document page: text, rows, columns, flows, boxes,
 * images, barcodes and tables. A parent asks its children for naturalWidth where it needs one,
 * gives each a width through layout, and stores the heights and offsets that come back. The paint
 * methods only read what layout stored, so layout has to run first and with the same device
 * metrics. For content cut across pages, breaks lists the heights where a node may be cut, and
 * paintBand draws the part between two of them. Text is the leaf where lines are wrapped and emoji
 * are replaced by pictures.
 */
#include "core/pdf/pdf_layout.h"

#include <QCache>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

// Pictographs (U+1F000 and up: 💡, 🔌, flags, faces) are found on this system
// only in the colour emoji font, whose glyphs are bitmaps that the PDF writer
// leaves out: the page would show a blank gap where the user typed one. Such
// a character is drawn as a picture of its glyph instead, in the place and
// width the text's own measurement gave it. Symbols of the basic plane (⚡,
// ✓) have outlines in the ordinary fonts and stay text.
constexpr char32_t kFirstPictograph = 0x1F000;
constexpr char32_t kLastPictograph = 0x1FAFF;
const QString kEmojiFamily = QStringLiteral("Noto Color Emoji");

// Both ends of the range count as pictographs.
bool isPictograph(char32_t c) { return c >= kFirstPictograph && c <= kLastPictograph; }

// A quick test that lets drawLine draw ordinary text in one call. Characters from U+1F000 up take
// two UTF-16 units, so only surrogate pairs are looked at.
bool hasPictograph(QStringView text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isHighSurrogate() && isPictograph(QChar::surrogateToUcs4(text[i], text[i + 1])))
            return true;
    return false;
}

// One code point in the range is enough for the whole cluster: a heart joined to a flame (U+2764,
// U+200D, U+1F525) counts because of its last character.
bool clusterIsPictograph(QStringView cluster)
{
    for (const char32_t c : cluster.toUcs4())
        if (isPictograph(c))
            return true;
    return false;
}

// The glyph of `cluster` from the emoji font, `side` pixels square; a null
// image when the font is not installed.
QImage pictographImage(const QString &cluster, int side)
{
    // The cache is shared by all threads, so the lock is held from the lookup through the drawing
    // to the insert.
    static QMutex mutex;
    static QCache<QString, QImage> cache(256);
    const QString key = cluster + QLatin1Char('/') + QString::number(side);
    QMutexLocker lock(&mutex);
    // The cache owns the image and may drop it at a later insert, so a copy is returned while the
    // lock is held.
    if (const QImage *hit = cache.object(key))
        return *hit;
    // The font list is searched once per process; a font installed later is noticed only after a
    // restart.
    static const bool installed = QFontDatabase::families().contains(kEmojiFamily);
    if (!installed)
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QFont font(kEmojiFamily);
        // The glyph is set smaller than the picture to leave a margin around it: a side of 100
        // gives a font of 82 pixels. The lower limit of 1 keeps the pixel size valid.
        font.setPixelSize(std::max(1, int(side * 0.82)));
        painter.setFont(font);
        painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, cluster);
    }
    // The cache gets its own copy and may delete it at once or later, so the local image is what
    // is returned.
    cache.insert(key, new QImage(image));
    return image;
}

// drawText for a document's line: pictographs as pictures of their glyphs,
// or, without the emoji font, a visible box in their place.
void drawLine(QPainter &p, QPointF baseline, const QString &line, const QFont &font)
{
    if (!hasPictograph(line)) {
        p.drawText(baseline, line);
        return;
    }
    // Measured for the painter's device, so that the advances agree with those layout got from its
    // metrics.
    const QFontMetricsF fm(font, p.device());
    double x = baseline.x();
    QString plain;
    // Draws the ordinary text gathered so far and moves x past it. It has to run before each
    // picture, whose place depends on x, and once more after the loop for the text at the end.
    auto flush = [&] {
        if (plain.isEmpty())
            return;
        p.drawText(QPointF(x, baseline.y()), plain);
        x += fm.horizontalAdvance(plain);
        plain.clear();
    };
    // Going by grapheme keeps a flag or a joined emoji, which is several code points, together as
    // one picture.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    while (clusters.toNextBoundary() >= 0) {
        const qsizetype end = clusters.position();
        const QString cluster = line.mid(start, end - start);
        start = end;
        if (!clusterIsPictograph(cluster)) {
            plain += cluster;
            continue;
        }
        flush();
        const double advance = fm.horizontalAdvance(cluster);
        // The side is the advance kept between 0.8 and 1 times the line height. With a height of
        // 10, an advance of 12 gives 10 and an advance of 6 gives 8.
        const double side = std::min(std::max(advance, fm.height() * 0.8), fm.height());
        // Centred on the advance and on the line height; a picture wider than its advance sticks
        // out equally on both sides.
        const QRectF box(x + (advance - side) / 2, baseline.y() - fm.ascent() + (fm.height() - side) / 2, side, side);
        // Eight times the box's size in points (about 580 dpi), for a sharp print.
        const QImage picture = pictographImage(cluster, std::max(32, int(std::ceil(side * 8))));
        if (!picture.isNull()) {
            p.drawImage(box, picture);
        } else {
            p.save();
            QPen pen = p.pen();
            pen.setWidthF(std::max(0.5, side / 14));
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The box is drawn at 70% of the picture's side, so it stays clear of the characters
            // beside it.
            p.drawRect(box.adjusted(side * 0.15, side * 0.15, -side * 0.15, -side * 0.15));
            p.restore();
        }
        // Moves by the measured advance, not the picture's side, so the line ends where layout
        // expects it to.
        x += advance;
    }
    flush();
}

} // namespace

// Returns a copy of the cached style for the same family, size, weight and colour, or builds it.
// The underline flag is not part of the key, so a caller sets it on its own copy.
TextStyle TextStyle::of(const QString &family, double points, bool bold, QColor color)
{
    // Documents ask for the same few styles thousands of times; a QFont built
    // from a family name costs a lookup, a copied one nothing.
    struct Key
    {
        QString family;
        double points;
        bool bold;
        QRgb color;
        bool operator==(const Key &) const = default;
    };
    // One cache per thread, so no lock is needed. It is searched from the front, which is cheap
    // for a list of at most 64 entries.
    static thread_local std::vector<std::pair<Key, TextStyle>> cache;
    const Key key{family, points, bold, color.rgba()};
    for (const auto &[k, style] : cache)
        if (k == key)
            return style;
    TextStyle s;
    s.font = QFont(family);
    s.font.setPointSizeF(points);
    s.font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Hinting would fit the glyphs to the coarse grid of the layout device; without it the widths
    // stay true to the outlines at any zoom.
    s.font.setHintingPreference(QFont::PreferNoHinting);
    s.font.setKerning(true);
    s.color = color;
    // Once 64 styles are kept, further ones are built anew at each call, so the list stays short.
    if (cache.size() < 64)
        cache.emplace_back(key, s);
    return s;
}

// Gives the metrics of a font on this device, made at the first request and then reused. The map
// holds them through pointers, so a returned reference stays valid when later fonts make the map
// grow.
const QFontMetricsF &Metrics::of(const QFont &font) const
{
    if (!m_cache)
        m_cache = std::make_shared<QHash<QString, std::shared_ptr<QFontMetricsF>>>();
    const QString key = font.key();
    auto it = m_cache->find(key);
    if (it == m_cache->end())
        it = m_cache->insert(key, std::make_shared<QFontMetricsF>(font, device));
    return **it;
}

NodePtr text(QString t, TextStyle s, HAlign a, PdfText::Fit fit, int maxLines)
{
    return std::make_shared<PdfText>(std::move(t), std::move(s), a, fit, maxLines);
}
NodePtr vspace(double h) { return std::make_shared<PdfSpace>(0, h); }
NodePtr hspace(double w) { return std::make_shared<PdfSpace>(w, 0); }

// The general way to paint a band: the whole node is painted, clipped to the band. `at` is where
// the node's own top would be, so for a later piece it lies above the visible part.
void Node::paintBand(QPainter &p, QPointF at, double from, double to) const
{
    p.save();
    // One unit wider on each side, so that strokes on the node's left and right edges are not cut.
    p.setClipRect(QRectF(at.x() - 1, at.y() + from, m_width + 2, to - from), Qt::IntersectClip);
    paint(p, at);
    p.restore();
}

// ---------------------------------------------------------------------------
// Text

PdfText::PdfText(QString text, TextStyle style, HAlign align, Fit fit, int maxLines)
    : m_text(std::move(text)), m_style(std::move(style)), m_align(align), m_fit(fit), m_maxLines(maxLines)
{
    // The flag is moved into the font here, so measuring and drawing both use the same underlined
    // font.
    m_style.font.setUnderline(m_style.underline);
}

// The width at which no line needs wrapping: the widest paragraph, or for Shrink the whole text as
// a single line, the same way layout builds it.
double PdfText::naturalWidth(const Metrics &m)
{
    const QFontMetricsF &fm = m.of(m_style.font);
    double w = 0;
    const QStringList paragraphs = m_fit == Fit::Shrink ? QStringList{QString(m_text).replace(u'\n', u' ')}
                                                        : m_text.split(u'\n');
    for (const QString &p : paragraphs)
        w = std::max(w, fm.horizontalAdvance(p));
    // Rounded up to a hundredth, 57.123 to 57.13, so that laying the text out at its own natural
    // width does not wrap the last word over a rounding error.
    return std::ceil(w * 100) / 100;
}

// Splits the text into lines for the given width and returns their total height. Shrink keeps one
// line and stores a scale, Clip keeps the paragraphs unwrapped, and the remaining mode wraps
// between words. Every stored result is reset first, so a node can be laid out again at another
// width.
double PdfText::layout(const Metrics &m, double width)
{
    const QFontMetricsF &fm = m.of(m_style.font);
    m_width = width;
    m_lineHeight = fm.height();
    m_ascent = fm.ascent();
    m_lines.clear();
    m_advances.clear();
    m_lastOfParagraph.clear();
    m_scale = 1;
    // Keeps the three lists in step, since painting reads them by the same index. A negative
    // advance means that the line still has to be measured.
    auto push = [&](const QString &l, bool last, double advance = -1) {
        m_lines << l;
        m_advances.push_back(advance >= 0 ? advance : fm.horizontalAdvance(l));
        m_lastOfParagraph.push_back(last);
    };
    if (m_fit == Fit::Shrink) {
        const QString line = QString(m_text).replace(u'\n', u' ');
        push(line, true);
        const double natural = m_advances.back();
        // A line of 100 in a width of 80 gets the scale 0.8; one that fits keeps 1. The height
        // stays that of an unscaled line, so a shrunk text does not move its neighbours.
        if (natural > width && natural > 0)
            m_scale = std::max(0.0, width / natural);
    } else if (m_fit == Fit::Clip) {
        // Lines may be longer than the width here; paintLines cuts them at the edge.
        for (const QString &p : m_text.split(u'\n'))
            push(p, true);
    } else {
        // Greedy: words are added while the line still fits; a line is
        // measured whole only when it is about to overflow, so long texts
        // cost one measurement per word.
        const double space = fm.horizontalAdvance(QStringLiteral(" "));
        // Paragraphs are wrapped one by one, so a line break in the text is always kept.
        for (const QString &paragraph : m_text.split(u'\n')) {
            QString line;
            double lineWidth = 0;
            for (const QString &word : paragraph.split(u' ')) {
                const double w = fm.horizontalAdvance(word);
                if (line.isEmpty() && w <= width) {
                    line = word;
                    lineWidth = w;
                    continue;
                }
                // The sum of the parts is a cheap first test. A candidate that passes is measured
                // whole, because kerning can make it differ from the sum, and only that width
                // decides.
                if (!line.isEmpty() && lineWidth + space + w <= width) {
                    const QString candidate = line + u' ' + word;
                    const double exact = fm.horizontalAdvance(candidate);
                    if (exact <= width) {
                        line = candidate;
                        lineWidth = exact;
                        continue;
                    }
                }
                // With a width of 100, a line of 70, a space of 3 and a word of 40, the sum is
                // 113: the line is closed here and the word starts the next one.
                if (!line.isEmpty())
                    push(line, false, lineWidth);
                line = word;
                // A word wider than the line is broken between characters.
                while (line.size() > 1 && fm.horizontalAdvance(line) > width) {
                    // Drops characters from the end until the piece fits. At least one is taken
                    // even when it is wider than the line, so the loop gets shorter each time and
                    // ends. If four characters fit, "abcdef" becomes "abcd" and "ef".
                    qsizetype n = line.size() - 1;
                    while (n > 1 && fm.horizontalAdvance(line.left(n)) > width)
                        --n;
                    push(line.left(n), false);
                    line = line.mid(n);
                }
                // A word that was not broken keeps the width already measured; the remainder of a
                // broken one is measured again.
                lineWidth = line == word ? w : fm.horizontalAdvance(line);
            }
            // Runs for an empty paragraph too, so a blank line in the text keeps its height.
            push(line, true, line.isEmpty() ? 0.0 : lineWidth);
        }
    }
    // A limit of 0 or less means no limit. The three lists are cut together, and the lines beyond
    // the limit are dropped without any mark in the text.
    if (m_maxLines > 0 && m_lines.size() > m_maxLines) {
        m_lines = m_lines.mid(0, m_maxLines);
        m_advances.resize(size_t(m_maxLines));
        m_lastOfParagraph.resize(size_t(m_maxLines));
    }
    m_height = m_lineHeight * double(m_lines.size());
    return m_height;
}

void PdfText::paint(QPainter &p, QPointF at) const { paintLines(p, at, 0, m_lines.size()); }

// A text may be cut between its lines: three lines of height 12 give 12 and 24. A shrunk text is
// one line and has no cut.
std::vector<double> PdfText::breaks() const
{
    std::vector<double> out;
    if (m_fit == Fit::Shrink)
        return out;
    for (qsizetype i = 1; i < m_lines.size(); ++i)
        out.push_back(m_lineHeight * double(i));
    return out;
}

void PdfText::paintBand(QPainter &p, QPointF at, double from, double to) const
{
    if (m_fit == Fit::Shrink || m_lineHeight <= 0) {
        Node::paintBand(p, at, from, to);
        return;
    }
    // Whole lines only: a line belongs to the band its top lies in, so the
    // text of a cut block is painted once, never half on each page.
    const double slack = m_lineHeight / 2;
    const auto first = qsizetype(std::max(0.0, std::ceil((from - slack) / m_lineHeight)));
    const auto last = qsizetype(std::max(0.0, std::ceil((to - slack) / m_lineHeight)));
    paintLines(p, at, first, std::min(last, m_lines.size()));
}

void PdfText::paintLines(QPainter &p, QPointF at, qsizetype first, qsizetype last) const
{
    p.save();
    p.setFont(m_style.font);
    p.setPen(m_style.color);
    if (m_fit == Fit::Clip)
        p.setClipRect(QRectF(at, QSizeF(m_width, m_height)), Qt::IntersectClip);
    for (qsizetype i = first; i < last; ++i) {
        const QString &line = m_lines[i];
        // The scaled advance is what the line takes up on the page, so a shrunk line is aligned by
        // its real width.
        const double advance = m_advances[size_t(i)] * m_scale;
        double x = at.x();
        if (m_align == HAlign::Right)
            x += m_width - advance;
        else if (m_align == HAlign::Center)
            x += (m_width - advance) / 2;
        const double top = at.y() + double(i) * m_lineHeight;
        if (m_scale != 1) {
            // Scaled about the line's left edge, centred in the line's height.
            p.save();
            // At a scale of 0.8 a line of height 12 moves down by 1.2, half of the 2.4 it lost.
            // The move comes before the scaling, so it is in page units.
            p.translate(x, top + m_lineHeight * (1 - m_scale) / 2);
            p.scale(m_scale, m_scale);
            drawLine(p, QPointF(0, m_ascent), line, m_style.font);
            p.restore();
            continue;
        }
        const QStringList words = m_align == HAlign::Justify ? line.split(u' ') : QStringList();
        // The last line of a paragraph and a line of one word stay at the left with normal spaces;
        // stretching them would leave wide holes or divide by zero.
        if (m_align == HAlign::Justify && !m_lastOfParagraph[size_t(i)] && words.size() > 1) {
            const QFontMetricsF fm(m_style.font, p.device());
            double wordsWidth = 0;
            for (const QString &w : words)
                wordsWidth += fm.horizontalAdvance(w);
            // Replaces the spaces of the line: four words of 170 together in a width of 200 get
            // three gaps of 10, and the last word ends at the right edge.
            const double gap = (m_width - wordsWidth) / double(words.size() - 1);
            double wx = at.x();
            for (const QString &w : words) {
                drawLine(p, QPointF(wx, top + m_ascent), w, m_style.font);
                wx += fm.horizontalAdvance(w) + gap;
            }
            continue;
        }
        drawLine(p, QPointF(x, top + m_ascent), line, m_style.font);
    }
    p.restore();
}

// ---------------------------------------------------------------------------
// Row

PdfRow &PdfRow::add(NodePtr child, Sizing sizing)
{
    // The offset stays empty until layout fills it.
    m_items.push_back({std::move(child), sizing, {}});
    return *this;
}

// Flexible children count with their natural width here, although layout gives them a share of
// what is left.
double PdfRow::naturalWidth(const Metrics &m)
{
    double w = 0;
    for (auto &it : m_items)
        w += it.sizing.kind == Sizing::Fixed ? it.sizing.value : it.node->naturalWidth(m);
    // The count is raised to 1 before the subtraction, because it is unsigned and an empty row
    // would wrap round to a huge number of gaps.
    return w + m_gap * double(std::max<size_t>(m_items.size(), 1) - 1);
}

// Hands out the width in the order fixed, natural, flexible, then lays the children out and places
// them. With a width of 300, two gaps of 10, a fixed 50 and a natural 80, a flexible child gets
// 150.
double PdfRow::layout(const Metrics &m, double width)
{
    m_width = width;
    std::vector<double> widths(m_items.size(), 0);
    double used = m_gap * double(std::max<size_t>(m_items.size(), 1) - 1);
    double flexTotal = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Sizing &s = m_items[i].sizing;
        if (s.kind == Sizing::Fixed)
            used += widths[i] = s.value;
        else if (s.kind == Sizing::Flex)
            flexTotal += s.value;
    }
    // Natural children are served from left to right, each limited to what is left, so a later one
    // may get less than it asks for, down to 0.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].sizing.kind == Sizing::Natural)
            used += widths[i] = std::min(m_items[i].node->naturalWidth(m), std::max(0.0, width - used));
    // The rest is shared by weight: 150 with the weights 1 and 2 gives 50 and 100. Nothing is left
    // when the others fill the row.
    const double rest = std::max(0.0, width - used);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].sizing.kind == Sizing::Flex && flexTotal > 0)
            widths[i] = rest * m_items[i].sizing.value / flexTotal;
    // Heights are known only now, because a text's height depends on its final width. The tallest
    // child sets the row's height.
    m_height = 0;
    for (size_t i = 0; i < m_items.size(); ++i)
        m_height = std::max(m_height, m_items[i].node->layout(m, widths[i]));
    double gap = m_gap;
    // The free width is spread evenly between the children: 300 less 240 over three children makes
    // two gaps of 30. Where a flexible child has taken the rest, this comes out as the ordinary
    // gap.
    if (m_spread == Spread::SpaceBetween && m_items.size() > 1) {
        double sum = 0;
        for (double w : widths)
            sum += w;
        gap = std::max(0.0, (width - sum) / double(m_items.size() - 1));
    }
    double x = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const double h = m_items[i].node->height();
        // Each child is aligned by its own height within the row: 10 in a row of 30 starts at 0,
        // 10 or 20.
        const double y = m_valign == VAlign::Top ? 0 : m_valign == VAlign::Center ? (m_height - h) / 2 : m_height - h;
        m_items[i].offset = QPointF(x, y);
        x += widths[i] + gap;
    }
    return m_height;
}

void PdfRow::paint(QPainter &p, QPointF at) const
{
    for (const auto &it : m_items)
        it.node->paint(p, at + it.offset);
}

// The pointers are borrowed and live as long as this row holds its children; the offsets are those
// of the last layout.
std::vector<Node::Child> PdfRow::children() const
{
    std::vector<Child> out;
    for (const auto &it : m_items)
        out.push_back({it.node.get(), it.offset});
    return out;
}

// ---------------------------------------------------------------------------
// Column

PdfColumn &PdfColumn::add(NodePtr child)
{
    m_items.push_back({std::move(child), {}});
    return *this;
}

PdfColumn &PdfColumn::space(double pt) { return add(vspace(pt)); }

double PdfColumn::naturalWidth(const Metrics &m)
{
    double w = 0;
    for (auto &it : m_items)
        w = std::max(w, it.node->naturalWidth(m));
    return w;
}

// Stacks the children from top to bottom. Only Stretch gives them the full width; otherwise a
// child gets its natural width, limited to the column's.
double PdfColumn::layout(const Metrics &m, double width)
{
    m_width = width;
    double y = 0;
    for (auto &it : m_items) {
        double w = width;
        if (m_cross != Cross::Stretch)
            w = std::min(width, it.node->naturalWidth(m));
        const double h = it.node->layout(m, w);
        // At the End side a child of 120 in a column of 200 starts at 80; in the other modes it
        // starts at the left.
        it.offset = QPointF(m_cross == Cross::End ? width - w : 0, y);
        y += h;
    }
    m_height = y;
    return m_height;
}

void PdfColumn::paint(QPainter &p, QPointF at) const
{
    for (const auto &it : m_items)
        it.node->paint(p, at + it.offset);
}

std::vector<Node::Child> PdfColumn::children() const
{
    std::vector<Child> out;
    for (const auto &it : m_items)
        out.push_back({it.node.get(), it.offset});
    return out;
}

// Cuts may fall between children and wherever a child can be cut itself. A child of height 20
// above a text of three lines of 12 gives 20, 32 and 44.
std::vector<double> PdfColumn::breaks() const
{
    std::vector<double> out;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const double top = m_items[i].offset.y();
        // Only rising positions above 0 are kept. PdfDocument takes the last cut that fits as the
        // furthest, which needs this order, and a repeated cut, as after a child without height,
        // adds nothing.
        if (i > 0 && top > 0 && (out.empty() || top > out.back()))
            out.push_back(top);
        for (double b : m_items[i].node->breaks())
            if (top + b > 0 && (out.empty() || top + b > out.back()))
                out.push_back(top + b);
    }
    return out;
}

void PdfColumn::paintBand(QPainter &p, QPointF at, double from, double to) const
{
    // Pages end only at the breaks above, so a child is either whole in the
    // band or cut where it breaks itself.
    for (const auto &it : m_items) {
        const double top = it.offset.y(), bottom = top + it.node->height();
        // A child that only touches the band's edge lies on the other page and is skipped.
        if (bottom <= from || top >= to)
            continue;
        // The band is passed on in the child's own coordinates: for a child starting at 20 the
        // band 32 to 56 becomes 12 to 36.
        it.node->paintBand(p, at + it.offset, from - top, to - top);
    }
}

// ---------------------------------------------------------------------------
// Flow

PdfFlow &PdfFlow::add(NodePtr child)
{
    m_items.push_back({std::move(child), {}});
    return *this;
}

// The width of all children on a single line, with the spacing between them.
double PdfFlow::naturalWidth(const Metrics &m)
{
    double w = 0;
    for (auto &it : m_items)
        w += it.node->naturalWidth(m);
    return w + m_spacing * double(std::max<size_t>(m_items.size(), 1) - 1);
}

// Places children side by side and starts a new line when the next one does not fit. With a width
// of 100 and a spacing of 5, children of 40, 40 and 30 start at 0, 45 and, since 90 + 30 is too
// much, at 0 of the next line.
double PdfFlow::layout(const Metrics &m, double width)
{
    m_width = width;
    double x = 0, y = 0, lineHeight = 0;
    for (auto &it : m_items) {
        // Limited to the full width, so a child that starts a line fits on it.
        const double w = std::min(width, it.node->naturalWidth(m));
        const double h = it.node->layout(m, w);
        // The first test keeps a child at the start of a line from opening another, empty one.
        if (x > 0 && x + w > width) {
            x = 0;
            y += lineHeight + m_runSpacing;
            lineHeight = 0;
        }
        it.offset = QPointF(x, y);
        x += w + m_spacing;
        lineHeight = std::max(lineHeight, h);
    }
    m_height = m_items.empty() ? 0 : y + lineHeight;
    return m_height;
}

void PdfFlow::paint(QPainter &p, QPointF at) const
{
    for (const auto &it : m_items)
        it.node->paint(p, at + it.offset);
}

std::vector<Node::Child> PdfFlow::children() const
{
    std::vector<Child> out;
    for (const auto &it : m_items)
        out.push_back({it.node.get(), it.offset});
    return out;
}

// ---------------------------------------------------------------------------
// Box

double PdfBox::naturalWidth(const Metrics &m)
{
    // A fixed width is the outer width, with the padding already in it.
    if (m_fixedWidth >= 0)
        return m_fixedWidth;
    return (m_child ? m_child->naturalWidth(m) : 0) + m_padding.left() + m_padding.right();
}

// A fixed width wins over the one offered, and a fixed height over both the content and the
// minimum height. The child gets the width inside the padding, never less than 0.
double PdfBox::layout(const Metrics &m, double width)
{
    m_width = m_fixedWidth >= 0 ? m_fixedWidth : width;
    const double inner = std::max(0.0, m_width - m_padding.left() - m_padding.right());
    const double childH = m_child ? m_child->layout(m, inner) : 0;
    const double natural = childH + m_padding.top() + m_padding.bottom();
    m_height = m_fixedHeight >= 0 ? m_fixedHeight : std::max(natural, m_minHeight);
    double y = m_padding.top();
    // Padding is part of the natural height, so only the spare height is split: a height of 50
    // with a natural 30 and a top padding of 5 puts the child at 15. Content taller than a fixed
    // height gives a negative shift, and paint cuts it at the frame.
    if (m_valign == VAlign::Center)
        y += (m_height - natural) / 2;
    else if (m_valign == VAlign::Bottom)
        y += m_height - natural;
    m_childOffset = QPointF(m_padding.left(), y);
    return m_height;
}

// The frame goes first, so the background lies under the child.
void PdfBox::paint(QPainter &p, QPointF at) const
{
    const QRectF r(at, QSizeF(m_width, m_height));
    paintFrame(p, r);
    if (m_child) {
        // What does not fit a fixed size is cut at its edge.
        p.save();
        if (m_fixedHeight >= 0 || m_fixedWidth >= 0)
            p.setClipRect(r, Qt::IntersectClip);
        m_child->paint(p, at + m_childOffset);
        p.restore();
    }
}

// Other blocks may cut this box only when it is set to flow; a table asks contentBreaks instead,
// which does not look at that setting.
std::vector<double> PdfBox::breaks() const
{
    if (!m_flows)
        return {};
    return contentBreaks();
}

// The child's cuts, moved down by its offset into the box's coordinates. A box of fixed height has
// none, as its content is clipped and not continued.
std::vector<double> PdfBox::contentBreaks() const
{
    std::vector<double> out;
    if (!m_child || m_fixedHeight >= 0)
        return out;
    for (double b : m_child->breaks())
        out.push_back(m_childOffset.y() + b);
    return out;
}

void PdfBox::paintBand(QPainter &p, QPointF at, double from, double to) const
{
    // The frame is cut with the band (a piece's open edge says the box goes
    // on); the child paints only the lines whose tops fall inside it.
    p.save();
    p.setClipRect(QRectF(at.x() - 1, at.y() + from, m_width + 2, to - from), Qt::IntersectClip);
    paintFrame(p, QRectF(at, QSizeF(m_width, m_height)));
    // The clip ends before the child is painted: a text chooses whole lines for the band itself,
    // and the clip could shave off parts of letters that reach over its edge.
    p.restore();
    if (m_child)
        m_child->paintBand(p, at + m_childOffset, from - m_childOffset.y(), to - m_childOffset.y());
}

// Draws nothing when there is neither a background nor a border, so a plain box only adds spacing.
void PdfBox::paintFrame(QPainter &p, const QRectF &r) const
{
    if (m_background.isValid() || m_borderWidth > 0) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(m_background.isValid() ? QBrush(m_background) : QBrush(Qt::NoBrush));
        p.setPen(m_borderWidth > 0 ? QPen(m_borderColor, m_borderWidth) : QPen(Qt::NoPen));
        // A stroke is centred on its path, so moving the path in by half the border width keeps
        // the whole border inside the box.
        const double inset = m_borderWidth / 2;
        const QRectF box = r.adjusted(inset, inset, -inset, -inset);
        if (m_radius > 0)
            p.drawRoundedRect(box, m_radius, m_radius);
        else
            p.drawRect(box);
        p.restore();
    }
}

std::vector<Node::Child> PdfBox::children() const
{
    if (!m_child)
        return {};
    return {{m_child.get(), m_childOffset}};
}

// ---------------------------------------------------------------------------
// Leaves

double PdfSpace::layout(const Metrics &, double width)
{
    m_width = width;
    m_height = m_h;
    return m_height;
}

// The rule is as long as the width it is given and as high as its thickness.
double PdfRule::layout(const Metrics &, double width)
{
    m_width = width;
    m_height = m_thickness;
    return m_height;
}

void PdfRule::paint(QPainter &p, QPointF at) const
{
    p.fillRect(QRectF(at, QSizeF(m_width, m_thickness)), m_color);
}

// The size is fixed when the image node is made; the width offered by the parent is ignored.
double PdfImage::layout(const Metrics &, double)
{
    m_width = m_w;
    m_height = m_h;
    return m_height;
}

// The size of the picture scaled with its proportions kept. A 200 × 100 picture in a 50 × 50 frame
// has the factors 0.25 and 0.5: Contain takes the smaller and gives 50 × 25, the other mode takes
// the larger and gives 100 × 50.
QRectF PdfImage::imageRect() const
{
    if (m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0)
        return {};
    const double sx = m_w / m_image.width(), sy = m_h / m_image.height();
    const double s = m_mode == Mode::Contain ? std::min(sx, sy) : std::max(sx, sy);
    return QRectF(0, 0, m_image.width() * s, m_image.height() * s);
}

void PdfImage::paint(QPainter &p, QPointF at) const
{
    const QRectF r = imageRect();
    if (r.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A picture scaled to cover the frame is larger than it on one side; the clip cuts what sticks
    // out at the right or the bottom, since it is drawn from the top left corner.
    p.setClipRect(QRectF(at, QSizeF(m_w, m_h)), Qt::IntersectClip);
    p.drawImage(r.translated(at), m_image);
    p.restore();
}

double PdfRects::layout(const Metrics &, double)
{
    m_width = m_w;
    m_height = m_h;
    return m_height;
}

// Stretches the symbol to the node's size with separate factors for width and height, so its
// proportions may change. An empty symbol paints nothing and would otherwise divide by zero.
void PdfRects::paint(QPainter &p, QPointF at) const
{
    if (m_symbol.width() <= 0 || m_symbol.height() <= 0)
        return;
    const double sx = m_w / m_symbol.width(), sy = m_h / m_symbol.height();
    QPainterPath path;
    for (const QRectF &r : m_rects)
        path.addRect(QRectF(at.x() + r.x() * sx, at.y() + r.y() * sy, r.width() * sx, r.height() * sy));
    p.save();
    // Without smoothing the bars keep hard black edges where the output is drawn as pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(path, Qt::black);
    p.restore();
}

// ---------------------------------------------------------------------------
// Table

PdfTable &PdfTable::addRow(Row row)
{
    m_rows.push_back(std::move(row));
    return *this;
}

// Fixed columns count with their set width and all others with their widest cell. A row may have
// fewer cells than there are columns, and a cell may be null.
double PdfTable::naturalWidth(const Metrics &m)
{
    double w = 0;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].kind == Sizing::Fixed) {
            w += m_columns[c].value;
            continue;
        }
        double col = 0;
        for (auto &r : m_rows)
            if (c < r.cells.size() && r.cells[c])
                col = std::max(col, r.cells[c]->naturalWidth(m));
        w += col;
    }
    return w;
}

// Settles the column widths over all rows first, so that the columns line up, and then measures
// each row at those widths. With a width of 510, a fixed 60 and a natural 90, the weights 1 and 2
// share 360 as 120 and 240.
double PdfTable::layout(const Metrics &m, double width)
{
    m_width = width;
    const size_t n = m_columns.size();
    m_colWidths.assign(n, 0);
    double used = 0, flexTotal = 0;
    for (size_t c = 0; c < n; ++c) {
        if (m_columns[c].kind == Sizing::Fixed) {
            used += m_colWidths[c] = m_columns[c].value;
        } else if (m_columns[c].kind == Sizing::Natural) {
            double col = 0;
            for (auto &r : m_rows)
                if (c < r.cells.size() && r.cells[c])
                    col = std::max(col, r.cells[c]->naturalWidth(m));
            used += m_colWidths[c] = col;
        } else {
            flexTotal += m_columns[c].value;
        }
    }
    const double rest = std::max(0.0, width - used);
    for (size_t c = 0; c < n; ++c)
        if (m_columns[c].kind == Sizing::Flex && flexTotal > 0)
            m_colWidths[c] = rest * m_columns[c].value / flexTotal;
    // Each row's height is kept, so that painting can start at any row after the table is split
    // over pages.
    m_rowHeights.clear();
    m_height = 0;
    for (auto &r : m_rows) {
        // A row is as high as its tallest cell but not lower than its minimum, which also gives an
        // empty row its height.
        double h = r.minHeight;
        for (size_t c = 0; c < n && c < r.cells.size(); ++c)
            if (r.cells[c])
                h = std::max(h, r.cells[c]->layout(m, m_colWidths[c]));
        m_rowHeights.push_back(h);
        m_height += h;
    }
    return m_height;
}

// Paints the rows [first, last) directly under each other from `at`, with the header rows above
// them when asked, and returns the height painted. An empty range with the header paints the
// header alone, as paintRowPiece does.
double PdfTable::paintRows(QPainter &p, QPointF at, int first, int last, bool withHeader) const
{
    std::vector<int> rows;
    if (withHeader)
        for (int i = 0; i < m_headerRows && i < rowCount(); ++i)
            rows.push_back(i);
    for (int i = first; i < last; ++i)
        rows.push_back(i);
    double y = at.y();
    // Collects the top of the first row and the bottom of each, one more than there are rows, for
    // the horizontal lines.
    std::vector<double> edges{y};
    for (int i : rows) {
        const Row &r = m_rows[size_t(i)];
        const double h = m_rowHeights[size_t(i)];
        if (r.background.isValid())
            p.fillRect(QRectF(at.x(), y, m_width, h), r.background);
        double x = at.x();
        for (size_t c = 0; c < m_colWidths.size(); ++c) {
            if (c < r.cells.size() && r.cells[c])
                r.cells[c]->paint(p, QPointF(x, y));
            // Moves on for a missing cell too, so the cells after it stay in their columns.
            x += m_colWidths[c];
        }
        y += h;
        edges.push_back(y);
    }
    // The grid comes after all rows, because a row's background would otherwise cover half of the
    // line above it.
    if (m_lineWidth > 0 && !rows.empty()) {
        p.save();
        p.setPen(QPen(m_lineColor, m_lineWidth));
        for (double e : edges)
            p.drawLine(QLineF(at.x(), e, at.x() + m_width, e));
        double x = at.x();
        p.drawLine(QLineF(x, edges.front(), x, edges.back()));
        for (double w : m_colWidths) {
            x += w;
            p.drawLine(QLineF(x, edges.front(), x, edges.back()));
        }
        p.restore();
    }
    return y - at.y();
}

// The whole table: the body starts after the header rows, which withHeader adds, so they are not
// painted twice.
void PdfTable::paint(QPainter &p, QPointF at) const { paintRows(p, at, m_headerRows, rowCount(), true); }

// Where a cell of a row too tall for a page may be cut. For a box its content decides, even if the
// box itself is not set to flow; a missing cell has no cuts.
std::vector<double> PdfTable::cellBreaks(int row, int column) const
{
    const Row &r = m_rows[size_t(row)];
    if (size_t(column) >= r.cells.size() || !r.cells[size_t(column)])
        return {};
    const Node &cell = *r.cells[size_t(column)];
    if (const auto *box = dynamic_cast<const PdfBox *>(&cell))
        return box->contentBreaks();
    return cell.breaks();
}

// The height from the last layout, not the row's. A missing cell gives 0, so it counts as finished
// in the row's first piece.
double PdfTable::cellHeight(int row, int column) const
{
    const Row &r = m_rows[size_t(row)];
    if (size_t(column) >= r.cells.size() || !r.cells[size_t(column)])
        return 0;
    return r.cells[size_t(column)]->height();
}

// Paints one piece of a row cut across pages: cell c shows its band from[c] to to[c], and the
// cells may be cut at different heights. Returns the height used, with the header.
double PdfTable::paintRowPiece(QPainter &p, QPointF at, int row, const std::vector<double> &from,
                               const std::vector<double> &to, bool withHeader) const
{
    const double top = at.y() + (withHeader ? paintRows(p, at, 0, 0, true) : 0);
    double h = 0;
    // The tallest band sets the piece's height, the same measure placeRowInPieces uses to move on
    // down the page.
    for (size_t c = 0; c < from.size() && c < to.size(); ++c)
        h = std::max(h, to[c] - from[c]);
    const Row &r = m_rows[size_t(row)];
    if (r.background.isValid())
        p.fillRect(QRectF(at.x(), top, m_width, h), r.background);
    double x = at.x();
    for (size_t c = 0; c < m_colWidths.size(); ++c) {
        // The cell is moved up by what earlier pieces showed: with 120 already painted and a top
        // of 50 its origin is -70, so the band begins at 50. A cell that is finished has an empty
        // band and is skipped.
        if (c < r.cells.size() && r.cells[c] && c < from.size() && to[c] > from[c])
            r.cells[c]->paintBand(p, QPointF(x, top - from[c]), from[c], to[c]);
        x += m_colWidths[c];
    }
    // Every piece gets a closed grid of its own, with lines at its top and bottom, also where the
    // row goes on to the next page.
    if (m_lineWidth > 0) {
        p.save();
        p.setPen(QPen(m_lineColor, m_lineWidth));
        p.drawLine(QLineF(at.x(), top, at.x() + m_width, top));
        p.drawLine(QLineF(at.x(), top + h, at.x() + m_width, top + h));
        double lx = at.x();
        p.drawLine(QLineF(lx, top, lx, top + h));
        for (double w : m_colWidths) {
            lx += w;
            p.drawLine(QLineF(lx, top, lx, top + h));
        }
        p.restore();
    }
    return top + h - at.y();
}

} // namespace pdf

#pragma once
// The small layout layer of the printed documents (offers, goods returns,
// service forms, labels): a tree of nodes measured in PDF points, laid out
// once for a width with the PDF device's font metrics (screen metrics differ
// and would clip text), then painted. Pages come from PdfDocument.
//
// Nodes: PdfText (wrapped, line-limited, cut at the edge or shrunk to fit,
// never enlarged; justified or underlined; may end a page between its
// lines), PdfRow (fixed, flexible or natural-width children), PdfColumn,
// PdfFlow (side by side, wrapping), PdfBox (padding, background, border,
// rounded corners, fixed size; cut between its text's lines only when it
// flows), PdfImage (fitted or cropped), PdfRects (vector rectangles
// stretched into a box: barcodes), PdfRule, PdfSpace and PdfTable (fixed,
// flexible or natural columns, minimum row heights, an optional repeated
// header, page breaks between rows, and inside a row taller than a page).
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class QPaintDevice;

namespace pdf {

// A document that cannot be laid out (a block taller than a page's body
// that cannot be cut between lines).
class LayoutError : public std::runtime_error
{
public:
    explicit LayoutError(const QString &message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

struct TextStyle
{
    QFont font;
    QColor color = Qt::black;
    bool underline = false;

    // `family` at `points`, bold or regular. There is no italic: a text
    // marked italic is set upright in the face it names.
    static TextStyle of(const QString &family, double points, bool bold = false, QColor color = Qt::black);
};

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

// What layout needs of the device: font metrics, built once per font.
struct Metrics
{
    Metrics(QPaintDevice *d = nullptr) : device(d) {}
    QPaintDevice *device = nullptr;
    const QFontMetricsF &of(const QFont &font) const;

private:
    mutable std::shared_ptr<QHash<QString, std::shared_ptr<QFontMetricsF>>> m_cache;
};

class Node
{
public:
    virtual ~Node() = default;
    // The width the node takes when nothing limits it.
    virtual double naturalWidth(const Metrics &m) = 0;
    // Lays the node out for `width`; stores and answers its height.
    virtual double layout(const Metrics &m, double width) = 0;
    // Paints the last layout with its top-left corner at `at`.
    virtual void paint(QPainter &p, QPointF at) const = 0;
    double width() const { return m_width; }
    double height() const { return m_height; }
    // Tests read the laid-out tree: children with their offsets.
    struct Child
    {
        const Node *node;
        QPointF offset;
    };
    virtual std::vector<Child> children() const { return {}; }

    // Where a page may end inside the laid-out node, as offsets from its top
    // in ascending order (between two lines of text); empty for a node that
    // moves to the next page whole.
    virtual std::vector<double> breaks() const { return {}; }
    // Paints the band [from, to) of the last layout, the node's top at `at`
    // (so the band lands at at.y() + from). What lies outside the band is
    // not painted.
    virtual void paintBand(QPainter &p, QPointF at, double from, double to) const;

protected:
    double m_width = 0;
    double m_height = 0;
};
using NodePtr = std::shared_ptr<Node>;

// ---- Text
class PdfText : public Node
{
public:
    enum class Fit
    {
        Wrap,   // break into lines at the width, at most maxLines (0: no limit)
        Clip,   // one line per paragraph, cut off at the edge
        Shrink, // one line, scaled down to the width (never up)
    };
    PdfText(QString text, TextStyle style, HAlign align = HAlign::Left, Fit fit = Fit::Wrap, int maxLines = 0);

    double naturalWidth(const Metrics &m) override;
    double layout(const Metrics &m, double width) override;
    void paint(QPainter &p, QPointF at) const override;
    std::vector<double> breaks() const override;
    void paintBand(QPainter &p, QPointF at, double from, double to) const override;

    const QString &text() const { return m_text; }
    const QStringList &lines() const { return m_lines; }
    // The scale a shrunk text is drawn at (1 when it fits).
    double scale() const { return m_scale; }
    const TextStyle &style() const { return m_style; }

private:
    void paintLines(QPainter &p, QPointF at, qsizetype first, qsizetype last) const;

    QString m_text;
    TextStyle m_style;
    HAlign m_align;
    Fit m_fit;
    int m_maxLines;
    QStringList m_lines;
    std::vector<double> m_advances; // of each line, measured in layout
    std::vector<bool> m_lastOfParagraph;
    double m_scale = 1;
    double m_lineHeight = 0;
    double m_ascent = 0;
};

// ---- Containers
struct Sizing
{
    enum Kind { Fixed, Flex, Natural } kind = Natural;
    double value = 0; // points for Fixed, weight for Flex

    static Sizing fixed(double pt) { return {Fixed, pt}; }
    static Sizing flex(double weight = 1) { return {Flex, weight}; }
    static Sizing natural() { return {Natural, 0}; }
};

class PdfRow : public Node
{
public:
    enum class Spread { Start, SpaceBetween };
    PdfRow &add(NodePtr child, Sizing sizing = Sizing::natural());
    PdfRow &gap(double pt) { m_gap = pt; return *this; }
    PdfRow &valign(VAlign a) { m_valign = a; return *this; }
    PdfRow &spread(Spread s) { m_spread = s; return *this; }

    double naturalWidth(const Metrics &m) override;
    double layout(const Metrics &m, double width) override;
    void paint(QPainter &p, QPointF at) const override;
    std::vector<Child> children() const override;

private:
    struct Item
    {
        NodePtr node;
        Sizing sizing;
        QPointF offset;
    };
    std::vector<Item> m_items;
    double m_gap = 0;
    VAlign m_valign = VAlign::Top;
    Spread m_spread = Spread::Start;
};

class PdfColumn : public Node
{
public:
    // Stretch gives each child the whole width; Start/End give it its
    // natural width at the left or the right.
    enum class Cross { Stretch, Start, End };
    PdfColumn &add(NodePtr child);
    PdfColumn &space(double pt);
    PdfColumn &cross(Cross c) { m_cross = c; return *this; }

    double naturalWidth(const Metrics &m) override;
    double layout(const Metrics &m, double width) override;
    void paint(QPainter &p, QPointF at) const override;
    std::vector<Child> children() const override;
    // Between its children, and inside those that break themselves.
    std::vector<double> breaks() const override;
    void paintBand(QPainter &p, QPointF at, double from, double to) const override;

private:
    struct Item
    {
        NodePtr node;
        QPointF offset;
    };
    std::vector<Item> m_items;
    Cross m_cross = Cross::Stretch;
};

// Children at their natural width side by side, `spacing` apart, wrapping
// onto further lines `runSpacing` below.
class PdfFlow : public Node
{
public:
    PdfFlow(double spacing, double runSpacing) : m_spacing(spacing), m_runSpacing(runSpacing) {}
    PdfFlow &add(NodePtr child);
    bool empty() const { return m_items.empty(); }

    double naturalWidth(const Metrics &m) override;
    double layout(const Metrics &m, double width) override;
    void paint(QPainter &p, QPointF at) const override;
    std::vector<Child> children() const override;

private:
    struct Item
    {
        NodePtr node;
        QPointF offset;
    };
    std::vector<Item> m_items;
    double m_spacing, m_runSpacing;
};

class PdfBox : public Node
{
public:
    explicit PdfBox(NodePtr child = nullptr) : m_child(std::move(child)) {}
    PdfBox &padding(QMarginsF m) { m_padding = m; return *this; }
    PdfBox &background(QColor c) { m_background = c; return *this; }
    PdfBox &border(double width, QColor c) { m_borderWidth = width; m_borderColor = c; return *this; }
    PdfBox &radius(double r) { m_radius = r; return *this; }
    PdfBox &fixedWidth(double w) { m_fixedWidth = w; return *this; }
    PdfBox &fixedHeight(double h) { m_fixedHeight = h; return *this; }
    PdfBox &minHeight(double h) { m_minHeight = h; return *this; }
    PdfBox &valign(VAlign a) { m_valign = a; return *this; }
    // A box taller than what is left of a page may be cut between its
    // child's lines; each piece keeps the side borders and the background.
    PdfBox &flows(bool on = true) { m_flows = on; return *this; }

    double naturalWidth(const Metrics &m) override;
    double layout(const Metrics &m, double width) override;
    void paint(QPainter &p, QPointF at) const override;
    std::vector<Child> children() const override;
    std::vector<double> breaks() const override;
    void paintBand(QPainter &p, QPointF at, double from, double to) const override;
    // Where its child's lines end, whether it flows or not (none for a fixed
    // height): a table cuts a row taller than a page there.
    std::vector<double> contentBreaks() const;

private:
    void paintFrame(QPainter &p, const QRectF &r) const;

    NodePtr m_child;
    QMarginsF m_padding;
    QColor m_background;
    double m_borderWidth = 0;
    QColor m_borderColor;
    double m_radius = 0;
    double m_fixedWidth = -1;
    double m_fixedHeight = -1;
    double m_minHeight = 0;
    VAlign m_valign = VAlign::Top;
    bool m_flows = false;
    QPointF m_childOffset;
};

// A fixed gap: its height in a column, its width in a row.
class PdfSpace : public Node
{
public:
    PdfSpace(double w, double h) : m_w(w), m_h(h) {}
    double naturalWidth(const Metrics &) override { return m_w; }
    double layout(const Metrics &, double width) override;
    void paint(QPainter &, QPointF) const override {}

private:
    double m_w, m_h;
};

class PdfRule : public Node
{
public:
    PdfRule(double thickness, QColor color) : m_thickness(thickness), m_color(color) {}
    double naturalWidth(const Metrics &) override { return 0; }
    double layout(const Metrics &, double width) override;
    void paint(QPainter &p, QPointF at) const override;

private:
    double m_thickness;
    QColor m_color;
};

// An image in a box of the given size: Contain scales it to fit inside,
// keeping its proportions, at the box's top-left corner; Cover fills the
// box and crops what lies outside.
class PdfImage : public Node
{
public:
    enum class Mode { Contain, Cover };
    PdfImage(QImage image, double w, double h, Mode mode = Mode::Contain)
        : m_image(std::move(image)), m_w(w), m_h(h), m_mode(mode) {}
    double naturalWidth(const Metrics &) override { return m_w; }
    double layout(const Metrics &, double width) override;
    void paint(QPainter &p, QPointF at) const override;
    // Where the image lands inside the box.
    QRectF imageRect() const;

private:
    QImage m_image;
    double m_w, m_h;
    Mode m_mode;
};

// Black rectangles given in the symbol's own units, stretched into a box.
class PdfRects : public Node
{
public:
    PdfRects(std::vector<QRectF> rects, QSizeF symbolSize, double w, double h)
        : m_rects(std::move(rects)), m_symbol(symbolSize), m_w(w), m_h(h) {}
    double naturalWidth(const Metrics &) override { return m_w; }
    double layout(const Metrics &, double width) override;
    void paint(QPainter &p, QPointF at) const override;

private:
    std::vector<QRectF> m_rects;
    QSizeF m_symbol;
    double m_w, m_h;
};

// ---- Tables
class PdfTable : public Node
{
public:
    struct Row
    {
        std::vector<NodePtr> cells;
        QColor background;
        double minHeight = 0;
    };
    explicit PdfTable(std::vector<Sizing> columns) : m_columns(std::move(columns)) {}
    PdfTable &lines(double width, QColor color) { m_lineWidth = width; m_lineColor = color; return *this; }
    // The first `n` rows are the header; with `repeat` they start every page.
    PdfTable &header(int n, bool repeat) { m_headerRows = n; m_repeatHeader = repeat; return *this; }
    PdfTable &addRow(Row row);

    double naturalWidth(const Metrics &m) override;
    double layout(const Metrics &m, double width) override;
    void paint(QPainter &p, QPointF at) const override;

    int rowCount() const { return int(m_rows.size()); }
    int headerRows() const { return m_headerRows; }
    bool repeatsHeader() const { return m_repeatHeader; }
    double rowHeight(int i) const { return m_rowHeights[size_t(i)]; }
    const std::vector<double> &columnWidths() const { return m_colWidths; }
    const Row &row(int i) const { return m_rows[size_t(i)]; }
    // Paints rows [first, last) (with the header first when `withHeader`),
    // answers the height painted.
    double paintRows(QPainter &p, QPointF at, int first, int last, bool withHeader) const;

    // A row taller than a page is cut between its cells' lines: each cell
    // goes on from where its last piece ended, so a cell's lines are never
    // split or painted twice, whatever the other cells' lines are.
    //
    // Where a page may end inside cell `column` of row `row`, as offsets from
    // its top (a box's lines count whether it flows or not).
    std::vector<double> cellBreaks(int row, int column) const;
    // The laid-out height of a cell (0 for an empty one).
    double cellHeight(int row, int column) const;
    int columnCount() const { return int(m_colWidths.size()); }
    // Paints a piece of row `row` (the header first when `withHeader`): cell
    // c's band [from[c], to[c]) from the piece's top. Answers the height painted.
    double paintRowPiece(QPainter &p, QPointF at, int row, const std::vector<double> &from,
                         const std::vector<double> &to, bool withHeader) const;

private:
    std::vector<Sizing> m_columns;
    std::vector<Row> m_rows;
    double m_lineWidth = 0;
    QColor m_lineColor;
    int m_headerRows = 0;
    bool m_repeatHeader = false;
    std::vector<double> m_colWidths;
    std::vector<double> m_rowHeights;
};

// Convenience makers.
NodePtr text(QString t, TextStyle s, HAlign a = HAlign::Left, PdfText::Fit fit = PdfText::Fit::Wrap, int maxLines = 0);
NodePtr vspace(double h);
NodePtr hspace(double w);

} // namespace pdf

#pragma once
// The one rule by which both makers' painters fit a cell's text into its
// label: the text is laid out as its painter stacks it, and when it is taller
// than the cell (a wrapped name, a long declaration, a large font, a vertical
// offset) it gives way, so that what is printed stays whole inside its own
// label and never runs into the neighbouring one:
//   - the texts that must stay whole (a label's price, code and unit) keep
//     every line; the others (a label's name, a declaration's lines) give up
//     lines from their end, the last line kept ending in "…";
//   - every size may shrink, down to kMinTextPx (a size chosen smaller than
//     that stays as chosen);
//   - the block is then moved, as little as it takes, to lie inside the cell
//     with kClearancePx to spare: the vertical offset moves the text only as
//     far as the cell allows.
// The shelf labels cut first and shrink when cutting the name is not enough;
// the declarations shrink first and cut only what still does not fit.
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <Qt>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPaintDevice;
class QPainter;
class QTextLayout;

namespace naljepnice {

// Room kept between the text's ink and the cell's edge (page pixels): the
// grid line is drawn on the edge and must not cross a letter.
constexpr double kClearancePx = 1.0;
// The smallest size a text is shrunk to (page pixels; 4 pt on paper).
constexpr double kMinTextPx = 4.0;

// One text of a cell as its painter styles it.
struct CellPiece
{
    QString text;
    double size = 8; // page pixels
    int weight = 400;
    Qt::Alignment alignment = Qt::AlignHCenter;
    // Printed whole (a price, a code): never cut, never broken inside a
    // word. Otherwise it gives up lines when the cell is too small.
    bool whole = false;
};

// How a painter stacks its texts and which way they give way.
struct CellTextStyle
{
    enum class Stacking {
        // Shelf labels: every line box is size x spacing high (ascent and
        // descent shrunk in proportion), the lines of a wrapped text at
        // least their font's height apart, every text followed by a gap of
        // its height x spacing; each line centred in the cell.
        labelBoxes,
        // Declarations: every text a paragraph of its font's line height per
        // line, aligned in the box, followed by its size x (spacing - 1); the
        // block placed by the gaps of one estimated size.
        declarationParagraphs,
    };
    enum class Order { cutFirst, shrinkFirst };
    Stacking stacking = Stacking::labelBoxes;
    Order order = Order::cutFirst;
    QFont font; // the family (and anything else but size and weight)
    double lineSpacing = 0.7;
    double verticalOffsetPx = 0;
    double estimateSize = 8; // declarations: the size of the block's gaps
};

// Where a cell's text may go: the box its lines are laid out in (as wide as
// the lines may be) and the cell whose height holds them.
struct CellTextBox
{
    double left = 0;
    double width = 0;
    double top = 0;    // the cell's
    double height = 0; // the cell's
};

// The label painter's placement (without fitting): the top of each text's
// first line box in a cell, for texts of `sizes` with `lineCounts` lines
// `pitches` apart. A text of 0 lines takes no room at all.
QList<double> labelBlockTops(const QList<double> &sizes, const QList<int> &lineCounts, const QList<double> &pitches,
                             double lineSpacing, double cellTop, double cellHeight, double verticalOffsetPx);
// The declaration painter's placement (without fitting): the top of each
// paragraph of laid-out `heights`, the gaps of the block by `estimateSize`,
// each paragraph's own advance by its size.
QList<double> declarationParagraphTops(const QList<double> &sizes, const QList<double> &heights, double estimateSize,
                                       double lineSpacing, double cellTop, double cellHeight,
                                       double verticalOffsetPx);

// One cell's texts laid out on `device`, fitted, ready to draw.
class CellText
{
public:
    CellText(const QList<CellPiece> &pieces, const CellTextBox &box, const CellTextStyle &style,
             const QPaintDevice *device);
    ~CellText();
    CellText(CellText &&) noexcept;
    CellText &operator=(CellText &&) noexcept;

    void draw(QPainter &canvas) const;

    // Whether the text had to give way, and how.
    bool shrunk() const { return m_scale < 1; }
    bool cut() const { return m_cut; }
    double scale() const { return m_scale; }
    // The texts are taller than the cell even at their smallest with every
    // text that may give up lines given up: drawing clips what is left.
    bool overflows() const { return m_overflows; }

    // What is drawn, line by line (for tests and the makers' notes).
    struct Line
    {
        int piece = 0;
        QString text;
        QRectF ink; // where its letters may reach (page pixels)
    };
    QList<Line> lines() const;

private:
    struct Laid;
    struct Drawn;
    // Lays the texts out at `scale` of their sizes.
    void layOut(double scale);
    // The drawn lines of the texts with `kept` lines each, placed.
    std::vector<Drawn> place(const QList<int> &kept) const;
    bool fits(const std::vector<Drawn> &drawn, const QList<int> &kept) const;
    // From the top of the highest letters drawn to the bottom of the lowest.
    static std::optional<std::pair<double, double>> inkSpan(const std::vector<Drawn> &drawn);
    void settle(const QList<int> &kept);

    QList<CellPiece> m_pieces;
    CellTextBox m_box;
    CellTextStyle m_style;
    const QPaintDevice *m_device = nullptr;
    double m_scale = 1;
    bool m_cut = false;
    bool m_overflows = false;
    std::vector<Laid> m_laid;
    std::vector<Drawn> m_drawn;
    std::vector<std::unique_ptr<QTextLayout>> m_ellipses;
};

} // namespace naljepnice

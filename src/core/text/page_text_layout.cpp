#include "core/text/page_text_layout.h"

#include "core/text/doc_item_lines.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tesmor::docparse {
namespace {

// Two words stand on one line when their middles are this close, in parts of
// the smaller word's height: the lines of a wrapped name printed beside a row
// stand half a line apart and are lines of their own.
constexpr double kSameLine = 0.3;
// A gap wider than this (in parts of the line's height) parts two columns; a
// blank between words (or between the groups of "1 234,56") is narrower.
constexpr double kColumnGap = 0.3;
// The lines of a heading printed over several lines stand this close.
constexpr double kHeadingLines = 0.6;
// Room between two lines taller than a line (in parts of the upper line's
// height) sets them apart.
constexpr double kApart = 1.0;
// A gap between the lines of a name column wider than the closest one by this
// part parts two rows' names.
constexpr double kRowGap = 1.15;

struct Word
{
    QString text;
    double left, right, top, bottom;
    double height() const { return bottom - top; }
    double middle() const { return (top + bottom) / 2; }
};

struct Chunk
{
    QList<Word> words;
    double left = 0, right = 0;
    QString text() const
    {
        QStringList parts;
        for (const Word &w : words)
            parts << w.text;
        return parts.join(u' ');
    }
};

struct Line
{
    QList<Word> words; // left to right
    QList<Chunk> chunks;
    double top = 0, bottom = 0;
    double middle() const { return (top + bottom) / 2; }
    double height() const { return bottom - top; }
};

enum class Kind { rowNo, code, name, unit, other };

struct Column
{
    QList<Word> words; // the heading's words
    double left = 0, right = 0;          // the heading's extent
    double zoneLeft = 0, zoneRight = 0;  // the extent its cells take
    Kind kind = Kind::other;
};

QString folded(QString w)
{
    while (!w.isEmpty() && (w.endsWith(u'.') || w.endsWith(u':') || w.endsWith(u',')))
        w.chop(1);
    return w.toLower();
}

bool isHeadingWord(const QString &word)
{
    const QByteArray utf8 = word.toUtf8();
    return tesmor::docparse::lines::isHeadingWord(std::string_view(utf8.constData(), size_t(utf8.size())));
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A word that is a figure and nothing else: "12", "1.234,56", "0,00", "-4",
// "25%", "%".
bool isNumberWord(const QString &w)
{
    if (w == QLatin1String("%"))
        return true;
    bool digit = false;
    for (const QChar c : w) {
        if (isDigit(c))
            digit = true;
        else if (c != u',' && c != u'.' && c != u'-' && c != u'%')
            return false;
    }
    return digit;
}

bool isNumberChunk(const Chunk &c)
{
    bool digit = false;
    for (const Word &w : c.words) {
        if (!isNumberWord(w.text))
            return false;
        digit = digit || std::any_of(w.text.begin(), w.text.end(), isDigit);
    }
    return digit;
}

double medianHeight(const QList<Word> &words)
{
    QList<double> h;
    for (const Word &w : words)
        h << w.height();
    if (h.isEmpty())
        return 10;
    std::nth_element(h.begin(), h.begin() + h.size() / 2, h.end());
    return std::max(1.0, h[h.size() / 2]);
}

void chunkLine(Line &line)
{
    line.chunks.clear();
    const double h = medianHeight(line.words);
    for (const Word &w : line.words) {
        if (line.chunks.isEmpty() || w.left - line.chunks.last().right > kColumnGap * h) {
            line.chunks.append(Chunk{{w}, w.left, w.right});
        } else {
            Chunk &c = line.chunks.last();
            c.words << w;
            c.right = std::max(c.right, w.right);
        }
    }
}

// In a table, figures followed by words with no more than a blank between
// them are two cells (an amount right-aligned against a note beside it,
// "40,08 rok 5 dana"); which column each takes is the layout's.
Line figuresApart(Line line)
{
    QList<Chunk> chunks;
    for (const Chunk &c : std::as_const(line.chunks)) {
        qsizetype figures = 0;
        while (figures < c.words.size() && isNumberWord(c.words[figures].text))
            ++figures;
        if (figures == 0 || figures == c.words.size()) {
            chunks << c;
            continue;
        }
        const QList<Word> head = c.words.mid(0, figures), tail = c.words.mid(figures);
        chunks << Chunk{head, head.first().left, head.last().right} << Chunk{tail, tail.first().left, c.right};
    }
    line.chunks = chunks;
    return line;
}

QList<Line> linesOf(QList<Word> words)
{
    std::sort(words.begin(), words.end(), [](const Word &a, const Word &b) { return a.middle() < b.middle(); });
    QList<Line> lines;
    for (const Word &w : words) {
        // The word joins the line whose first word stands at its height.
        Line *at = nullptr;
        for (qsizetype i = lines.size() - 1; i >= 0 && i >= lines.size() - 4; --i) {
            const Word &first = lines[i].words.first();
            if (std::fabs(first.middle() - w.middle()) <= kSameLine * std::min(first.height(), w.height())) {
                at = &lines[i];
                break;
            }
        }
        if (!at) {
            lines.append(Line{{w}, {}, w.top, w.bottom});
        } else {
            at->words << w;
            at->top = std::min(at->top, w.top);
            at->bottom = std::max(at->bottom, w.bottom);
        }
    }
    for (Line &l : lines) {
        std::sort(l.words.begin(), l.words.end(), [](const Word &a, const Word &b) { return a.left < b.left; });
        chunkLine(l);
    }
    std::sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.middle() < b.middle(); });
    return lines;
}

int headingsIn(const Line &l)
{
    int n = 0;
    for (const Word &w : l.words) {
        if (isNumberWord(w.text) && w.text != QLatin1String("%"))
            return 0;
        n += isHeadingWord(w.text);
    }
    return n;
}

bool hasFigure(const Line &l)
{
    return std::any_of(l.words.begin(), l.words.end(),
                       [](const Word &w) { return isNumberWord(w.text) && w.text != QLatin1String("%"); });
}

Kind kindOf(const QList<Word> &heading)
{
    QSet<QString> w;
    for (const Word &word : heading)
        w << folded(word.text);
    const auto any = [&](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [&](const char *n) { return w.contains(QString::fromUtf8(n)); });
    };
    if (any({"naziv", "opis", "artikl", "proizvod", "usluga"}))
        return Kind::name;
    if (any({"cijena", "iznos", "vrijednost", "rabat", "popust", "pdv", "ukupno", "kol", "količina", "kolicina", "sati"}))
        return Kind::other;
    if (any({"jmj", "jm", "jed", "mj"}))
        return Kind::unit;
    if (any({"šifra", "sifra", "kataloški", "oznaka"}))
        return Kind::code;
    if (any({"rb", "r.br", "rbr", "br", "poz", "pozicija", "redni"}))
        return Kind::rowNo;
    return Kind::other;
}

// The columns of a heading printed on `band` (one line, or a few close
// lines): each heading a column, words printed over each other one column
// ("Jed." over "cijena"). Nothing when the heading is one run of words with
// no column's gap in it (a line printed whole is no table to take apart).
std::optional<QList<Column>> columnsOf(const QList<Line> &band)
{
    int chunks = 0;
    for (const Line &l : band)
        chunks += int(l.chunks.size());
    if (chunks < 2)
        return std::nullopt;
    QList<Column> pieces;
    for (const Line &l : band) {
        for (const Chunk &c : l.chunks) {
            // A run of headings with a blank between ("Jed. Količina") is a
            // column each; a heading's other words ("Naziv robe") stay in it.
            Column piece;
            for (const Word &w : c.words) {
                if (!piece.words.isEmpty() && isHeadingWord(w.text) &&
                    std::any_of(piece.words.begin(), piece.words.end(), [](const Word &p) { return isHeadingWord(p.text); })) {
                    pieces << piece;
                    piece = Column{};
                }
                if (piece.words.isEmpty())
                    piece.left = w.left;
                piece.words << w;
                piece.right = w.right;
            }
            pieces << piece;
        }
    }
    std::sort(pieces.begin(), pieces.end(), [](const Column &a, const Column &b) { return a.left < b.left; });
    QList<Column> columns;
    for (const Column &p : pieces) {
        // Printed over another heading: the same column.
        auto over = std::find_if(columns.begin(), columns.end(),
                                 [&](const Column &c) { return p.left < c.right && c.left < p.right; });
        if (over == columns.end()) {
            columns << p;
            continue;
        }
        over->words << p.words;
        over->left = std::min(over->left, p.left);
        over->right = std::max(over->right, p.right);
    }
    if (columns.size() < 3)
        return std::nullopt;
    for (Column &c : columns) {
        std::sort(c.words.begin(), c.words.end(), [](const Word &a, const Word &b) {
            return std::fabs(a.middle() - b.middle()) > 0.3 * std::min(a.height(), b.height()) ? a.middle() < b.middle()
                                                                                                : a.left < b.left;
        });
        c.kind = kindOf(c.words);
        c.zoneLeft = c.left;
        c.zoneRight = c.right;
    }
    return columns;
}

double overlap(double l1, double r1, double l2, double r2) { return std::min(r1, r2) - std::max(l1, l2); }
double distance(double l1, double r1, double l2, double r2) { return std::max({0.0, l1 - r2, l2 - r1}); }

struct Span
{
    double left = 0, right = 0;
};

struct Table
{
    QList<Column> columns;
    int nameColumn = -1;
};

Table tableOf(QList<Column> columns)
{
    Table t;
    t.columns = std::move(columns);
    for (int i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].kind == Kind::name) {
            t.nameColumn = i;
            break;
        }
    return t;
}

// The order a row's cells are written in: number, code, name and unit
// first, then the figures as printed, then the columns of words (a note, a
// delivery time), so that a row's figures end where the profiles' patterns
// look for them whatever else the supplier prints beside them.
QList<int> cellOrder(const Table &t, const QSet<int> &wordColumns)
{
    QList<int> order;
    for (const Kind k : {Kind::rowNo, Kind::code, Kind::name, Kind::unit})
        for (int i = 0; i < t.columns.size(); ++i)
            if (t.columns[i].kind == k && !order.contains(i)) {
                order << i;
                break;
            }
    for (int i = 0; i < t.columns.size(); ++i)
        if (!order.contains(i) && !wordColumns.contains(i))
            order << i;
    for (int i = 0; i < t.columns.size(); ++i)
        if (!order.contains(i))
            order << i;
    return order;
}

QString headingText(const Table &t, const QList<int> &order)
{
    QStringList cells;
    for (int i : order) {
        QStringList words;
        for (const Word &w : t.columns[i].words)
            words << w.text;
        cells << words.join(u' ');
    }
    return cells.join(u'\t');
}

// The column each chunk of `l` stands under, given the span each column
// takes: left to right, one cell per column (the name's column may hold a
// cell in several pieces), each as near its column as the line allows. A
// run of words over several columns (a page's header or footer, a sum
// printed over the table's width) is under none: -1.
QList<int> columnsOfChunks(const Table &t, const Line &l, const QList<Span> &spans)
{
    const double h = medianHeight(l.words);
    const qsizetype m = l.chunks.size();
    const int k = int(t.columns.size());
    const double skip = 6 * h;
    constexpr double none = 1e18;
    // cost[i][j + 1]: the least cost of placing the first i chunks with
    // column j the last one taken (j = -1: none yet).
    QList<QList<double>> cost(m + 1, QList<double>(k + 1, none));
    QList<QList<std::pair<int, int>>> from(m + 1, QList<std::pair<int, int>>(k + 1, {-1, -1}));
    cost[0][0] = 0;
    const auto apart = [&](qsizetype i, int c) {
        const Chunk &ch = l.chunks[i];
        return distance(ch.left, ch.right, spans[c].left, spans[c].right) -
               1e-3 * std::max(0.0, overlap(ch.left, ch.right, spans[c].left, spans[c].right));
    };
    for (qsizetype i = 0; i < m; ++i)
        for (int j = -1; j < k; ++j) {
            const double here = cost[i][j + 1];
            if (here >= none)
                continue;
            if (here + skip < cost[i + 1][j + 1]) {
                cost[i + 1][j + 1] = here + skip;
                from[i + 1][j + 1] = {j, -1};
            }
            for (int c = std::max(j, 0); c < k; ++c) {
                if (c == j && c != t.nameColumn)
                    continue;
                const double next = here + apart(i, c);
                if (next < cost[i + 1][c + 1]) {
                    cost[i + 1][c + 1] = next;
                    from[i + 1][c + 1] = {j, c};
                }
            }
        }
    int j = int(std::min_element(cost[m].begin(), cost[m].end()) - cost[m].begin()) - 1;
    QList<int> columnOf(m, -1);
    for (qsizetype i = m; i > 0; --i) {
        const auto [previous, given] = from[i][j + 1];
        columnOf[i - 1] = given;
        j = previous;
    }
    for (qsizetype i = 0; i < m; ++i) {
        const Chunk &ch = l.chunks[i];
        int under = 0;
        for (const Span &s : spans)
            under += overlap(ch.left, ch.right, s.left, s.right) > 0;
        const int c = columnOf[i];
        if (c >= 0 && under > 1 &&
            overlap(ch.left, ch.right, spans[c].left, spans[c].right) < 0.7 * (ch.right - ch.left))
            columnOf[i] = -1;
    }
    return columnOf;
}

enum class Role { other, anchor, rest };

struct Placed
{
    Role role = Role::other;
    QList<int> columnOf; // per chunk
};

// A row begins on a line with text in the table's first column and figures
// in two columns or more; a line with nothing in the first column and no
// figure outside the name's column holds more of the cells of a row above
// or below it. A table whose first column is the name's has its rows begin
// at their figures.
Placed place(const Table &t, const Line &l, const QList<Span> &spans)
{
    Placed p;
    p.columnOf = columnsOfChunks(t, l, spans);
    const double h = medianHeight(l.words);
    const bool nameFirst = t.nameColumn == 0;
    bool first = false, unplaced = false, far = false;
    int figures = 0;
    for (qsizetype i = 0; i < l.chunks.size(); ++i) {
        const int c = p.columnOf[i];
        if (c < 0) {
            unplaced = true;
            continue;
        }
        first = first || c == 0;
        if (c != t.nameColumn && isNumberChunk(l.chunks[i]))
            ++figures;
        far = far || distance(l.chunks[i].left, l.chunks[i].right, spans[c].left, spans[c].right) > h;
    }
    if (l.chunks.isEmpty() || unplaced)
        return p;
    if (figures >= 2 && (first || nameFirst))
        p.role = Role::anchor;
    else if (figures == 0 && !far && (!first || nameFirst))
        p.role = Role::rest;
    return p;
}

QString plainLine(const Line &l)
{
    QStringList parts;
    for (const Chunk &c : l.chunks)
        parts << c.text();
    return parts.join(u'\t');
}

// A line of the text written, or a row whose cells may still grow (its
// name's rest on the next page), with where it stands.
struct Piece
{
    QString text;
    double top = 0, bottom = 0;
    bool row = false;
    QHash<int, QStringList> cells;
    QList<int> order;
    QString written() const
    {
        if (!row)
            return text;
        QStringList out;
        for (int c : order)
            if (cells.contains(c))
                out << cells[c].join(u' ');
        return out.join(u'\t');
    }
};

// How far apart the lines of one cell and two rows stand, as learned from
// the document so far: the lines of a row cut by a page break are told by
// them from the lines of the next page's first row.
struct Spacing
{
    double inCell = 0; // the closest two lines of one row (0: not seen yet)
    QList<double> pitches; // from a row to the next, one line each

    void cell(double gap)
    {
        if (gap > 0 && (inCell == 0 || gap < inCell))
            inCell = gap;
    }
    double pitch() const
    {
        if (pitches.isEmpty())
            return 0;
        QList<double> p = pitches;
        std::nth_element(p.begin(), p.begin() + p.size() / 2, p.end());
        return p[p.size() / 2];
    }
    // Whether lines standing `gap` above a row are a row's apart from it.
    bool rowsApart(double gap) const
    {
        if (inCell > 0)
            return gap > kRowGap * inCell;
        return pitch() > 0 && gap >= 0.9 * pitch();
    }
};

// Lines that have room between them are never one cell.
bool roomBetween(const Line &upper, const Line &lower)
{
    return lower.top - upper.bottom > kApart * upper.height();
}

// The body of one table on one page written out as pieces: each row with
// the lines of its cells, the other lines as they stand; `order` is the
// order the rows' cells are written in. `carried` is the row the previous
// page ended with when this body begins the page's table (its rest may
// stand at the page's top).
QList<Piece> bodyPieces(const Table &t, const QList<Line> &printed, Spacing &spacing, Piece *carried, QList<int> &order)
{
    QList<Line> body;
    for (const Line &l : printed)
        body << figuresApart(l);
    const qsizetype n = body.size();
    order = cellOrder(t, {});
    if (n == 0)
        return {};
    // The span each column takes: its heading, widened by the cells under
    // it on the lines that begin rows.
    QList<Span> spans;
    for (const Column &c : t.columns)
        spans << Span{c.left, c.right};
    QList<Placed> placed;
    for (const Line &l : body)
        placed << place(t, l, spans);
    QList<Span> learned = spans;
    for (qsizetype i = 0; i < n; ++i)
        if (placed[i].role == Role::anchor)
            for (qsizetype c = 0; c < body[i].chunks.size(); ++c) {
                Span &s = learned[placed[i].columnOf[c]];
                s.left = std::min(s.left, body[i].chunks[c].left);
                s.right = std::max(s.right, body[i].chunks[c].right);
            }
    placed.clear();
    for (const Line &l : body)
        placed << place(t, l, learned);

    // Columns of words (no figure in any row) are written after the figures.
    QSet<int> wordColumns, figureColumns;
    for (qsizetype i = 0; i < n; ++i)
        if (placed[i].role == Role::anchor)
            for (qsizetype c = 0; c < body[i].chunks.size(); ++c)
                (isNumberChunk(body[i].chunks[c]) ? figureColumns : wordColumns) << placed[i].columnOf[c];
    QSet<int> trailing;
    for (int c : std::as_const(wordColumns))
        if (!figureColumns.contains(c) && t.columns[c].kind == Kind::other)
            trailing << c;
    order = cellOrder(t, trailing);

    // What the page tells of its spacing, but for the lines at its top
    // (which may be the rest of the previous page's row).
    qsizetype firstAnchor = 0;
    while (firstAnchor < n && placed[firstAnchor].role != Role::anchor)
        ++firstAnchor;
    for (qsizetype i = 1; i < n; ++i) {
        const bool restHere = placed[i].role == Role::rest || placed[i - 1].role == Role::rest;
        const bool bothRow = placed[i].role != Role::other && placed[i - 1].role != Role::other;
        if (restHere && bothRow && i > firstAnchor && !roomBetween(body[i - 1], body[i]))
            spacing.cell(body[i].middle() - body[i - 1].middle());
        if (placed[i].role == Role::anchor && placed[i - 1].role == Role::anchor)
            spacing.pitches << body[i].middle() - body[i - 1].middle();
    }

    QList<int> ownerOf(n, -1);   // the row a line's cells belong to
    QList<char> toCarried(n, 0); // the rest of the previous page's row
    bool topRun = carried != nullptr;
    qsizetype i = 0;
    while (i < n) {
        if (placed[i].role != Role::rest) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && placed[end].role == Role::rest)
            ++end;
        // Lines i..end-1 stand between the row `above` (or the previous
        // page's last row, for the first lines of the page's table) and the
        // row `below`.
        const qsizetype above = i > 0 && placed[i - 1].role == Role::anchor ? i - 1 : -1;
        const qsizetype below = end < n && placed[end].role == Role::anchor ? end : -1;
        const bool overBreak = above < 0 && topRun && i < firstAnchor;
        topRun = false;
        const bool up = above >= 0 || overBreak;
        // The lines that may join the row above (down to room between two
        // lines) and those that may join the row below (up to room).
        qsizetype downTo = i, upFrom = end;
        if (up) {
            if (above < 0 || !roomBetween(body[above], body[i]))
                downTo = i + 1;
            while (downTo > i && downTo < end && !roomBetween(body[downTo - 1], body[downTo]))
                ++downTo;
        }
        if (below >= 0) {
            if (!roomBetween(body[end - 1], body[below]))
                upFrom = end - 1;
            while (upFrom < end && upFrom > i && !roomBetween(body[upFrom - 1], body[upFrom]))
                --upFrom;
        }
        const auto middle = [&](qsizetype k) { return body[k].middle(); };
        qsizetype split = downTo; // lines i..split-1 go up, the rest down
        if (up && below >= 0 && downTo == end && upFrom == i) {
            // Nothing but line spacing parts the two rows: the widest gap
            // does; of equal ones the lowest (a name wraps below its row's
            // figures more often than above). Over a page break the first
            // gap is not known, and lines go up only where a gap is a
            // row's.
            split = overBreak ? i : end;
            double widest = -1;
            for (qsizetype s = overBreak ? i + 1 : i; s <= end; ++s) {
                const double gap = (s == end ? middle(below) : middle(s)) - (s == i ? middle(above) : middle(s - 1));
                if (overBreak && !spacing.rowsApart(gap))
                    continue;
                if (gap >= widest - 0.05) {
                    widest = gap;
                    split = s;
                }
            }
        }
        for (qsizetype k = i; k < end; ++k) {
            if (k < split && above >= 0)
                ownerOf[k] = int(above);
            else if (k < split && overBreak)
                toCarried[k] = 1;
            else if (k >= split && k >= upFrom && below >= 0)
                ownerOf[k] = int(below);
        }
        i = end;
    }

    QList<Piece> out;
    const auto cellsOf = [&](qsizetype line, QHash<int, QStringList> &cells) {
        for (qsizetype c = 0; c < body[line].chunks.size(); ++c)
            cells[placed[line].columnOf[c]] << body[line].chunks[c].text();
    };
    for (qsizetype k = 0; k < n; ++k) {
        if (toCarried[k]) {
            cellsOf(k, carried->cells);
            continue;
        }
        if (placed[k].role == Role::rest && ownerOf[k] >= 0)
            continue;
        if (placed[k].role != Role::anchor) {
            out << Piece{plainLine(printed[k]), body[k].top, body[k].bottom};
            continue;
        }
        Piece row;
        row.row = true;
        row.order = order;
        row.top = body[k].top;
        row.bottom = body[k].bottom;
        for (qsizetype m = 0; m < n; ++m)
            if (m == k || ownerOf[m] == k) {
                row.top = std::min(row.top, body[m].top);
                row.bottom = std::max(row.bottom, body[m].bottom);
                cellsOf(m, row.cells);
            }
        out << row;
    }
    return out;
}

// A font's ligatures ("ﬂ" in "Reﬂektor") written as their letters: the
// name is the supplier's word, not the glyph its font drew it with.
QString withoutLigatures(QString text)
{
    static const char *const letters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char16_t c = text[i].unicode();
        if (c >= 0xFB00 && c <= 0xFB06)
            text.replace(i, 1, QLatin1String(letters[c - 0xFB00]));
    }
    return text;
}

} // namespace

QString documentTextOfPages(const QList<QList<PageWord>> &pages)
{
    QList<QList<Piece>> written;
    std::optional<Table> table; // a table goes on over the pages until the next heading
    // A heading repeated on the next page is the same table's: its rows go
    // on (the reader takes the repeated heading for a line of the page).
    QString lastHeading;
    Spacing spacing;
    // The document's last row: its rest may stand at the top of the next page.
    std::optional<std::pair<qsizetype, qsizetype>> lastRow;
    for (const QList<PageWord> &pageWords : pages) {
        QList<Word> words;
        for (const PageWord &w : pageWords) {
            const QString text = withoutLigatures(w.text.trimmed());
            if (!text.isEmpty())
                words << Word{text, w.box.left(), w.box.right(), w.box.top(), w.box.bottom()};
        }
        const QList<Line> lines = linesOf(words);
        QList<Piece> out;
        QList<Line> body;
        // The heading the body stands under, when this page printed it.
        std::optional<Piece> heading;
        // The body goes on with the previous page's table: the table carried
        // over (no heading on this page yet) or its heading printed again.
        bool continues = true;
        int headings = 0;
        const auto flush = [&](bool headingFollows) {
            if (table) {
                Piece *carried = continues && !(headings == 0 && headingFollows) && lastRow
                                     ? &written[lastRow->first][lastRow->second]
                                     : nullptr;
                QList<int> order;
                const QList<Piece> pieces = bodyPieces(*table, body, spacing, carried, order);
                if (heading) {
                    heading->text = headingText(*table, order);
                    out << *heading;
                }
                out << pieces;
            } else {
                for (const Line &l : body)
                    out << Piece{plainLine(l), l.top, l.bottom};
            }
            body.clear();
        };
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (headingsIn(lines[i]) >= 2) {
                // The heading's lines: this one and those close under it
                // with no figure of their own ("br.", "cijena", "%").
                QList<Line> band{lines[i]};
                // And those close above it ("Kataloški" over "br.").
                qsizetype above = 0;
                while (above < body.size() && !hasFigure(body[body.size() - 1 - above]) &&
                       headingsIn(body[body.size() - 1 - above]) >= 1 &&
                       band.first().middle() - body[body.size() - 1 - above].middle() <=
                           kHeadingLines * band.first().height()) {
                    band.prepend(body[body.size() - 1 - above]);
                    ++above;
                }
                qsizetype j = i + 1;
                while (j < lines.size() && !hasFigure(lines[j]) &&
                       lines[j].middle() - band.last().middle() <= kHeadingLines * lines[j].height())
                    band << lines[j++];
                int count = 0;
                for (const Line &l : band)
                    count += headingsIn(l);
                if (count >= 3) {
                    if (auto columns = columnsOf(band)) {
                        body.resize(body.size() - above);
                        flush(true);
                        table = tableOf(*columns);
                        const QString key = headingText(*table, cellOrder(*table, {}));
                        continues = key == lastHeading && headings == 0;
                        lastHeading = key;
                        ++headings;
                        heading = Piece{QString(), band.first().top, band.last().bottom};
                        i = j - 1;
                        continue;
                    }
                }
            }
            body << lines[i];
        }
        flush(false);
        for (qsizetype k = out.size() - 1; k >= 0; --k)
            if (out[k].row) {
                lastRow = std::make_pair(written.size(), k);
                break;
            }
        written << out;
    }
    // A blank line where the page leaves room between two lines (a footer
    // far under the table): a wrapped name's lines never stand apart, so the
    // reader takes a line after room for no name's rest. Pages stand apart
    // as well.
    QStringList pageTexts;
    for (const QList<Piece> &out : std::as_const(written)) {
        QStringList text;
        for (qsizetype k = 0; k < out.size(); ++k) {
            if (k > 0 && out[k].top - out[k - 1].bottom > kApart * (out[k - 1].bottom - out[k - 1].top))
                text << QString();
            text << out[k].written();
        }
        pageTexts << text.join(u'\n');
    }
    return pageTexts.join(QStringLiteral("\n\n"));
}

} // namespace tesmor::docparse

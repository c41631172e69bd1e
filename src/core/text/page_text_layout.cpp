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

struct Table
{
    QList<Column> columns;
    int nameColumn = -1;
    // The order its cells are written in: number, code, name and unit first.
    QList<int> order;
};

Table tableOf(QList<Column> columns)
{
    Table t;
    t.columns = std::move(columns);
    for (const Kind k : {Kind::rowNo, Kind::code, Kind::name, Kind::unit})
        for (int i = 0; i < t.columns.size(); ++i)
            if (t.columns[i].kind == k && !t.order.contains(i)) {
                t.order << i;
                break;
            }
    for (int i = 0; i < t.columns.size(); ++i)
        if (!t.order.contains(i))
            t.order << i;
    for (int i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].kind == Kind::name) {
            t.nameColumn = i;
            break;
        }
    return t;
}

// The zones the table's cells take on this page: each column's heading
// widened by the cells below it that stand under it alone (a right-aligned
// amount wider than "Iznos"); the name's column takes the room between its
// neighbours (a name starts where its column starts, whatever its heading).
void learnZones(Table &t, const QList<Line> &body)
{
    for (Column &c : t.columns) {
        c.zoneLeft = c.left;
        c.zoneRight = c.right;
    }
    for (const Line &l : body) {
        for (const Chunk &ch : l.chunks) {
            int under = -1, count = 0;
            for (int i = 0; i < t.columns.size(); ++i)
                if (overlap(ch.left, ch.right, t.columns[i].left, t.columns[i].right) > 0) {
                    under = i;
                    ++count;
                }
            if (count != 1 || under == t.nameColumn)
                continue;
            Column &c = t.columns[under];
            // A cell never reaches into the headings beside its own.
            const double leftBound = under > 0 ? t.columns[under - 1].right : -1e9;
            const double rightBound = under + 1 < t.columns.size() ? t.columns[under + 1].left : 1e9;
            c.zoneLeft = std::max(std::min(c.zoneLeft, ch.left), leftBound);
            c.zoneRight = std::min(std::max(c.zoneRight, ch.right), rightBound);
        }
    }
    if (t.nameColumn >= 0) {
        Column &n = t.columns[t.nameColumn];
        n.zoneLeft = t.nameColumn > 0 ? t.columns[t.nameColumn - 1].zoneRight : std::min(n.left, 0.0);
        n.zoneRight = t.nameColumn + 1 < t.columns.size() ? t.columns[t.nameColumn + 1].zoneLeft : 1e9;
    }
}

enum class Role { other, anchor, rest };

// A line of the text written, with where it stands.
struct OutLine
{
    QString text;
    double top, bottom;
};

struct Placed
{
    Role role = Role::other;
    QList<int> columnOf; // per chunk
    bool nameCell = false;
};

Placed place(const Table &t, const Line &l)
{
    Placed p;
    const double h = medianHeight(l.words);
    bool allName = t.nameColumn >= 0;
    int figuresOutside = 0;
    for (const Chunk &ch : l.chunks) {
        int best = -1;
        double bestOverlap = 0;
        int touched = 0;
        for (int i = 0; i < t.columns.size(); ++i) {
            const double o = overlap(ch.left, ch.right, t.columns[i].zoneLeft, t.columns[i].zoneRight);
            if (o > 0)
                ++touched;
            if (o > bestOverlap) {
                bestOverlap = o;
                best = i;
            }
        }
        // A run of words across several columns is no cell: a page's header,
        // footer or a sum printed over the table's width.
        if (touched > 1 && bestOverlap < 0.7 * (ch.right - ch.left))
            best = -1;
        // A cell in the room between two columns: the nearer one's.
        if (touched == 0) {
            double nearest = 2 * h;
            for (int i = 0; i < t.columns.size(); ++i) {
                const double d = std::max(t.columns[i].zoneLeft - ch.right, ch.left - t.columns[i].zoneRight);
                if (d < nearest) {
                    nearest = d;
                    best = i;
                }
            }
        }
        p.columnOf << best;
        if (best == t.nameColumn && best >= 0) {
            p.nameCell = true;
            if (ch.left < t.columns[best].zoneLeft - 0.5 * h)
                allName = false;
        } else {
            allName = false;
            if (best >= 0 && isNumberChunk(ch))
                ++figuresOutside;
        }
    }
    if (figuresOutside >= 2 && !p.columnOf.contains(-1))
        p.role = Role::anchor;
    else if (allName && !l.chunks.isEmpty())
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

QString headingText(const Table &t)
{
    QStringList cells;
    for (int i : t.order) {
        QStringList words;
        for (const Word &w : t.columns[i].words)
            words << w.text;
        cells << words.join(u' ');
    }
    return cells.join(u'\t');
}

// The lines of the table's body (each placed) written out: each row with the
// lines of its name, the rest as they stand.
QList<OutLine> bodyText(const Table &t, const QList<Line> &body)
{
    QList<Placed> placed;
    for (const Line &l : body)
        placed << place(t, l);
    const qsizetype n = body.size();
    QList<int> ownerOf(n, -1); // the anchor a rest line belongs to

    // The closest two lines of names (a wrapped name's lines) set how far
    // apart two rows' names stand at least.
    const auto isNameLine = [&](qsizetype i) {
        return placed[i].role == Role::rest || (placed[i].role == Role::anchor && placed[i].nameCell);
    };
    double closest = 1e9;
    for (qsizetype i = 0, prev = -1; i < n; ++i) {
        if (placed[i].role == Role::other) {
            prev = -1;
            continue;
        }
        if (!isNameLine(i))
            continue;
        if (prev >= 0 && (placed[i].role == Role::rest || placed[prev].role == Role::rest)) {
            const double gap = body[i].middle() - body[prev].middle();
            if (gap > 0.5 * body[i].height())
                closest = std::min(closest, gap);
        }
        prev = i;
    }
    // Blocks of name lines: a wrapped name's lines stand closer together
    // than two rows do.
    qsizetype i = 0;
    while (i < n) {
        if (!isNameLine(i)) {
            ++i;
            continue;
        }
        qsizetype end = i + 1, last = i;
        while (end < n && placed[end].role != Role::other) {
            if (isNameLine(end)) {
                if (body[end].middle() - body[last].middle() > kRowGap * closest)
                    break;
                last = end;
            }
            ++end;
        }
        // The block is lines i..last; the rows in it are the anchors among
        // them and those standing beside its lines (a name printed around
        // the row's figures).
        const double top = body[i].top, bottom = body[last].bottom;
        QList<qsizetype> anchors;
        for (qsizetype k = i; k < n && body[k].middle() <= bottom; ++k)
            if (placed[k].role == Role::anchor && body[k].middle() >= top)
                anchors << k;
        for (qsizetype k = i - 1; k >= 0 && body[k].middle() >= top; --k)
            if (placed[k].role == Role::anchor)
                anchors.prepend(k);
        if (!anchors.isEmpty()) {
            for (qsizetype k = i; k <= last; ++k) {
                if (placed[k].role != Role::rest)
                    continue;
                // Several rows in one block (rows printed without room
                // between them): a line belongs to the row above it.
                qsizetype owner = anchors.first();
                for (qsizetype a : anchors)
                    if (body[a].middle() <= body[k].middle())
                        owner = a;
                ownerOf[k] = int(owner);
            }
        }
        i = last + 1;
    }

    QList<OutLine> out;
    for (qsizetype k = 0; k < n; ++k) {
        if (placed[k].role == Role::rest && ownerOf[k] >= 0)
            continue;
        if (placed[k].role != Role::anchor) {
            out << OutLine{plainLine(body[k]), body[k].top, body[k].bottom};
            continue;
        }
        // The row's cells: its own and its name's lines', top to bottom.
        QHash<int, QStringList> cells;
        double top = body[k].top, bottom = body[k].bottom;
        const auto add = [&](qsizetype line) {
            top = std::min(top, body[line].top);
            bottom = std::max(bottom, body[line].bottom);
            for (qsizetype c = 0; c < body[line].chunks.size(); ++c)
                cells[placed[line].columnOf[c]] << body[line].chunks[c].text();
        };
        for (qsizetype m = 0; m < n; ++m)
            if (m == k || ownerOf[m] == k)
                add(m);
        QStringList row;
        for (int c : t.order)
            if (cells.contains(c))
                row << cells[c].join(u' ');
        out << OutLine{row.join(u'\t'), top, bottom};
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
    QStringList pageTexts;
    std::optional<Table> table; // a table goes on over the pages until the next heading
    for (const QList<PageWord> &pageWords : pages) {
        QList<Word> words;
        for (const PageWord &w : pageWords) {
            const QString text = withoutLigatures(w.text.trimmed());
            if (!text.isEmpty())
                words << Word{text, w.box.left(), w.box.right(), w.box.top(), w.box.bottom()};
        }
        const QList<Line> lines = linesOf(words);
        QList<OutLine> out;
        QList<Line> body;
        const auto flush = [&] {
            if (table) {
                learnZones(*table, body);
                out << bodyText(*table, body);
            } else {
                for (const Line &l : body)
                    out << OutLine{plainLine(l), l.top, l.bottom};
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
                int headings = 0;
                for (const Line &l : band)
                    headings += headingsIn(l);
                if (headings >= 3) {
                    if (auto columns = columnsOf(band)) {
                        body.resize(body.size() - above);
                        flush();
                        table = tableOf(*columns);
                        out << OutLine{headingText(*table), band.first().top, band.last().bottom};
                        i = j - 1;
                        continue;
                    }
                }
            }
            body << lines[i];
        }
        flush();
        // A blank line where the page leaves room between two lines (a
        // footer far under the table): a wrapped name's lines never stand
        // apart, so the reader takes a line after room for no name's rest.
        QStringList text;
        for (qsizetype k = 0; k < out.size(); ++k) {
            if (k > 0 && out[k].top - out[k - 1].bottom > kApart * (out[k - 1].bottom - out[k - 1].top))
                text << QString();
            text << out[k].text;
        }
        pageTexts << text.join(u'\n');
    }
    // Pages stand apart as well.
    return pageTexts.join(QStringLiteral("\n\n"));
}

} // namespace tesmor::docparse

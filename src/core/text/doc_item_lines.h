#pragma once
// How the supplier-document reader takes a document's text apart into lines
// and walks its item table: which line is an item row, the rest of a wrapped
// name, a line of the page (a repeated heading, a page's running total, the
// page's number) or a line nobody read. The stand-in server reads documents
// by it and the profile wizard's test counts rows by it, so that the test
// counts what the server then reads.
//
// Plain C++ without Qt (UTF-8 texts): the stand-in server includes it too.
// The typed patterns run in each side's own bounded PCRE2; the walk takes
// their answers as tests of a line.
#include <algorithm>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tesmor::docparse::lines {

// A document without a text layer (its pages are pictures): nothing to read.
inline constexpr const char *kNoTextText = "Dokument nema teksta (skenirana slika): ne može se pročitati.";
// A profile without a row pattern reads no item of any document: it is not saved.
inline constexpr const char *kNoRowPatternText =
    "Upiši uzorak stavke (item_row_regex): bez njega profil ne čita nijednu stavku dokumenta.";

// The labels of a document's totals (matched without regard to case at a
// line's start): a line of them ends the items once they have begun.
inline constexpr const char *kBaseTotal = "^(?:osnovica|ukupno\\s+bez\\s+pdv|iznos\\s+bez\\s+pdv|neto\\s+iznos)";
inline constexpr const char *kVatTotal = "^(?:pdv|iznos\\s+pdv)";
inline constexpr const char *kGrandTotal = "^(?:sveukupno|ukupno|za\\s+platiti|za\\s+plaćanje)";
// A page's running total carried to the next page ("Međuzbroj stranice 1:
// ...", "Prijenos: ...", "Ukupno za prijenos: ..."): neither an item nor a
// total of the document.
inline constexpr const char *kCarryOver = "^(?:(?:ukupno\\s+)?za\\s+prijenos|prijenos|preneseno|donos|"
                                          "me(?:đ|dj|d)uzbroj)(?![A-Za-z])";
// A page's number: a line that begins with it ("Stranica 2", "str. 2",
// "Page 2") or holds it whole anywhere ("PONUDA br. 77/2026 stranica 2 od 3").
inline constexpr const char *kPageMark =
    "^(?:stranica|str\\.|page)\\s*\\d|(?:^|\\s)(?:stranica|str\\.|page)\\s*\\d+\\s*(?:od|/|of)\\s*\\d+";
// A sum, a discount or another labelled amount under or between the item
// rows ("Zbroj materijala: 36.746,65", "Rabat 5 %: -1.837,33", "Popust
// -120,00"): neither an item nor the rest of an item's name.
inline constexpr const char *kSumLine =
    "^[^:\\d][^:]{0,60}:\\s*-?\\d{1,3}(?:[. \\x{00A0}\\x{202F}]?\\d{3})*,\\d{2}\\s*(?:€|eur|kn)?\\s*$|"
    "^(?:zbroj|rabat|popust|skonto|sconto|ukupno)\\b.*\\d,\\d{2}\\s*(?:€|eur|kn)?\\s*$";
// Of the lines above, those that lower the document's sum: a discount on the
// whole document, which no item carries.
inline constexpr const char *kDiscountLine = "^(?:rabat|popust|skonto|sconto)\\b";

inline bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

inline std::string trimmed(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlankByte(s[b]))
        ++b;
    while (e > b && isBlankByte(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// The document's lines as the reader takes them: split at line breaks, each
// trimmed, blank ones left out. Nothing else is changed: a name keeps its
// spelling, a number its grouping. `apart` marks a line with a blank line
// above it: the page left room there, as it never does inside a name.
struct TextLines
{
    std::vector<std::string> lines;
    std::vector<char> apart;
};

inline TextLines textLinesOf(std::string_view text)
{
    TextLines out;
    bool blank = false;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t nl = text.find('\n', start);
        std::string line = trimmed(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (!line.empty()) {
            out.apart.push_back(blank && !out.lines.empty());
            out.lines.push_back(std::move(line));
            blank = false;
        } else {
            blank = true;
        }
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return out;
}

inline std::vector<std::string> linesOf(std::string_view text) { return textLinesOf(text).lines; }

// The words of a line, split at blanks.
inline std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlankByte(line[i]))
            ++i;
        const size_t b = i;
        while (i < line.size() && !isBlankByte(line[i]))
            ++i;
        if (i > b)
            words.push_back(line.substr(b, i - b));
    }
    return words;
}

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A word that begins with a digit, or with a sign and a digit ("12",
// "1,5", "3x2,5", "-4").
inline bool isFigure(std::string_view w)
{
    const size_t at = !w.empty() && w[0] == '-' ? 1 : 0;
    return at < w.size() && isDigit(w[at]);
}

// A word that is a number and nothing else ("12", "1.234,56", "0,00",
// "-4", a rate "25%"); "3x2,5" is not.
inline bool isNumberWord(std::string_view w)
{
    if (!isFigure(w))
        return false;
    if (w.size() > 1 && w.back() == '%')
        w.remove_suffix(1);
    return std::all_of(w.begin(), w.end(), [](char c) { return isDigit(c) || c == ',' || c == '.' || c == '-'; });
}

inline int figuresIn(std::string_view line)
{
    int n = 0;
    for (std::string_view w : wordsOf(line))
        n += isFigure(w);
    return n;
}

// The line ends in three numbers: the columns of an item row (one no pattern
// read), not the rest of a wrapped name.
inline bool endsInColumns(std::string_view line)
{
    const std::vector<std::string_view> words = wordsOf(line);
    if (words.size() < 3)
        return false;
    return std::all_of(words.end() - 3, words.end(), isNumberWord);
}

// ASCII letters in small letters, and the capitals of č, ć, đ, š, ž (UTF-8).
inline std::string smallLetters(std::string_view s)
{
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z')
            out[i] = char(c + 32);
        else if (i + 1 < out.size()) {
            const unsigned char d = static_cast<unsigned char>(out[i + 1]);
            // Č U+010C, Ć U+0106, Đ U+0110 (C4 8C/86/90); Š U+0160, Ž U+017D (C5 A0/BD).
            if (c == 0xC4 && (d == 0x8C || d == 0x86 || d == 0x90))
                out[i + 1] = char(d + 1);
            else if (c == 0xC5 && (d == 0xA0 || d == 0xBD))
                out[i + 1] = char(d + 1);
        }
    }
    return out;
}

// A word that heads a column of an item table ("Šifra", "Količina", "Jed.",
// "Poz."), in any case and with any points after it.
inline bool isHeadingWord(std::string_view w)
{
    static const std::set<std::string, std::less<>> headings{
        "rb",      "r.br",     "rbr",      "br",       "poz",    "pozicija", "redni",  "šifra",  "sifra",
        "kataloški", "oznaka", "naziv",    "opis",     "artikl", "proizvod", "usluga", "jmj",    "jm",
        "jed",     "mj",       "količina", "kolicina", "kol",    "sati",     "cijena", "rabat",  "rabat%",
        "popust",  "iznos",    "pdv",      "ukupno",   "vrijednost"};
    while (!w.empty() && (w.back() == '.' || w.back() == ':' || w.back() == ','))
        w.remove_suffix(1);
    return headings.count(smallLetters(w)) > 0;
}

// A line that repeats the item table's heading ("Rb Šifra Naziv JMJ
// Količina Cijena Iznos", in any case and with any points): three column
// headings or more and no number of its own ("PDV 25%" is a heading).
inline bool isTableHeading(std::string_view line)
{
    int found = 0;
    for (std::string_view w : wordsOf(line)) {
        // A rate is a heading's ("PDV 25%"), any other figure a row's.
        if (isNumberWord(w) && w.back() != '%')
            return false;
        found += isHeadingWord(w);
    }
    return found >= 3;
}

// What a line of the document is to the item table.
enum class LineRole
{
    outside,  // above the table, or below its last row with no end read
    row,      // an item row the profile's row pattern reads
    nameRest, // the rest of the name of the row above it
    page,     // a line of the page: a repeated heading, a running total, the page's number, a repeated head line,
              // a line the page repeats at its head or foot, a section's title over a heading
    sum,      // a sum or a discount under or between the rows ("Zbroj materijala: ...", "Rabat 5 %: ...")
    ignored,  // read by the profile's pattern of lines to pass over
    unread,   // a line of the table that nothing read (a row of a unit the profile does not know)
    end,      // the end of the table: its end pattern or the document's totals
};

// The tests of a line the walk needs: the profile's patterns and the fixed
// ones above, each run by the caller's engine (a blank pattern answers false).
struct LineTests
{
    std::function<bool(const std::string &)> row, header, end, ignore, totals, carryOver, pageMark, sum;
    // The header pattern matched somewhere in the document: the table then
    // starts below it; else it starts at its first row read.
    bool headed = false;
};

// A line with its figures taken out ("PONUDA br. #/# stranica # od #"): the
// lines a page repeats at its head or foot differ only in them.
inline std::string withoutFigures(std::string_view line)
{
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (isDigit(line[i])) {
            while (i + 1 < line.size() && isDigit(line[i + 1]))
                ++i;
            out += '#';
        } else {
            out += isBlankByte(line[i]) ? ' ' : line[i];
        }
    }
    return out;
}

// Walks the lines and tells `on(index, role)` each line's role, once per
// line (a line whose role waits on the lines below it when that is known). A
// line that is not an item row and stands under a row read belongs to that
// row, as the rest of its name, never to the row after it; a line that ends
// in columns of figures is a row nobody read. Never a name's rest: a line
// of the page (its number, a running total, a line that repeats a line of the
// document's head, a line the pages repeat above or below their rows), a sum
// or a discount, a section's title over a heading, and a line the page set
// apart from the one above it.
template <typename On>
void walkItems(const TextLines &text, const LineTests &t, On &&on)
{
    const std::vector<std::string> &lines = text.lines;
    const auto apart = [&](size_t i) { return i < text.apart.size() && text.apart[i]; };
    const auto test = [](const std::function<bool(const std::string &)> &f, const std::string &line) {
        return f && f(line);
    };
    // Each line's row and heading test, once. A heading printed again starts
    // a page's part of the table (a section): what a page prints above or
    // below its rows stands between its last row and the next heading.
    std::vector<char> isRow(lines.size(), 0), heading(lines.size(), 0);
    std::vector<size_t> section(lines.size(), 0);
    std::vector<std::pair<size_t, size_t>> span{{SIZE_MAX, 0}}; // per section: first and last row
    for (size_t i = 0; i < lines.size(); ++i) {
        heading[i] = (t.headed && test(t.header, lines[i])) || isTableHeading(lines[i]);
        if (heading[i] && i > 0)
            span.push_back({SIZE_MAX, 0});
        section[i] = span.size() - 1;
        isRow[i] = !heading[i] && test(t.row, lines[i]);
        if (isRow[i]) {
            span.back().first = std::min(span.back().first, i);
            span.back().second = std::max(span.back().second, i);
        }
    }
    const auto outsideRows = [&](size_t i) {
        const auto &s = span[section[i]];
        return s.first == SIZE_MAX || i < s.first || i > s.second;
    };
    // The lines the pages repeat at their head or foot (a footer, a title
    // with the page's number): in two sections or more, above or below
    // their rows, their figures aside.
    std::set<std::string, std::less<>> repeated;
    if (span.size() > 1) {
        std::map<std::string, std::set<size_t>, std::less<>> seen;
        for (size_t i = 0; i < lines.size(); ++i)
            // Not the line right under a row (a wrapped name's end), unless
            // the page left room above it.
            if (!isRow[i] && !heading[i] && outsideRows(i) && (i == 0 || !isRow[i - 1] || apart(i)))
                seen[withoutFigures(lines[i])].insert(section[i]);
        for (const auto &[line, sections] : seen)
            if (sections.size() >= 2)
                repeated.insert(line);
    }
    // A table whose heading the next pages do not print again has one
    // section: its pages' footer stands between its rows, set apart, and is
    // printed again set apart on the last page (under the totals).
    std::set<std::string, std::less<>> repeatedApart;
    {
        std::map<std::string, int, std::less<>> times;
        for (size_t i = 0; i < lines.size(); ++i)
            if (apart(i) && !isRow[i] && !heading[i] && !endsInColumns(lines[i]) && ++times[withoutFigures(lines[i])] == 2)
                repeatedApart.insert(withoutFigures(lines[i]));
    }
    const auto isHeading = [&](size_t i) { return i < lines.size() && heading[i]; };

    bool inItems = !t.headed;
    bool anyRow = false;
    bool underRow = false; // a row read above, with only its name's rest or lines of the page between
    std::set<std::string, std::less<>> head; // the lines above the table
    std::vector<size_t> pending;            // lines not yet known to lie inside the table
    bool closed = false;
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (!inItems) {
            inItems = test(t.header, line);
            head.insert(line);
            on(i, LineRole::outside);
            continue;
        }
        // Before the totals: "Ukupno za prijenos" is no total of the document.
        if (test(t.carryOver, line)) {
            on(i, LineRole::page);
            continue;
        }
        if (test(t.end, line) || ((t.headed || anyRow) && test(t.totals, line))) {
            closed = true;
            break;
        }
        if (test(t.ignore, line)) {
            on(i, LineRole::ignored);
            continue;
        }
        if (isRow[i]) {
            for (size_t p : pending)
                on(p, LineRole::unread);
            pending.clear();
            anyRow = true;
            underRow = true;
            on(i, LineRole::row);
            continue;
        }
        if (isHeading(i) || test(t.pageMark, line) || (anyRow && head.count(line)) ||
            (outsideRows(i) && repeated.count(withoutFigures(line))) ||
            (apart(i) && !endsInColumns(line) && repeatedApart.count(withoutFigures(line)))) {
            on(i, LineRole::page);
            continue;
        }
        if ((t.headed || anyRow) && test(t.sum, line)) {
            underRow = false;
            on(i, LineRole::sum);
            continue;
        }
        // A section's title over a heading of its own ("Usluge"), under a
        // sum or set apart: right under a row it may be its name's end.
        if (anyRow && (!underRow || apart(i)) && !endsInColumns(line) && isHeading(i + 1)) {
            underRow = false;
            on(i, LineRole::page);
            continue;
        }
        if (underRow && !endsInColumns(line) && !apart(i)) {
            on(i, LineRole::nameRest);
            continue;
        }
        underRow = false;
        if (t.headed || anyRow)
            pending.push_back(i);
        else {
            head.insert(line);
            on(i, LineRole::outside);
        }
    }
    // Closed by its end or the totals, what stands before that is still the
    // table's; else the table ends at its last row read.
    for (size_t p : pending)
        on(p, closed ? LineRole::unread : LineRole::outside);
    if (closed) {
        on(i, LineRole::end);
        for (++i; i < lines.size(); ++i)
            on(i, LineRole::outside);
    }
}

} // namespace tesmor::docparse::lines

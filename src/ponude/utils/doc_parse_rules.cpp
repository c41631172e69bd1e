#include "ponude/utils/doc_parse_rules.h"

#include "core/text/bounded_regex.h"
#include "core/text/doc_item_lines.h"
#include "core/text/field_limit_check.h"
#include "utils/hr_format.h"
#include "utils/number_text.h"
#include "utils/text_utils.h"
#include "utils/typed_amount.h"

#include <QRegularExpression>
#include <cmath>

namespace tj = tesmor::json;
using tesmor::isBlank;
using tesmor::trim;

namespace ponude::docparse {

namespace {
QString key(const char *k) { return QString::fromLatin1(k); }

QString firstGroupOrWhole(const QString &pattern, const QString &text, RegexBudget &budget)
{
    const BoundedRegex re(pattern, BoundedRegex::multiLine);
    const auto m = re.match(text, budget);
    if (!m)
        return QString::fromUtf8("—");
    return m->captured(text, re.captureCount() >= 1 ? 1 : 0);
}

Json profilePayload(const VendorProfile &profile, const QString &testText, Json enabled, bool withId)
{
    Json body = Json::object();
    if (withId && profile.idJson)
        if (auto id = tj::parse(*profile.idJson); id && !id->is_null())
            body["id"] = *id;
    const auto put = [&](const char *k) { body[k] = tj::s(trim(profile.text(key(k)))); };
    for (const char *k : {"vendor_key", "vendor_name", "detect_regex", "doc_type_regex", "date_regex",
                          "items_header_regex", "items_end_regex", "ignore_recap_line_regex"})
        put(k);
    body["enabled"] = std::move(enabled);
    for (const char *k : {"uom_regex", "item_row_regex", "number_regex"})
        put(k);
    const QString pp = trim(profile.text(key("postprocess_json")));
    const QString sample = trim(testText);
    body["postprocess_json"] =
        tj::s(sample.isEmpty() ? pp : mergePostprocessJson(pp, Json{{"test_sample", tj::s(sample)}}));
    return body;
}
// A cell of a row's text (cells parted by tabs) that is a figure: "12",
// "-4", "1.234,56", "25%".
bool isFigureCell(const QString &cell)
{
    const QString c = trim(cell);
    const qsizetype at = c.startsWith(u'-') ? 1 : 0;
    return at < c.size() && c[at].isDigit();
}

// A row's text without the cells of words that follow its last figure (a
// note, a delivery time): the figures end the row the patterns read.
// `dropped` tells how many cells were left out.
QString withoutTrailingWords(const QString &line, qsizetype *dropped = nullptr)
{
    QStringList cells = line.split(u'\t');
    qsizetype last = cells.size() - 1;
    while (last >= 0 && !isFigureCell(cells[last]))
        --last;
    const qsizetype words = last < 0 ? 0 : cells.size() - 1 - last;
    if (dropped)
        *dropped = words;
    if (words == 0)
        return line;
    cells.resize(last + 1);
    return cells.join(u'\t');
}

// The units the document prints in its unit column: the cell before a
// row's first figure, a word of letters only ("PAUŠAL", "KOL"), on rows with
// three figures or more after it.
QStringList unitsOfRows(const QStringList &lines)
{
    static const QRegularExpression letters(QStringLiteral("^\\p{L}{1,8}$"));
    QStringList units;
    for (const QString &line : lines) {
        const QStringList cells = withoutTrailingWords(line).split(u'\t');
        qsizetype first = 0;
        while (first < cells.size() && !isFigureCell(cells[first]))
            ++first;
        if (first < 2 || cells.size() - first < 3)
            continue;
        // A row number or a code before the name: the unit is after the name.
        const QString unit = trim(cells[first - 1]);
        if (unit.contains(letters) && !units.contains(unit))
            units << unit;
    }
    return units;
}

} // namespace

QString defaultUnitPattern() { return QString::fromUtf8("[A-ZČĆŽŠĐ\\.]{2,6}"); }
// Thousands grouped by points ("1.234,56") or by single blanks, plain or
// non-breaking ("1 234,56", "15 571 949,65"). A blank group is a group only
// when every group after the first has exactly three digits and a decimal
// part follows: "1 234" is two numbers of a column, "1 234,56" one number.
// The scanned row pattern leaves no doubt beside its rates: the VAT rate and
// the discount are percentages, below a thousand and never grouped, so "25
// 150,00" is a rate of 25 and a price of 150,00 and "10 185 184,00" a
// discount of 10 and an amount of 185.184,00. Its last number ends the line:
// the row's columns are all read, none left over.
QString defaultNumberPattern()
{
    return QStringLiteral("(?:\\d{1,3}(?:\\.\\d{3})*,\\d+|\\d{1,3}(?:[ \\x{00A0}\\x{202F}]\\d{3})+,\\d+|\\d+,\\d+|\\d+)");
}

QString scannedRowPattern()
{
    return QStringLiteral("(?P<row_no>\\d{1,3})\\s+(?:(?P<code>\\d{3,})\\s+)?(?P<name>.+?)\\s+(?P<uom>{UOM})"
                          "\\s+(?P<qty>{NUM})\\s+(?P<vat_rate>-?\\d{1,3}(?:,\\d+)?)\\s+(?P<unit_price>{NUM})"
                          "\\s+(?P<line_subtotal>{NUM})\\s+(?P<discount_percent>-?\\d{1,3}(?:,\\d+)?)"
                          "\\s+(?P<discount_amount>{NUM})\\s+(?P<line_total>{NUM})(?![\\d,.]|[ \\t]+-?\\d)");
}

QString rowPatternOf(const QString &itemRowRegex, const QString &uomRegex, const QString &numberRegex)
{
    const QString uom = trim(uomRegex).isEmpty() ? defaultUnitPattern() : trim(uomRegex);
    const QString num = trim(numberRegex).isEmpty() ? defaultNumberPattern() : trim(numberRegex);
    QString row = trim(itemRowRegex);
    return row.replace(QStringLiteral("{UOM}"), QStringLiteral("(?i:") + uom + u')')
        .replace(QStringLiteral("{NUM}"), num)
        .replace(QStringLiteral("(?P<"), QStringLiteral("(?<"));
}

QString escapeForPattern(const QString &text)
{
    static const QString special = QStringLiteral("$()*+.?[\\]^{|}");
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

QString suggestVendorKey(const QString &text)
{
    QString k = text.toLower();
    k.replace(QString::fromUtf8("č"), QStringLiteral("c"))
        .replace(QString::fromUtf8("ć"), QStringLiteral("c"))
        .replace(QString::fromUtf8("ž"), QStringLiteral("z"))
        .replace(QString::fromUtf8("š"), QStringLiteral("s"))
        .replace(QString::fromUtf8("đ"), QStringLiteral("d"));
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression runs(QStringLiteral("_+"));
    static const QRegularExpression ends(QStringLiteral("^_|_$"));
    k.replace(other, QStringLiteral("_")).replace(runs, QStringLiteral("_")).replace(ends, QString());
    k = k.left(40);
    return k.isEmpty() ? QStringLiteral("vendor") : k;
}

namespace {

// A company's name without its legal form and punctuation, lower case:
// "TESMOR d.o.o." and "Tesmor d.o.o." both give "tesmor".
QString nameCore(const QString &name)
{
    static const QRegularExpression legalForm(QStringLiteral("\\b(?:j\\.?\\s*d\\.?\\s*o\\.?\\s*o|d\\.?\\s*o\\.?\\s*o|"
                                                             "d\\.?\\s*d|obrt|vl)\\b\\.?"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression notWord(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption);
    QString t = name.toLower();
    t.replace(legalForm, QStringLiteral(" "));
    t.replace(notWord, QStringLiteral(" "));
    return t.simplified();
}

// The company's name on a supplier's line: up to its legal form when it
// has one ("Elektro Sjever d.o.o." of "Elektro Sjever d.o.o., Radnička 48,
// OIB: 44455566677"), else what stands before the first comma or "OIB".
QString companyNameOf(const QString &line)
{
    static const QRegularExpression legalFormEnd(
        QStringLiteral("\\b(?:j\\.\\s*d\\.\\s*o\\.\\s*o|d\\.\\s*o\\.\\s*o|d\\.\\s*d)\\.?(?=$|[\\s,;])"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto m = legalFormEnd.match(line); m.hasMatch())
        if (const QString name = trim(line.left(m.capturedEnd())); !name.isEmpty())
            return name;
    static const QRegularExpression oib(QStringLiteral("\\bOIB\\b"), QRegularExpression::CaseInsensitiveOption);
    QString head = line;
    if (const auto m = oib.match(head); m.hasMatch())
        head = head.left(m.capturedStart());
    head = trim(head.section(u',', 0, 0));
    return head.isEmpty() ? line : head;
}

// A word of the document as a pattern: its text, its figures any figures, so
// that a pattern learned from one document reads the supplier's next one
// ("PDV 25%:" reads "PDV 13%:", a label never holds this document's number).
QString wordPattern(const QString &word)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    return escapeForPattern(word).replace(digits, QStringLiteral("\\d+"));
}

// The document number's pattern made from the document's own title line:
// the first line that begins with "Ponuda" and holds a figure, its words up
// to the first word with a digit (any case, any blanks), that word taken.
QString titleNumberPattern(const QStringList &lines)
{
    static const QRegularExpression title(QStringLiteral("^\\s*ponuda\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString &l : lines) {
        if (!l.contains(title))
            continue;
        const QStringList words = l.split(blanks, Qt::SkipEmptyParts);
        QStringList before;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const bool number = i > 0 && std::any_of(words[i].cbegin(), words[i].cend(), [](QChar c) { return c.isDigit(); });
            if (!number) {
                before << escapeForPattern(words[i]);
                continue;
            }
            return QStringLiteral("(?i)") + before.join(QStringLiteral("\\s*")) +
                   QStringLiteral("\\s*([A-Za-z0-9](?:[A-Za-z0-9/._-]*[A-Za-z0-9])?)");
        }
    }
    return {};
}

// The date pattern of the document's own dated line: the first line with
// a date that names it ("Datum: 16.12.2026", "Datum / Date: 14.03.2026"),
// its words before the date (any case, any blanks); a date on no such line
// gives the bare date; none, nothing.
QString datedLinePattern(const QStringList &lines)
{
    static const QRegularExpression date(QStringLiteral("\\b[0-3]\\d\\.[01]\\d\\.\\d{4}"));
    static const QRegularExpression named(QStringLiteral("\\bdatum"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString bare = QStringLiteral("([0-3]\\d\\.[01]\\d\\.\\d{4})");
    bool any = false;
    for (const QString &l : lines) {
        const auto m = date.match(l);
        if (!m.hasMatch())
            continue;
        any = true;
        const QString before = trim(l.left(m.capturedStart()));
        if (!before.contains(named))
            continue;
        // The label only, from its "Datum" on: what stands before it on the
        // line ("PONUDA 2026-118") is this document's, not the supplier's.
        const QStringList all = before.split(blanks, Qt::SkipEmptyParts);
        qsizetype from = 0;
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all[i].contains(named))
                from = i;
        QStringList words;
        for (const QString &w : all.mid(from))
            words << wordPattern(w);
        return QStringLiteral("(?i)") + words.join(QStringLiteral("\\s*")) + QStringLiteral("\\s*") + bare;
    }
    return any ? bare : QString();
}

// The labels of the totals among `lines` (a line that begins with a
// total's label and ends in an amount, a page's running total aside), each
// without its amount and currency, joined: "(?i)^\s*(?:Osnovica:|PDV\s+25%:)".
QString totalsLabelsPattern(const QStringList &lines)
{
    namespace dl = tesmor::docparse::lines;
    const QRegularExpression::PatternOptions caseless =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression labels(QString::fromUtf8(dl::kBaseTotal) + u'|' + QString::fromUtf8(dl::kVatTotal) +
                                               u'|' + QString::fromUtf8(dl::kGrandTotal),
                                           caseless);
    static const QRegularExpression carry(QString::fromUtf8(dl::kCarryOver), caseless);
    static const QRegularExpression amount(
        QString::fromUtf8("\\s*-?\\d{1,3}(?:[. \\x{00A0}\\x{202F}]?\\d{3})*,\\d{2}\\s*(?:€|EUR|kn)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList found;
    for (const QString &l : lines) {
        if (!l.contains(labels) || l.contains(carry))
            continue;
        const auto m = amount.match(l);
        if (!m.hasMatch())
            continue;
        const QString label = trim(l.left(m.capturedStart()));
        if (label.isEmpty())
            continue;
        QStringList words;
        for (const QString &w : label.split(blanks, Qt::SkipEmptyParts))
            words << wordPattern(w);
        const QString pattern = words.join(QStringLiteral("\\s+"));
        if (!found.contains(pattern))
            found << pattern;
    }
    if (found.isEmpty())
        return {};
    return QStringLiteral("(?i)^\\s*(?:") + found.join(u'|') + u')';
}

} // namespace

bool isOwnOrCustomerLine(const QString &line, const QString &ownCompanyName)
{
    static const QRegularExpression customer(QString::fromUtf8("^\\s*(?:kupac|naručitelj|narucitelj|primatelj|"
                                                               "isporuka\\s+za|za\\s+kupca)\\b"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::UseUnicodePropertiesOption);
    if (line.contains(customer))
        return true;
    const QString own = nameCore(ownCompanyName);
    if (own.isEmpty())
        return false;
    const QString text = u' ' + nameCore(line) + u' ';
    // The whole name, or its first word when that is a word of its own
    // (the brand: "Tesmor" of "Tesmor demo trgovina d.o.o.").
    const QString first = own.section(u' ', 0, 0);
    return text.contains(u' ' + own + u' ') || (first.size() >= 4 && text.contains(u' ' + first + u' '));
}

void prefillFromRaw(const QString &rawText, VendorProfile &profile, QString &sampleLine, const QString &ownCompanyName)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    QStringList lines;
    for (const QString &l : rawText.split(lineBreak))
        if (const QString t = trim(l); !t.isEmpty())
            lines << t;
    auto &f = profile.texts;

    static const QRegularExpression legalForm(QStringLiteral("d\\.o\\.o\\.?"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString vendorLine;
    for (const QString &l : lines)
        if (l.contains(legalForm) && !isOwnOrCustomerLine(l, ownCompanyName)) {
            vendorLine = l;
            break;
        }
    if (vendorLine.isEmpty())
        for (const QString &l : lines)
            if (!isOwnOrCustomerLine(l, ownCompanyName)) {
                vendorLine = l;
                break;
            }
    if (!vendorLine.isEmpty()) {
        f[key("vendor_name")] = companyNameOf(vendorLine);
        QString head = trim(vendorLine.section(u',', 0, 0));
        if (head.isEmpty())
            head = vendorLine;
        f[key("detect_regex")] = escapeForPattern(head).left(80);
        if (trim(f.value(key("vendor_key"))).isEmpty())
            f[key("vendor_key")] = suggestVendorKey(head);
    }

    // Suppliers print their headings in any case ("PONUDA br. 12").
    const auto anyLine = [&](const QString &part) {
        return std::any_of(lines.cbegin(), lines.cend(),
                           [&](const QString &l) { return l.contains(part, Qt::CaseInsensitive); });
    };
    if (anyLine(QStringLiteral("Ponuda broj"))) {
        f[key("doc_type_regex")] = QStringLiteral("(?i)Ponuda\\s+broj:\\s*(\\d+)");
        f[key("date_regex")] = QStringLiteral("(?i)Datum\\s+ponude:\\s*([0-3]\\d\\.[01]\\d\\.\\d{4})");
    } else if (anyLine(QStringLiteral("Ponuda"))) {
        f[key("doc_type_regex")] = QStringLiteral("(?i)Ponuda\\s+(?:br\\.?\\s*)?(\\d+)");
        f[key("date_regex")] =
            QStringLiteral("(?i)Ponuda\\s+(?:br\\.?\\s*)?\\d+\\s*([0-3]\\d\\.[01]\\d\\.\\d{4})");
    } else {
        f[key("date_regex")] = QStringLiteral("([0-3]\\d\\.[01]\\d\\.\\d{4})");
    }
    // The usual spellings above read "Ponuda broj: 117" and "Ponuda 4471";
    // a title they do not read ("Ponuda / Offer Nr. 2026-PO-00871", "PONUDA
    // broj P-2026/1193") gets a pattern of its own words and its number.
    if (const QString titled = titleNumberPattern(lines); !titled.isEmpty()) {
        const QRegularExpression usual(f.value(key("doc_type_regex")));
        const bool readsTitle = !f.value(key("doc_type_regex")).isEmpty() && usual.isValid() &&
                                std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) {
                                    const auto m = usual.match(l);
                                    return m.hasMatch() && m.captured(1) == QRegularExpression(titled).match(l).captured(1) &&
                                           !m.captured(1).isEmpty();
                                });
        if (!readsTitle)
            f[key("doc_type_regex")] = titled;
    }
    // A date pattern that reads no line of the document ("Datum: 16.12.2026"
    // beside "PONUDA 2026-118") gives way to one of the document's own dated
    // line: its words before the date.
    if (const QString dated = datedLinePattern(lines); !dated.isEmpty()) {
        const QRegularExpression usual(f.value(key("date_regex")));
        const bool reads = usual.isValid() && std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) {
                               return usual.match(l).hasMatch();
                           });
        if (!reads)
            f[key("date_regex")] = dated;
    }
    const auto header = std::find_if(lines.cbegin(), lines.cend(), &looksLikeItemsHeader);
    if (header != lines.cend())
        f[key("items_header_regex")] = itemsHeaderPatternOf(*header);
    else
        f[key("items_header_regex")] = anyLine(QStringLiteral("R. br")) ? QStringLiteral("(?i)^R\\.\\s*br\\.?$")
                                                                         : QStringLiteral("(?i)^Stavke\\s*$");
    // The end of the items: the labels of the totals the document prints
    // below its table ("Osnovica:", "PDV 25%:", "SVEUKUPNO EUR:").
    const QString totals = totalsLabelsPattern(header == lines.cend() ? lines : lines.mid(header - lines.cbegin() + 1));
    f[key("items_end_regex")] = totals.isEmpty() ? QString::fromUtf8("^(PDV:|Ukupno\\s*€?:)") : totals;
    // The usual units, and those the document's unit column prints beside
    // them ("PAUŠAL", "KOL"): a row of a unit the pattern lacks is no item.
    QStringList units{QStringLiteral("KOM"), QStringLiteral("KG"), QStringLiteral("L"),   QStringLiteral("M"),
                      QStringLiteral("M2"),  QStringLiteral("M3"), QStringLiteral("PAK"), QStringLiteral("SET"),
                      QStringLiteral("SAT"), QStringLiteral("USL")};
    for (const QString &u : unitsOfRows(lines))
        if (!units.contains(u.toUpper()))
            units << escapeForPattern(u.toUpper());
    f[key("uom_regex")] = QStringLiteral("(?:") + units.join(u'|') + QStringLiteral("|kom|kg|l|m)\\b");
    f[key("number_regex")] = QStringLiteral("-?") + defaultNumberPattern();

    // The sample is an item row: the first line the scanned row pattern
    // reads with the prefilled unit and number patterns; failing that a line
    // that begins with a row number and has a unit followed by a figure;
    // never the table's header, the shop's or the customer's line.
    const auto usable = [&](const QString &l) {
        return !looksLikeItemsHeader(l) && !isOwnOrCustomerLine(l, ownCompanyName);
    };
    const QRegularExpression scanned(rowPatternOf(scannedRowPattern(), f.value(key("uom_regex")),
                                                  f.value(key("number_regex"))));
    const QString unitWords = units.join(u'|');
    const QRegularExpression rowLike(QStringLiteral("^\\d{1,3}\\s+\\S.*\\b(?:%1)\\s+-?\\d").arg(unitWords),
                                     QRegularExpression::CaseInsensitiveOption);
    // A row without a row number: a unit and three numbers or more that end the line.
    const QRegularExpression unitAndNumbers(
        QStringLiteral("^\\S+\\s+\\S.*\\b(?:%1)\\s+-?\\d[\\d.,]*(?:\\s+-?\\d[\\d.,]*){2,}\\s*$").arg(unitWords),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression digit(QStringLiteral("\\d"));
    static const QRegularExpression unit(QStringLiteral("KOM|KG|L|M\\b"));
    for (const auto &fits : std::initializer_list<std::function<bool(const QString &)>>{
             [&](const QString &l) { return scanned.match(l).hasMatch(); },
             [&](const QString &l) { return l.contains(rowLike); },
             [&](const QString &l) { return l.contains(unitAndNumbers); },
             [&](const QString &l) { return l.contains(digit) && l.contains(unit); }}) {
        const auto found = std::find_if(lines.cbegin(), lines.cend(), [&](const QString &l) {
            return usable(l) && fits(withoutTrailingWords(l));
        });
        if (found != lines.cend()) {
            sampleLine = *found;
            break;
        }
    }
}

bool looksLikeItemsHeader(const QString &line)
{
    static const QStringList headings{
        QStringLiteral("rb"),      QStringLiteral("r.br"),     QStringLiteral("br"),       QString::fromUtf8("šifra"),
        QStringLiteral("sifra"),   QStringLiteral("naziv"),    QStringLiteral("opis"),     QStringLiteral("jmj"),
        QStringLiteral("jm"),      QString::fromUtf8("količina"), QStringLiteral("kolicina"), QStringLiteral("kol"),
        QStringLiteral("cijena"),  QStringLiteral("rabat"),    QStringLiteral("iznos"),    QStringLiteral("pdv"),
        QStringLiteral("ukupno"),  QStringLiteral("vrijednost")};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    int found = 0;
    for (QString word : line.split(blanks, Qt::SkipEmptyParts)) {
        while (word.endsWith(u'.') || word.endsWith(u':'))
            word.chop(1);
        // A row of figures is no header, however many words it has.
        if (word.isEmpty() || word.front().isDigit())
            return false;
        if (headings.contains(word.toLower()))
            ++found;
    }
    return found >= 3;
}

QString itemsHeaderPatternOf(const QString &line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words;
    for (const QString &w : line.split(blanks, Qt::SkipEmptyParts))
        words << escapeForPattern(w);
    if (words.isEmpty())
        return QString();
    return QStringLiteral("(?i)^\\s*") + words.join(QStringLiteral("\\s+")) + QStringLiteral("\\s*$");
}

QString mergePostprocessJson(const QString &text, const Json &extra)
{
    if (!extra.is_object() || extra.empty())
        return text;
    std::optional<Json> decoded = trim(text).isEmpty() ? std::optional<Json>(Json::object()) : tj::parse(text);
    if (!decoded || !decoded->is_object())
        return text;
    for (auto it = extra.begin(); it != extra.end(); ++it)
        (*decoded)[it.key()] = it.value();
    return tj::dumpText(*decoded);
}

ProfileTestInput profileTestInputOf(const VendorProfile &profile, const QString &text)
{
    return ProfileTestInput{.detectRegex = profile.text(key("detect_regex")),
                            .docTypeRegex = profile.text(key("doc_type_regex")),
                            .dateRegex = profile.text(key("date_regex")),
                            .uomRegex = profile.text(key("uom_regex")),
                            .numberRegex = profile.text(key("number_regex")),
                            .itemRowRegex = profile.text(key("item_row_regex")),
                            .text = text,
                            .itemsHeaderRegex = profile.text(key("items_header_regex")),
                            .itemsEndRegex = profile.text(key("items_end_regex")),
                            .ignoreRegex = profile.text(key("ignore_recap_line_regex"))};
}

namespace {

// The item rows the server reads in `text` with these patterns: the same
// lines, the same walk of the table.
qsizetype serverRowCount(const ProfileTestInput &in, RegexBudget &budget)
{
    namespace dl = tesmor::docparse::lines;
    const BoundedRegex row(rowPatternOf(in.itemRowRegex, in.uomRegex, in.numberRegex),
                           BoundedRegex::multiLine | BoundedRegex::dotAll);
    const auto typed = [](const QString &pattern) {
        return trim(pattern).isEmpty() ? std::optional<BoundedRegex>()
                                       : std::optional<BoundedRegex>(BoundedRegex(trim(pattern), BoundedRegex::multiLine));
    };
    const std::optional<BoundedRegex> header = typed(in.itemsHeaderRegex), end = typed(in.itemsEndRegex),
                                      ignore = typed(in.ignoreRegex);
    const auto fixed = [](const char *pattern) { return BoundedRegex(QString::fromUtf8(pattern), BoundedRegex::caseless); };
    const BoundedRegex base = fixed(dl::kBaseTotal), vat = fixed(dl::kVatTotal), grand = fixed(dl::kGrandTotal),
                       carry = fixed(dl::kCarryOver), page = fixed(dl::kPageMark), sum = fixed(dl::kSumLine);
    const auto by = [&budget](const BoundedRegex &re) {
        return [&re, &budget](const std::string &line) { return re.match(QString::fromStdString(line), budget).has_value(); };
    };
    const auto byTyped = [&](const std::optional<BoundedRegex> &re) -> std::function<bool(const std::string &)> {
        if (!re)
            return {};
        return by(*re);
    };
    const dl::LineTests tests{.row = by(row),
                              .header = byTyped(header),
                              .end = byTyped(end),
                              .ignore = byTyped(ignore),
                              .totals = [&](const std::string &line) { return by(base)(line) || by(vat)(line) || by(grand)(line); },
                              .carryOver = by(carry),
                              .pageMark = by(page),
                              .sum = by(sum),
                              .headed = header && header->match(in.text, budget).has_value()};
    qsizetype rows = 0;
    dl::walkItems(dl::textLinesOf(in.text.toStdString()), tests,
                  [&rows](size_t, dl::LineRole role) { rows += role == dl::LineRole::row; });
    return rows;
}

// The columns an item row may have after its unit, by their count: the
// layouts a supplier prints, the likelier first.
const QList<QStringList> &columnLayouts()
{
    static const QList<QStringList> layouts = [] {
        const auto l = [](const char *t) { return QString::fromLatin1(t).split(u' '); };
        return QList<QStringList>{
            l("qty vat_rate unit_price line_subtotal discount_percent discount_amount line_total"),
            l("qty vat_rate unit_price line_subtotal discount_percent line_total"),
            l("qty unit_price line_subtotal discount_percent discount_amount line_total"),
            l("qty vat_rate unit_price discount_percent discount_amount line_total"),
            l("qty vat_rate unit_price discount_percent line_total"),
            l("qty unit_price line_subtotal discount_percent line_total"),
            l("qty unit_price discount_percent discount_amount line_total"),
            l("qty unit_price vat_rate discount_percent line_total"),
            l("qty unit_price discount_percent line_total"),
            l("qty vat_rate unit_price line_total"),
            l("qty unit_price vat_rate line_total"),
            l("qty unit_price line_total"),
        };
    }();
    return layouts;
}

bool isRate(const QString &column) { return column == QLatin1String("vat_rate") || column == QLatin1String("discount_percent"); }

// The row pattern of a layout, in the server's dialect: the row number and
// the code where the sample has them, the name, the unit and the columns;
// the last number ends the line. A rate (VAT, discount) is never grouped,
// so "25 150,00" is a rate and a price.
QString rowPatternFor(const QStringList &columns, bool rowNo, bool code, bool codeCell, bool cells, bool wordCells)
{
    QString p = QStringLiteral("^");
    if (rowNo)
        p += QStringLiteral("(?P<row_no>\\d{1,3})\\s+");
    // A row whose cells stand apart (a tab between them, as the PDF's text
    // writes a table's row) has its code in a cell of its own, with or
    // without a digit ("UTI-SUKO" under "KAB-3X15"); in a row of blanks only
    // a word with a digit tells a code from the name's first word.
    if (code && codeCell)
        p += QStringLiteral("(?P<code>[A-Za-z0-9]+(?:[-/.][A-Za-z0-9]+)*)\\t\\s*");
    else if (code)
        p += QStringLiteral("(?P<code>(?=[A-Za-z0-9./-]*\\d)[A-Za-z0-9]+(?:[-/.][A-Za-z0-9]+)*)\\s+");
    // Between cells that stand apart a tab, so that a figure never runs
    // into the next cell's ("2" and "823,87" are no "2 823,87").
    const QString gap = cells ? QStringLiteral("\\s*\\t\\s*") : QStringLiteral("\\s+");
    p += QStringLiteral("(?P<name>.+?)") + gap + QStringLiteral("(?P<uom>{UOM})");
    for (const QString &c : columns)
        p += isRate(c) ? gap + QStringLiteral("(?P<%1>-?\\d{1,3}(?:,\\d+)?)%?").arg(c) : gap + QStringLiteral("(?P<%1>{NUM})").arg(c);
    // The last number ends the row (its currency may follow), but for
    // cells of words after it (a note) where the sample has them.
    p += QStringLiteral("\\s*(?:€|EUR)?");
    if (wordCells)
        p += QStringLiteral("(?:\\t\\s*(?!-?\\d)[^\\t\\n]*)*");
    return p + QStringLiteral("\\s*$");
}

// Whether the columns' values agree as a row's do: quantity × price is the
// amount before the discount, the discount's amount its percentage of it,
// the line's amount what is left (a price printed rounded moves a cent per
// piece); a VAT rate is one of a shop's.
bool sumsAgree(const QHash<QString, double> &v)
{
    const double qty = v.value(QStringLiteral("qty")), price = v.value(QStringLiteral("unit_price"));
    const double total = v.value(QStringLiteral("line_total"));
    const auto near = [&](double a, double b) { return std::fabs(a - b) <= 0.05 + std::fabs(qty) * 0.005 + std::fabs(b) * 0.001; };
    if (v.contains(QStringLiteral("vat_rate"))) {
        const double rate = v.value(QStringLiteral("vat_rate"));
        if (rate < 0 || rate > 30)
            return false;
    }
    const double subtotal = v.value(QStringLiteral("line_subtotal"), qty * price);
    if (!near(qty * price, subtotal))
        return false;
    const double discount = v.value(QStringLiteral("discount_percent"), 0);
    if (discount < 0 || discount >= 100)
        return false;
    const double cut = v.value(QStringLiteral("discount_amount"), subtotal * discount / 100);
    if (!near(subtotal * discount / 100, cut))
        return false;
    return near(subtotal - cut, total);
}

} // namespace

ProfileTestResult runProfileTest(const ProfileTestInput &in, RegexBudget &budget)
{
    ProfileTestResult r;
    if (isBlank(in.text))
        return r;
    try {
        if (const QString detect = trim(in.detectRegex); !detect.isEmpty())
            r.detect = BoundedRegex(detect, BoundedRegex::multiLine).match(in.text, budget) ? QStringLiteral("MATCH")
                                                                                           : QStringLiteral("NO MATCH");
        if (const QString p = trim(in.docTypeRegex); !p.isEmpty())
            r.docType = firstGroupOrWhole(p, in.text, budget);
        if (const QString p = trim(in.dateRegex); !p.isEmpty())
            r.date = firstGroupOrWhole(p, in.text, budget);
        if (!trim(in.itemRowRegex).isEmpty())
            r.rowCount = QString::number(serverRowCount(in, budget));
    } catch (const BoundedRegexError &e) {
        r.error = e.toString();
    }
    return r;
}

AutoScanResult autoScanItemRow(const AutoScanInput &in, RegexBudget &budget)
{
    AutoScanResult r;
    // The sample is one row: its first line that is not blank.
    QString sample;
    for (const QString &l : trim(in.sample).split(u'\n'))
        if (!isBlank(l)) {
            sample = trim(l);
            break;
        }
    if (sample.isEmpty()) {
        r.message = QStringLiteral("Zalijepi sample stavku.");
        return r;
    }
    // Cells of words after the row's figures (a note beside the amount)
    // are read past, not counted as figures.
    qsizetype wordCells = 0;
    if (sample.contains(u'\t'))
        sample = withoutTrailingWords(sample, &wordCells);
    try {
        const QString uom = trim(in.uomRegex).isEmpty() ? defaultUnitPattern() : trim(in.uomRegex);
        const QString num = trim(in.numberRegex).isEmpty() ? defaultNumberPattern() : trim(in.numberRegex);
        const BoundedRegex line(QStringLiteral("^(?:(\\d{1,3})\\s+)?(?:((?=[A-Za-z0-9./-]*\\d)[A-Za-z0-9]+(?:[-/.][A-Za-z0-9]+)*)\\s+)?"
                                               "(.+?)\\s+(")
                                    + uom + QStringLiteral(")\\b(.*)$"),
                                BoundedRegex::caseless);
        const auto m = line.match(sample, budget);
        if (!m) {
            r.outcome = AutoScanResult::Outcome::noRow;
            r.message = QString::fromUtf8("Ne mogu prepoznati šifru/naziv/UOM iz samplea.");
            return r;
        }
        const bool rowNo = m->hasGroup(1), code = m->hasGroup(2);
        // The row's cells stand apart (a tab between its name and its unit),
        // the code in a cell of its own (a tab follows it).
        const bool cells = sample.mid(m->ends[3], m->starts[4] - m->ends[3]).contains(u'\t');
        const bool codeCell = code && m->ends[2] < sample.size() && sample[m->ends[2]] == u'\t';
        if (BoundedRegex(num, BoundedRegex::none).count(m->captured(sample, 5), budget) < 3) {
            r.outcome = AutoScanResult::Outcome::tooFewNumbers;
            r.message = QString::fromUtf8("Nije pronađeno dovoljno brojčanih polja (najmanje 3: količina, cijena i "
                                          "iznos iza jedinice).");
            return r;
        }
        // Each layout whose pattern reads the sample, the first whose sums
        // agree; failing that the first that reads it.
        std::optional<std::pair<QStringList, BoundedRegex::Match>> chosen, fallback;
        QString chosenPattern, fallbackPattern;
        // Cells that stand apart are counted as cells.
        const qsizetype cellCount =
            cells ? m->captured(sample, 5).split(u'\t', Qt::SkipEmptyParts).size() : qsizetype(-1);
        for (const QStringList &columns : columnLayouts()) {
            if (cellCount >= 0 && columns.size() != cellCount)
                continue;
            const QString pattern = rowPatternFor(columns, rowNo, code, codeCell, cells, wordCells > 0);
            const BoundedRegex made(rowPatternOf(pattern, uom, num), BoundedRegex::multiLine | BoundedRegex::dotAll);
            const auto row = made.match(sample, budget);
            if (!row)
                continue;
            QHash<QString, double> values;
            for (const QString &c : columns)
                if (const auto v = tesmor::parseLooseNumber(row->captured(sample, made.groupNumber(c))))
                    values.insert(c, *v);
            if (!fallback) {
                fallback.emplace(columns, *row);
                fallbackPattern = pattern;
            }
            if (values.size() == columns.size() && sumsAgree(values)) {
                chosen.emplace(columns, *row);
                chosenPattern = pattern;
                break;
            }
        }
        const bool sumsChecked = chosen.has_value();
        if (!chosen) {
            chosen = fallback;
            chosenPattern = fallbackPattern;
        }
        if (!chosen) {
            // The pattern made must read the very line it was made from:
            // else saving it would read nothing while saying all is well.
            r.outcome = AutoScanResult::Outcome::noMatch;
            r.message = QString::fromUtf8("Auto-scan nije uspio: uzorak stavke koji bi nastao ne prepoznaje ni "
                                          "sample stavku (iza jedinice treba biti 3 do 7 brojeva, a jedinica i brojevi "
                                          "moraju odgovarati uom_regex i number_regex). Ništa nije promijenjeno.");
            return r;
        }
        const BoundedRegex made(rowPatternOf(chosenPattern, uom, num), BoundedRegex::multiLine | BoundedRegex::dotAll);
        Json seq = Json::array();
        QStringList shown;
        for (const QString &column : chosen->first) {
            const QString n = chosen->second.captured(sample, made.groupNumber(column));
            const qsizetype comma = n.lastIndexOf(u',');
            const int decimals = comma < 0 ? 0 : int(n.size() - comma - 1);
            r.decimals << decimals;
            seq.push_back(decimals);
            shown << QString::number(decimals);
        }
        r.outcome = AutoScanResult::Outcome::ok;
        r.columns = chosen->first;
        r.itemRowRegex = chosenPattern;
        const QString pp = trim(in.postprocessJson);
        r.postprocessJson = pp.contains(QStringLiteral("decimals_seq"))
                                ? in.postprocessJson
                                : mergePostprocessJson(pp, Json{{"decimals_seq", seq}});
        r.message = QStringLiteral("Auto-scan OK. decimals_seq: [%1]. Stupci: %2.")
                        .arg(shown.join(QStringLiteral(", ")), r.columns.join(QStringLiteral(", ")));
        if (!sumsChecked)
            r.message += QString::fromUtf8(" Zbrojevi stupaca se ne slažu (količina × cijena − rabat ≠ iznos): "
                                           "provjeri stupce.");
    } catch (const BoundedRegexError &e) {
        r.outcome = AutoScanResult::Outcome::failed;
        r.message = e.toString();
    }
    return r;
}

std::optional<QString> profileSaveProblem(const VendorProfile &profile)
{
    if (trim(profile.text(key("vendor_key"))).isEmpty())
        return QStringLiteral("Upiši vendor_key.");
    if (trim(profile.text(key("item_row_regex"))).isEmpty())
        return QString::fromUtf8(tesmor::docparse::lines::kNoRowPatternText);
    return std::nullopt;
}

std::optional<QString> payloadTooLong(const Json &payload, const QString &testText)
{
    namespace limits = tesmor::limits;
    for (const limits::FieldLimit *f : limits::vendorProfile::kProfile) {
        const std::string member(f->member);
        const QString text = payload.contains(member) && payload[member].is_string()
                                 ? QString::fromStdString(payload[member].get<std::string>())
                                 : QString();
        if (std::optional<QString> refusal = limits::tooLong(*f, text)) {
            if (f == &limits::vendorProfile::postprocess && !trim(testText).isEmpty())
                *refusal += QStringLiteral(" S njim se sprema i tekst iz Test boxa: skrati jedno od njih.");
            return refusal;
        }
    }
    return std::nullopt;
}

Json editorPayload(const VendorProfile &profile, const QString &testText)
{
    return profilePayload(profile, testText, Json(profile.enabled), true);
}

Json teachPayload(const VendorProfile &profile, const QString &testText)
{
    return profilePayload(profile, testText, Json(1), false);
}

ConfidenceBadge confidenceBadge(std::optional<double> confidence)
{
    ConfidenceBadge b;
    if (!confidence)
        return b;
    const double c = *confidence;
    b.present = true;
    QString label;
    if (c >= 0.85) {
        label = QStringLiteral("Visoka sigurnost");
        b.colour = QColor(0x22, 0xC5, 0x5E);
    } else if (c >= 0.6) {
        label = QStringLiteral("Provjeri stavke");
        b.colour = QColor(0xF5, 0x9E, 0x0B);
    } else {
        label = QStringLiteral("Niska sigurnost");
        b.colour = QColor(0xEF, 0x44, 0x44);
    }
    b.text = QStringLiteral("%1 (%2)").arg(label, tesmor::formatDecimalHr(c, 3));
    return b;
}

void refuseEmptyReading(ParsedDocResponse &result)
{
    if (!result.ok || !result.doc || !result.doc->items.isEmpty())
        return;
    result.ok = false;
    if (!result.code || isBlank(*result.code))
        result.code = QStringLiteral("NO_ITEMS");
    if (!result.error || isBlank(*result.error))
        result.error = QString::fromUtf8("U dokumentu nije pronađena nijedna stavka: provjeri uzorak stavke profila "
                                         "ili odaberi drugi profil.");
}

QString noItemsDraftText()
{
    return QString::fromUtf8("Draft nije spremljen: u dokumentu nije pročitana nijedna stavka.");
}

std::optional<QString> notAnOfferText(const ParsedDoc &doc)
{
    const QString type = trim(doc.docType.value_or(QString()));
    if (!type.isEmpty() && type.compare(QLatin1String("ponuda"), Qt::CaseInsensitive) != 0)
        return QString::fromUtf8("Dokument je %1, a ne ponuda: ne sprema se kao draft ponuda.").arg(type);
    const qsizetype negative = std::count_if(doc.items.begin(), doc.items.end(),
                                             [](const ParsedItem &it) { return it.qty && *it.qty < 0; });
    if (negative > 0)
        return QString::fromUtf8("Dokument nije ponuda: stavki s negativnom količinom (povrat robe ili odobrenje) "
                                 "ima %1. Ne sprema se kao draft ponuda.")
            .arg(tesmor::formatIntHr(negative));
    return std::nullopt;
}

QString errorDetail(const std::optional<ParsedDocResponse> &result)
{
    if (!result)
        return {};
    QStringList lines;
    if (result->error && !isBlank(*result->error))
        lines << trim(*result->error);
    if (result->detail && !isBlank(*result->detail))
        lines << trim(*result->detail);
    const QString file = trim(result->file.value_or(QString()));
    if (!file.isEmpty() || result->line) {
        QString l = QStringLiteral("file: ") + (file.isEmpty() ? QString::fromUtf8("—") : file);
        if (result->line)
            l += QStringLiteral(" (line %1)").arg(*result->line);
        lines << l;
    }
    // A code the error says in words is not shown as well.
    if (result->code && !isBlank(*result->code) && *result->code != QLatin1String("NO_ITEMS"))
        lines << QStringLiteral("code: ") + *result->code;
    return lines.join(u'\n');
}

std::optional<double> tryParseHr(const tesmor::TypedAmount &typed)
{
    // The cells write their own grouping with points, so "1.234" is what a
    // cell shows for 1234; "12.5" typed is twelve and a half.
    return typed.value();
}

QString numberCellText(std::optional<double> value)
{
    return value && std::isfinite(*value) ? tesmor::formatQtyHr(*value) : QString();
}

QString moneyCellText(std::optional<double> value)
{
    return value && std::isfinite(*value) ? tesmor::formatMoneyHr(*value) : QString();
}

QString moneyText(std::optional<double> value)
{
    return value ? tesmor::formatMoneyHrEur(*value) : QString::fromUtf8("—");
}

QString missingFromDraft(const ParsedDocResponse &result)
{
    QStringList parts;
    if (const qsizetype unread = result.unreadLines.size(); unread > 0) {
        parts << tesmor::formatIntHr(unread) + u' ' +
                     tesmor::countWordsHr(unread, QString::fromUtf8("redak stavki dokumenta nije pročitan"),
                                          QString::fromUtf8("retka stavki dokumenta nisu pročitana"),
                                          QString::fromUtf8("redaka stavki dokumenta nije pročitano"));
    }
    if (result.doc && !result.doc->items.isEmpty()) {
        const ParsedDoc &doc = *result.doc;
        // The items as edited: a line's amount, else its quantity at its
        // price less its discount.
        double net = 0, gross = 0;
        for (const ParsedItem &it : doc.items) {
            const double line = it.lineTotal ? *it.lineTotal
                                             : it.qty.value_or(0) * it.unitPrice.value_or(0) *
                                                   (1 - it.discountPercent.value_or(0) / 100);
            net += line;
            gross += line * (1 + it.vatRate.value_or(25) / 100);
        }
        // The document's net total (its base, or its total less its VAT);
        // failing that its total, against the items with or without VAT,
        // whichever it is nearer.
        std::optional<double> total;
        double sum = net;
        if (doc.vatBase)
            total = doc.vatBase;
        else if (doc.grandTotal && doc.vatAmount)
            total = *doc.grandTotal - *doc.vatAmount;
        else if (doc.grandTotal) {
            total = doc.grandTotal;
            sum = std::fabs(gross - *total) < std::fabs(net - *total) ? gross : net;
        }
        if (total && std::fabs(*total - sum) > 0.05)
            parts << QString::fromUtf8("zbroj stavki %1 razlikuje se od iznosa dokumenta %2 (razlika %3)")
                         .arg(moneyText(sum), moneyText(*total), moneyText(std::fabs(*total - sum)));
        else if (!total)
            parts << QString::fromUtf8("ukupni iznos dokumenta nije pročitan pa zbroj stavki nije provjeren");
    }
    return parts.join(QStringLiteral("; "));
}

DraftDetails draftDetailsOf(const ParsedDoc &doc, const std::optional<QString> &chosenSupplier)
{
    DraftDetails d;
    d.kupac = trim(doc.customerName.value_or(QString()));
    d.dobavljac = chosenSupplier && !isBlank(*chosenSupplier) ? trim(*chosenSupplier)
                                                              : trim(doc.vendorName.value_or(QString()));
    d.broj = trim(doc.docNo.value_or(QString()));
    return d;
}

std::optional<DraftOffer> draftOfferFrom(const ParsedDoc &doc, const std::optional<QString> &chosenSupplier,
                                         const QDateTime &now)
{
    const DraftDetails details = draftDetailsOf(doc, chosenSupplier);
    if (!details.complete())
        return std::nullopt;
    DraftOffer d;
    d.kupac = details.kupac;
    d.dobavljac = details.dobavljac;
    d.broj = details.broj;
    const QString date = trim(doc.date.value_or(QString()));
    const QDateTime read = date.isEmpty() ? QDateTime() : QDateTime::fromString(date, Qt::ISODate);
    d.datum = read.isValid() ? read.date() : now.date();
    d.stavke = draftItemsOf(doc);
    return d;
}

QString draftTotalsNote(const ParsedDoc &doc)
{
    std::optional<double> docGross = doc.grandTotal;
    if (!docGross && doc.vatBase && doc.vatAmount)
        docGross = *doc.vatBase + *doc.vatAmount;
    if (!docGross || doc.items.isEmpty())
        return {};
    double net = 0, gross = 0;
    for (const PonudaStavka &s : draftItemsOf(doc)) {
        net += s.iznos();
        gross += s.ukupno();
    }
    const auto cents = [](double v) { return std::llround(v * 100); };
    std::optional<double> docNet = doc.vatBase;
    if (!docNet && doc.vatAmount)
        docNet = *docGross - *doc.vatAmount;
    if (docNet && cents(net) != cents(*docNet)) {
        // The document's own line amounts add up to its base, the printed
        // prices do not (the supplier rounded each line its own way): the
        // offer keeps the printed prices and says what that makes. A base
        // the document's own lines miss is said by missingFromDraft.
        double lines = 0;
        for (const ParsedItem &it : doc.items) {
            if (!it.lineTotal)
                return {};
            lines += *it.lineTotal;
        }
        if (cents(lines) != cents(*docNet))
            return {};
        return QString::fromUtf8("Osnovica ponude bit će %1, a u dokumentu je %2 (razlika %3): stavke nose cijene "
                                 "kako su ispisane u dokumentu, a dobavljač je iznose redaka zaokružio drukčije.")
            .arg(moneyText(net), moneyText(*docNet), moneyText(std::fabs(net - *docNet)));
    }
    if (cents(gross) == cents(*docGross))
        return {};
    return QString::fromUtf8("Ukupno ponude s PDV-om bit će %1, a u dokumentu je %2 (razlika %3): ponuda "
                             "zaokružuje cijenu s PDV-om po komadu na cent pa je množi količinom. Osnovica je ista "
                             "kao u dokumentu (%4).")
        .arg(moneyText(gross), moneyText(*docGross), moneyText(std::fabs(gross - *docGross)), moneyText(net));
}

QList<PonudaStavka> draftItemsOf(const ParsedDoc &doc)
{
    QList<PonudaStavka> stavke;
    for (const ParsedItem &it : doc.items) {
        // The price the document prints is the item's price: a price made up
        // to give the line's amount to the cent (375,83 over 2 at 12 % is
        // 213,5397…) is a figure the supplier never offered. Where the
        // offer's own amount then differs from the document's, saving says
        // so (draftTotalsNote). Only a row without a price gets one from its
        // amount, to the cent.
        const double qty = it.qty.value_or(0), discount = it.discountPercent.value_or(0);
        double price = it.unitPrice.value_or(0);
        if (!it.unitPrice && it.lineTotal && std::isfinite(*it.lineTotal) && qty > 0 && discount < 100)
            price = std::round(*it.lineTotal / qty / (1 - discount / 100) * 100) / 100;
        stavke << PonudaStavka(it.name, it.code,
                                 PonudaStavka::Values{.kolicina = qty,
                                                      .kupcevRabat = 0,
                                                      .marza = 0,
                                                      .nabavna = price,
                                                      .napomena = QString(),
                                                      .pdv = it.vatRate.value_or(25),
                                                      .rabat = discount});
    }
    return stavke;
}

} // namespace ponude::docparse

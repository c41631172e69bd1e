#include "core/text/search_fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace tesmor::text {

namespace {

bool isMark(UChar32 c)
{
    const int8_t type = u_charType(c);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// Taken apart, without marks and invisible characters.
icu::UnicodeString bare(const icu::UnicodeString &s)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfkd = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status))
        throw std::runtime_error("no Unicode normalisation data");
    const icu::UnicodeString apart = nfkd->normalize(s, status);
    if (U_FAILURE(status))
        throw std::runtime_error("Unicode normalisation failed");
    icu::UnicodeString out;
    for (int32_t i = 0; i < apart.length(); i = apart.moveIndex32(i, 1)) {
        const UChar32 c = apart.char32At(i);
        if (!isMark(c) && !isInvisible(char32_t(c)))
            out.append(c);
    }
    return out;
}

// One character folded. Taking a text apart, leaving marks out and folding
// capitals each work a character at a time once no mark is left, so a
// text folds as its characters do.
std::string foldedCharacter(char32_t c)
{
    icu::UnicodeString s = bare(icu::UnicodeString(UChar32(c)));
    s.foldCase(U_FOLD_CASE_DEFAULT);
    // A folded capital may be a composed letter again ("ẞ" stays, "Ǆ" is "ǆ").
    s = bare(s);
    std::string out;
    s.toUTF8String(out);
    return out;
}

// The folded form of every character up to U+2FFF (the alphabets, their
// marks and the symbols a shop's texts hold), made once: a search folds
// every row it looks at. The rest is folded as it comes.
constexpr char32_t kTableEnd = 0x3000;
struct FoldedBmp
{
    struct Entry
    {
        std::uint8_t size = 0; // kLong: longer than `bytes`, folded each time
        char bytes[15] = {};
    };
    static constexpr std::uint8_t kLong = 0xFF;
    std::array<Entry, kTableEnd> entries;

    FoldedBmp()
    {
        for (char32_t c = 0; c < kTableEnd; ++c) {
            const std::string f = foldedCharacter(c);
            Entry &e = entries[c];
            if (f.size() > sizeof(e.bytes)) {
                e.size = kLong;
                continue;
            }
            e.size = std::uint8_t(f.size());
            f.copy(e.bytes, f.size());
        }
    }
};

const FoldedBmp &foldedBmp()
{
    static const FoldedBmp table;
    return table;
}

} // namespace

bool isInvisible(char32_t c)
{
    switch (u_charType(UChar32(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
        return true;
    default:
        return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    }
}

std::string searchFolded(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = p + utf8.size();
    const FoldedBmp *table = nullptr;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            // Letters and digits as they are, capitals small; controls left out.
            if (b >= 0x20 && b != 0x7F)
                out += char(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++p;
            continue;
        }
        // A well-formed sequence (no overlong form, no surrogate, nothing past
        // U+10FFFF); anything else is kept byte by byte.
        int extra = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        }
        bool whole = extra > 0 && end - p > extra && p[1] >= lo && p[1] <= hi;
        for (int i = 2; whole && i <= extra; ++i)
            whole = (p[i] & 0xC0) == 0x80;
        if (!whole) {
            out += char(b);
            ++p;
            continue;
        }
        char32_t c = b & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i)
            c = (c << 6) | (p[i] & 0x3F);
        p += extra + 1;
        if (c < kTableEnd) {
            if (!table)
                table = &foldedBmp();
            const FoldedBmp::Entry &e = table->entries[c];
            if (e.size != FoldedBmp::kLong) {
                out.append(e.bytes, e.size);
                continue;
            }
        }
        out += foldedCharacter(c);
    }
    return out;
}

} // namespace tesmor::text

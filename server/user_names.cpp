// User names: how one is stored and how two are compared. Names that look
// the same to a person are one name: capitals, composed and decomposed
// letters ("Ž" and "Z" with a combining caron) and blanks around it make no
// other name, and characters a person cannot see or that mix alphabets into
// a look-alike ("admin" with a zero-width space, a Latin name with one
// Cyrillic letter) are refused.
#include "server.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <memory>

namespace {

// The blanks trimmed from both ends of a text the user typed, the same set
// as the client's trimming (U+FEFF included).
bool isTrimmedBlank(UChar32 c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

icu::UnicodeString trimmedNfc(std::string_view text)
{
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    int32_t start = 0, end = s.length();
    while (start < end && isTrimmedBlank(s.char32At(start)))
        start = s.moveIndex32(start, 1);
    while (end > start && isTrimmedBlank(s.char32At(s.moveIndex32(end, -1))))
        end = s.moveIndex32(end, -1);
    s.retainBetween(start, end);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        throw std::runtime_error("no Unicode normalisation data");
    icu::UnicodeString out = nfc->normalize(s, status);
    if (U_FAILURE(status))
        throw std::runtime_error("Unicode normalisation failed");
    return out;
}

std::string utf8Of(const icu::UnicodeString &s)
{
    std::string out;
    s.toUTF8String(out);
    return out;
}

// A character no one sees or that moves text about: controls, format
// characters (zero-width spaces and joiners, direction marks, the soft
// hyphen), line and paragraph separators, what Unicode marks as ignorable
// (variation selectors, fillers), private and unassigned code points.
bool isInvisible(UChar32 c)
{
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
        return true;
    default:
        return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    }
}

// Whether the name mixes alphabets a reader takes for one another (Latin
// with Cyrillic, Greek or Cherokee); a name in one alphabet, or Latin with
// Chinese, Japanese or Korean, passes. The checker is set up once and then
// only read, which its library allows from any thread.
bool mixesLookAlikeScripts(const icu::UnicodeString &name)
{
    struct Checker
    {
        USpoofChecker *checker = nullptr;
        Checker()
        {
            UErrorCode status = U_ZERO_ERROR;
            checker = uspoof_open(&status);
            uspoof_setChecks(checker, USPOOF_RESTRICTION_LEVEL, &status);
            uspoof_setRestrictionLevel(checker, USPOOF_MODERATELY_RESTRICTIVE);
            if (U_FAILURE(status))
                throw std::runtime_error("no Unicode look-alike data");
        }
        ~Checker() { uspoof_close(checker); }
    };
    static const Checker checker;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t found = uspoof_check2UnicodeString(checker.checker, name, nullptr, &status);
    return U_FAILURE(status) || found != 0;
}

} // namespace

std::string userNameKey(std::string_view name)
{
    if (!isUtf8(name))
        return std::string(name);
    icu::UnicodeString s = trimmedNfc(name);
    // Every kind of space inside a name is the plain one.
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
        if (u_charType(s.char32At(i)) == U_SPACE_SEPARATOR)
            s.replace(i, U16_LENGTH(s.char32At(i)), UChar(0x20));
    s.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding may leave a letter and its mark apart ("ǰ"): composed again.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString out = icu::Normalizer2::getNFCInstance(status)->normalize(s, status);
    if (U_FAILURE(status))
        throw std::runtime_error("Unicode normalisation failed");
    return utf8Of(out);
}

UserNameCheck checkedUserName(std::string_view typed)
{
    UserNameCheck out;
    if (!isUtf8(typed)) {
        out.refusal = "Korisničko ime nije ispravan tekst";
        return out;
    }
    const icu::UnicodeString name = trimmedNfc(typed);
    for (int32_t i = 0; i < name.length(); i = name.moveIndex32(i, 1))
        if (isInvisible(name.char32At(i))) {
            out.refusal = "Korisničko ime ne smije sadržavati nevidljive ni kontrolne znakove";
            return out;
        }
    if (mixesLookAlikeScripts(name)) {
        out.refusal = "Korisničko ime ne smije miješati pisma (npr. latinicu i ćirilicu)";
        return out;
    }
    out.name = utf8Of(name);
    out.key = userNameKey(out.name);
    return out;
}

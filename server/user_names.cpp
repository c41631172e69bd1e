// User names: how one is stored and how two are compared. Names that look
// the same to a person are one name: capitals, composed and decomposed
// letters ("Ž" and "Z" with a combining caron), compatibility forms (a
// full-width "ａ"), letters a reader takes for one another (a dotless "ı"
// for "i": Unicode's confusables skeleton), blanks around it and runs of
// blanks inside it make no other name, and characters a person cannot see
// or that mix alphabets into a look-alike ("admin" with a zero-width space,
// a Latin name with one Cyrillic letter) are refused.
#include "server.h"

#include "core/text/search_fold.h"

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

// `text` trimmed of the client's blanks at both ends, every run of spaces
// inside it one plain space, and normalised: composed (NFC) for what is
// stored, or with compatibility forms folded too (NFKC) for comparing.
icu::UnicodeString tidied(std::string_view text, bool compatibility = false)
{
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *form =
        compatibility ? icu::Normalizer2::getNFKCInstance(status) : icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        throw std::runtime_error("no Unicode normalisation data");
    s = form->normalize(s, status);
    if (U_FAILURE(status))
        throw std::runtime_error("Unicode normalisation failed");
    int32_t start = 0, end = s.length();
    while (start < end && isTrimmedBlank(s.char32At(start)))
        start = s.moveIndex32(start, 1);
    while (end > start && isTrimmedBlank(s.char32At(s.moveIndex32(end, -1))))
        end = s.moveIndex32(end, -1);
    // Inside, a run of spaces of any kind is one plain space (a tab or a
    // line break stays, to be refused as a control character).
    icu::UnicodeString out;
    for (int32_t i = start; i < end; i = s.moveIndex32(i, 1)) {
        const UChar32 c = s.char32At(i);
        if (u_charType(c) != U_SPACE_SEPARATOR)
            out.append(c);
        else if (!out.endsWith(icu::UnicodeString(UChar(0x20))))
            out.append(UChar(0x20));
    }
    return out;
}

// The confusables checker: set up once and then only read, which its
// library allows from any thread.
const USpoofChecker *spoofChecker()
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
    return checker.checker;
}

std::string utf8Of(const icu::UnicodeString &s)
{
    std::string out;
    s.toUTF8String(out);
    return out;
}

// Whether the name mixes alphabets a reader takes for one another (Latin
// with Cyrillic, Greek or Cherokee); a name in one alphabet, or Latin with
// Chinese, Japanese or Korean, passes.
bool mixesLookAlikeScripts(const icu::UnicodeString &name)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t found = uspoof_check2UnicodeString(spoofChecker(), name, nullptr, &status);
    return U_FAILURE(status) || found != 0;
}

} // namespace

std::string userNameKey(std::string_view name)
{
    if (!isUtf8(name))
        return std::string(name);
    icu::UnicodeString s = tidied(name, true);
    // Both Turkish i's are the plain one: folded by the Turkish rules "I"
    // becomes "ı" and "İ" becomes "i" (by the default ones "İ" would be "i"
    // with a combining dot, which no look-alike rule takes away), and the
    // skeleton below makes "ı" an "i".
    s.foldCase(U_FOLD_CASE_EXCLUDE_SPECIAL_I);
    // Letters a reader takes for one another are one: "ı" is "i", "ɑ" is "a".
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(spoofChecker(), 0, s, skeleton, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("Unicode look-alike data failed");
    // The skeleton may hold capitals again (for "ſ", say): folded once more.
    skeleton.foldCase(U_FOLD_CASE_DEFAULT);
    return utf8Of(skeleton);
}

std::string tidyName(std::string_view text)
{
    return isUtf8(text) ? utf8Of(tidied(text)) : std::string(text);
}

UserNameCheck checkedUserName(std::string_view typed)
{
    UserNameCheck out;
    if (!isUtf8(typed)) {
        out.refusal = "Korisničko ime nije ispravan tekst";
        return out;
    }
    const icu::UnicodeString name = tidied(typed);
    for (int32_t i = 0; i < name.length(); i = name.moveIndex32(i, 1))
        if (tesmor::text::isInvisible(char32_t(name.char32At(i)))) {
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

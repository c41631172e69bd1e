#pragma once
// How every search compares texts, on the client and on the server alike:
// the text searched and the text typed are folded the same way, so a name
// is found however it was written. Plain C++ over ICU (no Qt): the stand-in
// server compiles it too.
#include <string>
#include <string_view>

namespace tesmor::text {

// A character no one sees or that moves text about: controls, format
// characters (zero-width spaces and joiners, direction marks, the soft
// hyphen), line and paragraph separators, what Unicode marks as ignorable
// (variation selectors, fillers), private and unassigned code points. User
// names refuse them; a search leaves them out.
bool isInvisible(char32_t c);

// `utf8` as a search compares it: compatibility forms and composed letters
// taken apart (NFKD), the marks that take them apart and the invisible
// characters (isInvisible) left out, capitals folded (Unicode's full case
// folding). "Elektro Márko d.o.o." written with a combining acute and a
// zero-width joiner, "ELEKTRO MARKO" and a full-width "ｍａｒｋｏ" fold to one
// text, and "Šibenik" is found by "sibenik". Bytes that are not UTF-8 are
// kept as they are.
std::string searchFolded(std::string_view utf8);

} // namespace tesmor::text

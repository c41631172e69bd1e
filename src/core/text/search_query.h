#pragma once
#include <QString>
#include <initializer_list>
#include <string>

namespace tesmor {

// What a user typed into a search, as every search looks for it: folded as
// the texts it is looked for in are (text::searchFolded, the server's
// searches' fold too), so "marko" finds "Elektro Márko d.o.o." however its
// accent was written, with a zero-width character in it or in capitals.
class SearchQuery
{
public:
    explicit SearchQuery(const QString &typed);
    // Nothing to look for (blank, or only marks and invisible characters):
    // finds everything.
    bool isEmpty() const { return m_folded.empty(); }
    // Whether one of `texts` holds it.
    bool foundIn(const QString &text) const;
    bool foundIn(std::initializer_list<QString> texts) const;

private:
    std::string m_folded;
};

} // namespace tesmor

#pragma once
// How many values hold one text's storage. Every copy of a record (a label
// cell among them) holds its texts, so the figure counts the copies kept
// of it wherever they are. The text must own its storage (made at run time,
// not a literal, which is shared by nobody): 0 for one that does not.
#include <QString>

inline int holdersOf(QString &text)
{
    const auto *d = text.data_ptr().d_ptr();
    return d ? d->ref_.loadRelaxed() : 0;
}

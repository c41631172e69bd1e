#pragma once
// The text a typed amount shows, read as a field that shows it would read it:
// for a test to compare and print. The program itself has no such reader.
#include "utils/typed_amount.h"

#include <QString>

namespace tesmor::test {

inline QString shownText(const tesmor::AmountText &text)
{
    struct Field
    {
        QString shown;
        QString text() const { return shown; }
        void setText(const QString &t) { shown = t; }
    } field;
    text.showIn(&field);
    return field.shown;
}

} // namespace tesmor::test

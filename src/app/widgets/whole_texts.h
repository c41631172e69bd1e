#pragma once
#include <QFont>
#include <QList>
#include <QString>

// A text a control paints itself that a user must read whole (an article
// number, a figure), with the font it is painted in and the width it is
// given there. A control that paints such texts says which, so that the
// layout checks measure them as they measure a label's text.
struct WholeText
{
    QString text;
    QFont font;
    double room = 0;
};

class PaintsWholeTexts
{
public:
    virtual QList<WholeText> wholeTexts() const = 0;

protected:
    ~PaintsWholeTexts() = default;
};

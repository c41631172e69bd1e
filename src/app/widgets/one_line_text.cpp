/*
 * Filters the application's events for the Polish event a widget gets before it is first shown,
 * and gives each line edit without a validator one that rewrites its text through oneLine.
 */
#include "app/widgets/one_line_text.h"

#include "app/widgets/app_filter.h"

#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QString>
#include <QValidator>

namespace {

// Takes every text and puts it on one line; the cursor stays after what it
// was after.
class OneLineValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        const QString before = input.left(pos);
        const QString line = oneLine(input);
        if (line != input) {
            // Measured on the converted text before the cursor, as CR LF shrinks to one character:
            // in "a\r\nb", position 3 becomes 2.
            pos = int(oneLine(before).size());
            input = line;
        }
        return Acceptable;
    }
};

class OneLineRule : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        if (e->type() != QEvent::Polish)
            return false;
        auto *edit = qobject_cast<QLineEdit *>(obj);
        if (edit && !edit->validator())
            edit->setValidator(new OneLineValidator(edit));
        return false;
    }
};

} // namespace

QString oneLine(const QString &text)
{
    // CR LF stands first in the pattern so that the pair gives one blank, not two.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}\\x{0B}\\x{0C}]"));
    if (!text.contains(breaks))
        return text;
    QString out = text;
    out.replace(breaks, QStringLiteral(" "));
    return out;
}

void lineBreaksBecomeBlanks() { installAppFilterOnce<OneLineRule>(); }

#include "app/widgets/typed_since_shown.h"

#include <QLineEdit>

TypedSinceShown::TypedSinceShown(QLineEdit *edit) : QObject(edit), m_edit(edit), m_shown(edit->text())
{
    // A text the program sets arrives with the modified flag cleared; the
    // user's own edits set it.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_edit && !m_edit->isModified())
            m_shown = text;
    });
}

bool TypedSinceShown::edited() const { return m_edit && m_edit->text() != m_shown; }

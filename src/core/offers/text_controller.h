#pragma once
#include <QString>
#include <utility>

// The editable text of one input field that belongs to a record rather than
// to a widget: a screen binds its field to it, and the record's own handlers
// refresh it. A copied record carries the texts along.
class TextController
{
public:
    TextController() = default;
    explicit TextController(QString text) : m_text(std::move(text)) {}
    const QString &text() const { return m_text; }
    void setText(QString text) { m_text = std::move(text); }

private:
    QString m_text;
};

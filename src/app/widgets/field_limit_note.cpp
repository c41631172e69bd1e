#include "app/widgets/field_limit_note.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/tesmor_paint_util.h"
#include "core/text/field_limit_check.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
const char *const kNoteProperty = "tesmorFieldLimitNote";
}

FieldLimitNote::FieldLimitNote(QWidget *editor, const tesmor::limits::FieldLimit &limit, QWidget *parent)
    : QLabel(parent), m_editor(editor), m_limit(&limit)
{
    setObjectName(QStringLiteral("limitNote"));
    setWordWrap(true);
    editor->setProperty(kNoteProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setMaxLength(limit.maxChars);
        connect(line, &QLineEdit::textChanged, this, &FieldLimitNote::update_);
    } else if (auto *multi = qobject_cast<QPlainTextEdit *>(editor)) {
        connect(multi, &QPlainTextEdit::textChanged, this, &FieldLimitNote::update_);
    }
    update_();
}

FieldLimitNote::~FieldLimitNote()
{
    if (m_editor && m_editor->property(kNoteProperty).value<QObject *>() == this)
        m_editor->setProperty(kNoteProperty, QVariant());
}

FieldLimitNote *FieldLimitNote::of(const QWidget *editor)
{
    return editor ? qobject_cast<FieldLimitNote *>(editor->property(kNoteProperty).value<QObject *>()) : nullptr;
}

void FieldLimitNote::update_()
{
    if (!m_editor)
        return;
    const auto *line = qobject_cast<const QLineEdit *>(m_editor.data());
    const auto *multi = qobject_cast<const QPlainTextEdit *>(m_editor.data());
    const QString t = line ? line->text() : multi ? multi->toPlainText() : QString();
    const auto refusal = tesmor::limits::tooLong(*m_limit, t);
    m_over = refusal.has_value();
    QString note;
    if (refusal)
        note = *refusal;
    else if (multi)
        note = tesmor::limits::counterText(*m_limit, t);
    else if (tesmor::limits::lengthOf(*m_limit, t) >= m_limit->maxChars || t.size() >= m_limit->maxChars)
        note = tesmor::limits::limitNote(*m_limit);
    setText(note);
    setFont(tesmor::ui::typeface(11.5, m_over ? 700 : 500));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_over ? TesmorTokens::iconDanger(this) : tesmor::ui::onSurface(this, 150, 140));
    setPalette(pal);
    // Shown without a parent it would be a window of its own: a note made
    // before its form places it shows with the form.
    if (parentWidget() || note.isEmpty())
        setVisible(!note.isEmpty());
}

void FieldLimitNote::changeEvent(QEvent *e)
{
    // The colours follow the theme.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::StyleChange)
        update_();
    QLabel::changeEvent(e);
}

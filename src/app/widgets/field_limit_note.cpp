#include "app/widgets/field_limit_note.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/one_line_text.h"
#include "core/text/field_limit_check.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>

namespace {
const char *const kNoteProperty = "tesmorFieldLimitNote";
}

// A single line's stop at its limit: every text that comes in (typed,
// pasted, dropped, set whole) is put on one line, as every line editor's
// is, and cut to the limit, the note told how much went. The toolkit's own
// maximum length would cut a paste before anyone could know what it held.
class FieldLimitStop : public QValidator
{
public:
    FieldLimitStop(FieldLimitNote *note, const QValidator *before, QObject *parent)
        : QValidator(parent), m_note(note), m_before(before)
    {
    }
    State validate(QString &input, int &pos) const override
    {
        State state = Acceptable;
        if (m_before) {
            state = m_before->validate(input, pos);
            if (state == Invalid)
                return state;
        }
        const QString start = input.left(pos);
        input = oneLine(input);
        pos = int(oneLine(start).size());
        if (m_note) {
            const qsizetype dropped = tesmor::limits::dropFromName(m_note->limit(), input, pos);
            const qsizetype cut = tesmor::limits::cutToLimit(m_note->limit(), input, pos);
            if (cut || dropped)
                m_note->cutBy(cut, dropped, input);
        }
        return state;
    }
    void fixup(QString &input) const override
    {
        if (m_before)
            m_before->fixup(input);
    }

private:
    QPointer<FieldLimitNote> m_note;
    QPointer<const QValidator> m_before;
};

FieldLimitNote::FieldLimitNote(QWidget *editor, const tesmor::limits::FieldLimit &limit, QWidget *parent)
    : QLabel(parent), m_editor(editor), m_limit(&limit)
{
    setObjectName(QStringLiteral("limitNote"));
    setWordWrap(true);
    editor->setProperty(kNoteProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // A stop of another note on this line (a field made again) gives way.
        const QValidator *before = line->validator();
        if (dynamic_cast<const FieldLimitStop *>(before))
            before = nullptr;
        line->setMaxLength(32767);
        auto *stop = new FieldLimitStop(this, before, line);
        m_stop = stop;
        line->setValidator(stop);
        connect(line, &QLineEdit::textChanged, this, &FieldLimitNote::textChanged_);
    } else if (auto *multi = qobject_cast<QPlainTextEdit *>(editor)) {
        // Several lines have no validator: what an edit brought is known
        // from the document, and cut once the edit is done.
        connect(multi->document(), &QTextDocument::contentsChange, this,
                [this](int position, int, int added) { m_lastEditEnd = position + added; });
        connect(multi, &QPlainTextEdit::textChanged, this, &FieldLimitNote::textsChanged_);
    }
    update_();
}

FieldLimitNote::~FieldLimitNote()
{
    if (m_editor && m_editor->property(kNoteProperty).value<QObject *>() == this)
        m_editor->setProperty(kNoteProperty, QVariant());
    // A field whose limit goes takes no stop of it along.
    if (auto *line = qobject_cast<QLineEdit *>(m_editor.data()); line && m_stop && line->validator() == m_stop)
        line->setValidator(nullptr);
    delete m_stop;
}

bool FieldLimitNote::stopsLine() const
{
    const auto *line = qobject_cast<const QLineEdit *>(m_editor.data());
    return line && m_stop && line->validator() == m_stop;
}

void FieldLimitNote::cutBy(qsizetype n, qsizetype dropped, const QString &result)
{
    m_leftOut = n;
    m_dropped = dropped;
    m_cutNow = true;
    m_cutText = result;
    update_();
}

void FieldLimitNote::textChanged_()
{
    // The next edit clears what the last cut said: told apart by the text,
    // not by a moment, so no pause between two edits is needed.
    const auto *line = qobject_cast<const QLineEdit *>(m_editor.data());
    if (!m_cutNow || !line || line->text() != m_cutText) {
        m_leftOut = 0;
        m_dropped = 0;
    }
    m_cutNow = false;
    update_();
}

void FieldLimitNote::textsChanged_()
{
    // The cut below is an edit of its own: it says nothing new.
    if (m_cutting)
        return;
    auto *multi = qobject_cast<QPlainTextEdit *>(m_editor.data());
    if (!multi)
        return;
    QString text = multi->toPlainText();
    const int editEnd = std::clamp(m_lastEditEnd, 0, int(text.size()));
    int kept = editEnd;
    const qsizetype before = text.size();
    const qsizetype cut = tesmor::limits::cutToLimit(*m_limit, text, kept);
    m_leftOut = cut;
    m_dropped = 0;
    if (cut > 0) {
        // What went: the end of what the edit brought (before `editEnd`),
        // then, past it, the end of the text. One step of undo with the edit.
        const qsizetype fromEdit = editEnd - kept;
        const qsizetype tailFrom = text.size() + fromEdit;
        QTextCursor c(multi->document());
        m_cutting = true;
        c.joinPreviousEditBlock();
        if (tailFrom < before) {
            c.setPosition(int(tailFrom));
            c.setPosition(int(before), QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        if (fromEdit > 0) {
            c.setPosition(kept);
            c.setPosition(editEnd, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        c.endEditBlock();
        m_cutting = false;
    }
    update_();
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
    const bool cut = m_leftOut > 0 || m_dropped > 0;
    if (refusal)
        note = *refusal;
    else if (m_leftOut > 0)
        note = tesmor::limits::leftOutText(*m_limit, m_leftOut);
    else if (m_dropped > 0)
        note = tesmor::limits::droppedText(*m_limit, m_dropped);
    else if (multi)
        note = tesmor::limits::counterText(*m_limit, t);
    else if (tesmor::limits::lengthOf(*m_limit, t) >= m_limit->maxChars || t.size() >= m_limit->maxChars)
        note = tesmor::limits::limitNote(*m_limit);
    setText(note);
    setFont(tesmor::ui::typeface(11.5, m_over || cut ? 700 : 500));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText,
                 m_over || cut ? TesmorTokens::iconDanger(this) : tesmor::ui::onSurface(this, 150, 140));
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

#pragma once
#include "core/text/field_limits.h"

#include <QLabel>
#include <QPointer>

// What a text field says below itself about its limit in the shared table
// (core/text/field_limits.h), and the stop that goes with it. Every field
// with a limit, one line (QLineEdit) or several (QPlainTextEdit), is held
// to it the same way: whatever comes in (typed, pasted, dropped, a text set
// whole) keeps what fits, and the note says in red how many characters were
// left out of which field, until the next edit. A single line says the
// limit once reached; several lines count towards it
// ("1.234 / 20.000 znakova"). A name (FieldLimit::Name) takes no
// character that reorders text, said the same way. A text the stop cannot hold (an address
// counted in bytes) is named as the server would refuse it, before anything
// is saved. Every field whose text the server stores has one;
// NeuField makes its own from its params, a plain editor's form places one
// under it.
class FieldLimitNote : public QLabel
{
    Q_OBJECT
public:
    FieldLimitNote(QWidget *editor, const tesmor::limits::FieldLimit &limit, QWidget *parent = nullptr);
    ~FieldLimitNote() override;
    const tesmor::limits::FieldLimit &limit() const { return *m_limit; }
    QWidget *editor() const { return m_editor; }
    bool overLimit() const { return m_over; }
    // Characters the last edit could not take (0 when it took all).
    qsizetype leftOut() const { return m_leftOut; }
    // Whether a single line stops at the limit: its validator is this note's
    // stop (one line's own validator, put in place later, would take it away).
    bool stopsLine() const;
    // The note of the editor `w`, nullptr when it has none.
    static FieldLimitNote *of(const QWidget *editor);

protected:
    void changeEvent(QEvent *e) override;

private:
    friend class FieldLimitStop;
    void update_();
    // The stop cut `n` characters out of the edit under way past the limit,
    // and dropped `dropped` a name does not take, which leaves the line
    // holding `result`.
    void cutBy(qsizetype n, qsizetype dropped, const QString &result);
    void textChanged_();
    // Several lines: the edit just made, held to the limit.
    void textsChanged_();

    QPointer<QWidget> m_editor;
    const tesmor::limits::FieldLimit *m_limit;
    QPointer<QObject> m_stop;
    bool m_over = false;
    qsizetype m_leftOut = 0;
    qsizetype m_dropped = 0; // a name's characters the last edit left out
    // The edit under way is the one cut, and the text it leaves: a cut that
    // changes nothing (a line full already) is no edit, and the next edit,
    // whatever text it leaves, clears what the cut said.
    bool m_cutNow = false;
    QString m_cutText;
    // Several lines: where the last change of the document ended, and the
    // cut under way.
    int m_lastEditEnd = 0;
    bool m_cutting = false;
};

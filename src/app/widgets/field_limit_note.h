#pragma once
#include "core/text/field_limits.h"

#include <QLabel>
#include <QPointer>

// What a text field says below itself about its limit in the shared table
// (core/text/field_limits.h), and the stop that goes with it: a single line
// (QLineEdit) stops at the limit and says it once reached; several lines
// (QPlainTextEdit) count towards it ("1.234 / 20.000 znakova") and name a
// text past it as the server would refuse it, before anything is saved.
// Every field whose text the server stores has one; NeuField makes its own
// from its params, a plain editor's form places one under it.
class FieldLimitNote : public QLabel
{
    Q_OBJECT
public:
    FieldLimitNote(QWidget *editor, const tesmor::limits::FieldLimit &limit, QWidget *parent = nullptr);
    ~FieldLimitNote() override;
    const tesmor::limits::FieldLimit &limit() const { return *m_limit; }
    QWidget *editor() const { return m_editor; }
    bool overLimit() const { return m_over; }
    // The note of the editor `w`, nullptr when it has none.
    static FieldLimitNote *of(const QWidget *editor);

protected:
    void changeEvent(QEvent *e) override;

private:
    void update_();

    QPointer<QWidget> m_editor;
    const tesmor::limits::FieldLimit *m_limit;
    bool m_over = false;
};

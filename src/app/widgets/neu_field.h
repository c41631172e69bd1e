#pragma once
#include "core/text/field_limits.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class NeuSurface;
class QLineEdit;
class QPlainTextEdit;
class QLabel;
class FieldLimitNote;
class QVariantAnimation;

// What the enter key does in a text input.
enum class TesmorInputAction { automatic, done, next, newline };
// The kind of text expected; on a desktop it only hints input methods, the
// field itself filters no characters.
enum class TesmorKeyboard { text, number, decimal, email, phone };

struct NeuFieldParams
{
    QString label;
    QString icon;                          // empty: no icon slot
    QWidget *suffix = nullptr;             // trailing control; the field takes it over
    std::optional<TesmorKeyboard> keyboard;
    TesmorInputAction textInputAction = TesmorInputAction::automatic;
    QPointer<QWidget> nextFocus;           // receives focus when editing completes
    std::function<void(const QString &)> onChanged;   // every edit by the user
    std::function<void()> onEditingComplete;          // enter; replaces the default
    std::function<void(const QString &)> onSubmitted; // enter, with the text
    // A press anywhere on the well (a day's calendar); Alt+Down and F4 in
    // the field do the same.
    std::function<void()> onTap;
    int maxLines = 1;
    bool enabled = true;
    std::optional<QColor> accent; // none: the scheme's secondary colour
    double corner = 16;
    bool showLabel = true;
    bool dense = false;
    Qt::Alignment textAlign = Qt::AlignLeft;
    std::optional<double> fontSize;
    QString hint;
    // The field's entry in the shared table of limits: one line or several,
    // the field keeps what fits of it and says below the well what was left
    // out (FieldLimitNote; the server refuses a longer text). Every field
    // whose text the server stores names one.
    const tesmor::limits::FieldLimit *limit = nullptr;
};

// The labelled soft-shadow text field of forms and search bars. The well
// sinks while the field has focus; the leading icon turns into an accent badge.
// The text lives in the editor, which callers reach through text()/setText()
// (setText does not count as an edit) or editor().
class NeuField : public QWidget
{
    Q_OBJECT
public:
    explicit NeuField(const NeuFieldParams &p = {}, QWidget *parent = nullptr);
    void setParams(const NeuFieldParams &p); // keeps the text and the focus

    QString text() const;
    void setText(const QString &t);
    QWidget *editor() const; // the QLineEdit, or the QPlainTextEdit when maxLines > 1
    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *textEdit() const { return m_multi; }
    const NeuFieldParams &params() const { return m_p; }
    // What the field says below its well about its limit ("" without one or
    // while a single line is short of it), and whether it says the text is
    // too long (FieldLimitNote).
    QString limitText() const;
    bool overLimit() const;
    // The refusal of the first of `fields` whose text is past its limit, as
    // the server would give it: what a form says instead of saving; that
    // field takes the focus and is brought into view (pointAtField).
    static std::optional<QString> refusalOf(const QList<NeuField *> &fields);

    bool hasFocus_() const { return m_hasFocus; }
    double iconFade() const; // 0: unfocused form, 1: focused form
    double wellDepth() const;
    NeuSurface *well() const { return m_well; }
    TesmorInputAction effectiveAction() const;
    double typeSize() const;
    QMargins wellPadding() const;

signals:
    void focusChanged(bool hasFocus);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void build();
    void applyLook();
    void completeEditing();
    void setHasFocus(bool f);
    void updateLimitNote();

    NeuFieldParams m_p;
    QWidget *m_label = nullptr;
    QWidget *m_labelGap = nullptr;
    NeuSurface *m_well = nullptr;
    QWidget *m_row = nullptr;
    QWidget *m_iconSlot = nullptr;
    QPointer<QWidget> m_placeholder;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    QPointer<QWidget> m_suffix;
    FieldLimitNote *m_note = nullptr; // the limit, under the well
    bool m_hasFocus = false;
    QVariantAnimation *m_fade = nullptr; // icon cross-fade, 0 = unfocused form
};

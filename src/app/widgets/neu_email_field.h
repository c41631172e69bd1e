#pragma once
#include "app/widgets/neu_field.h"

#include <QColor>
#include <QWidget>
#include <functional>

class FieldLimitNote;
class QLineEdit;

// An e-mail address field: a single-line input in a soft
// frame, sunk and tinted while focused, raised (higher on hover) otherwise,
// flat and read-only while disabled. It reads the form fields' params: the
// accent, the hint, Enter (`onEditingComplete`) and the entry in the shared
// table of limits, at which it stops and which it says below its frame.
class NeuEmailField : public QWidget
{
    Q_OBJECT
public:
    explicit NeuEmailField(const NeuFieldParams &p, QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_edit; }
    // What the field says below its frame about its limit ("" while short of it).
    QString limitText() const;
    void setFieldEnabled(bool enabled);
    bool isFieldEnabled() const { return m_enabled; }
    double depth() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QRectF frameRect() const;

    QColor m_accent;
    QLineEdit *m_edit;
    FieldLimitNote *m_note = nullptr;
    std::function<void()> m_onSubmit;
    bool m_enabled = true;
    bool m_hovered = false;
};

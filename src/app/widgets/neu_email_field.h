#pragma once
#include <QColor>
#include <QWidget>
#include <functional>

class QLineEdit;

// An e-mail address field: a single-line input in a soft
// frame, sunk and tinted while focused, raised (higher on hover) otherwise,
// flat and read-only while disabled. Enter calls the submit callback.
class NeuEmailField : public QWidget
{
    Q_OBJECT
public:
    NeuEmailField(QColor accent, const QString &hint, std::function<void()> onSubmit, QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_edit; }
    void setFieldEnabled(bool enabled);
    bool isFieldEnabled() const { return m_enabled; }
    double depth() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QColor m_accent;
    QLineEdit *m_edit;
    std::function<void()> m_onSubmit;
    bool m_enabled = true;
    bool m_hovered = false;
};

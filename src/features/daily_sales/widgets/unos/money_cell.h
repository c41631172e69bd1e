#pragma once
#include "app/widgets/guarded_page.h"
#include "utils/typed_amount.h"

#include <QColor>
#include <QWidget>
#include <functional>

class QLineEdit;

// The amount field of the sales entry card. Shows the stored amount in the
// Croatian format (1.234,50), reports every keystroke as a draft and commits a
// normalised value (1234.50) when the focus leaves or Enter is pressed.
class MoneyCell : public QWidget
{
    Q_OBJECT
public:
    using TextCallback = std::function<void(const tesmor::TypedAmount &)>;

    // Built within the takings page, whose leave check counts the cell's draft.
    MoneyCell(const leave_guard::GuardedPage &form, const tesmor::TypedAmount &value, TextCallback onDraft,
              TextCallback onCommit, bool enabled, int width, QColor accent, QWidget *parent = nullptr);

    // A new value from the caller; ignored while the cell has the focus.
    void setValue(const tesmor::TypedAmount &value);
    void setCellEnabled(bool enabled);
    // An accent that follows the theme (the series colours differ by theme).
    void setAccentFunction(std::function<QColor(const QWidget *)> f);
    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const;

    // Whether the cell holds a text that is no amount (its border says so,
    // its tooltip why).
    bool refused() const { return m_refused; }

public slots:
    void commitCurrentText();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void setTextProgrammatically(const QString &t);
    // Shows a stored text in its display form: empty stays empty, an amount
    // in the Croatian form (1.234,50), a text that is no amount as it is.
    void showStored(const tesmor::TypedAmount &value);
    void showRefusal();

    tesmor::TypedAmount m_value;
    TextCallback m_onDraft;
    TextCallback m_onCommit;
    QColor m_accent;
    std::function<QColor(const QWidget *)> m_accentFn;
    QLineEdit *m_edit;
    bool m_hadFocusOnPress = false;
    bool m_refused = false;
};

#pragma once
#include "app/widgets/neu_soft_button.h"

// The small soft question-mark button (tooltip "Pomoć") that opens the help
// dialog for its key, or the general text under its title.
class HelpActionButton : public NeuSoftButton
{
    Q_OBJECT
public:
    HelpActionButton(const QString &helpKey, const QString &title, bool compact = false, QWidget *parent = nullptr);
    QString helpKey() const { return m_key; }
    QString title() const { return m_title; }

private:
    QString m_key, m_title;
};

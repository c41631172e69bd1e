#pragma once
// The bar that floats at the bottom of a stock list while rows are selected:
// the counts with and without a suggestion and the bulk actions.
#include <QWidget>
#include <functional>

class DsText;
class NeuPill;
class TesmorPrimaryButton;
class QBoxLayout;

class SelectionStickyBar : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void()> onAddSuggested;
        std::function<void()> onAddToTarget;
        std::function<void()> onClearSelection;
    };
    explicit SelectionStickyBar(Callbacks cb, QWidget *parent = nullptr);
    void setState(int selectedCount, int withSuggestion, int withoutSuggestion, bool loading);

    QString countText() const;
    QString withText() const;
    QString withoutText() const;
    QList<TesmorPrimaryButton *> buttons() const { return {m_add, m_addTarget, m_clear}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    Callbacks m_cb;
    DsText *m_count;
    NeuPill *m_with;
    NeuPill *m_without;
    TesmorPrimaryButton *m_add;
    TesmorPrimaryButton *m_addTarget;
    TesmorPrimaryButton *m_clear;
    QBoxLayout *m_main;
    QBoxLayout *m_buttonRow;
};

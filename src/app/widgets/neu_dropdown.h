#pragma once
#include <QComboBox>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

// A drop-down of the filter bar: a tinted icon box and the choice inside a
// soft frame, raised while it can be used and flat while the view model is busy.
class NeuDropdown : public QWidget
{
    Q_OBJECT
public:
    NeuDropdown(const QString &icon, QWidget *parent = nullptr);
    QComboBox *combo() const { return m_combo; }
    // Entries (label, value as text); `current` is the shown value, or none.
    void setEntries(const QList<std::pair<QString, QString>> &entries, const QString &current, const QString &icon);
    void setHandler(std::function<void(const QString &value)> onChanged);
    // The closed box as wide as its longest entry, so that no choice is cut
    // (a drop-down in a row that wraps rather than squeezes).
    void setWideAsEntries(bool on);
    bool isChoosable() const { return bool(m_handler); }
    QString shownLabel() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void fitListToEntries();
    QString m_icon;
    QComboBox *m_combo;
    std::function<void(const QString &)> m_handler;
    bool m_updating = false;
    bool m_wideAsEntries = false;
};

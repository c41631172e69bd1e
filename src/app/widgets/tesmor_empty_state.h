#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

struct TesmorEmptyStateParams
{
    QString title;
    QString message; // not shown when blank
    QString icon;
    std::optional<QString> actionLabel;
    std::function<void()> onAction; // the button shows only with both
};

// The centred panel of an empty list or a failed load, with an optional retry.
class TesmorEmptyState : public QWidget
{
    Q_OBJECT
public:
    explicit TesmorEmptyState(const TesmorEmptyStateParams &p, QWidget *parent = nullptr);
    bool showsMessage() const { return m_message != nullptr; }
    QWidget *actionButton() const { return m_button; }

private:
    QWidget *m_message = nullptr;
    QWidget *m_button = nullptr;
};

#pragma once
// The failure of a list's newest load, in the list's place (listShows gives
// ListShows::failed): a title, why it failed, and "Pokušaj ponovno" that
// loads the list again. It stays until that next load, unlike a snack bar.
#include <QString>
#include <QWidget>
#include <functional>

class NeuIconAction;
class TesmorEmptyState;

class ListLoadFailure : public QWidget
{
    Q_OBJECT
public:
    explicit ListLoadFailure(std::function<void()> retry, QWidget *parent = nullptr);
    // The failure's text (the view model's load error).
    void setText(const QString &text);
    QString text() const { return m_text; }
    QWidget *retryButton() const;

private:
    std::function<void()> m_retry;
    QString m_text;
    TesmorEmptyState *m_panel = nullptr;
};

// "Pokušaj ponovno" beside a failure said in a line or a card above a page,
// where the panel above would not fit: loads again, and the load that comes
// through takes the failure away.
NeuIconAction *loadAgainAction(std::function<void()> retry, QWidget *parent = nullptr);

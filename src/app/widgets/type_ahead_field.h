#pragma once
#include "app/widgets/neu_field.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class DsText;
class NeuTypeAheadPopup;
class OneShotTimer;
class QScrollArea;
class QVBoxLayout;

// One entry of a suggestion list, already in words.
struct TypeAheadSuggestion
{
    QString title;
    QString subtitle; // empty: one line
    QString icon;     // empty: none
    bool stripe = false; // a 3 px accent stripe at the left edge
};

struct TypeAheadFieldParams
{
    NeuFieldParams field; // the text field itself; its onChanged still runs on every edit
    // Searches the query (the field's text as typed). Nothing comes back when
    // a newer query has taken over; a failure is shown in place of the list.
    std::function<QCoro::Task<std::optional<QList<TypeAheadSuggestion>>>(QString query)> search;
    std::function<void(int index)> onSelected;
    QString emptyText;
    int debounceMs = 300;
    int maxListHeight = 320;
    // Also searches at once when the field takes the focus.
    bool searchOnFocus = false;
};

// A text field with a suggestion list under it: the search starts 300 ms
// after the last keystroke (and, when asked for, as the field takes the focus), a spinner shows while it runs, and only the
// newest query's answer is shown ("Error: " and the failure's text when it
// fails). Only a typed text is searched: an empty field shows no list. The
// list floats over the window below the field (above it, or shorter, where
// the window ends first), takes no focus, and closes when the field loses the
// focus, on Escape, on a pick and by closeList(). Down and Up move through
// its entries (Down on a typed field with no list searches at once), Enter or
// a click picks one.
class TypeAheadField : public QWidget
{
    Q_OBJECT
public:
    explicit TypeAheadField(TypeAheadFieldParams p, QWidget *parent = nullptr);
    ~TypeAheadField() override;

    NeuField *field() const { return m_field; }
    QString text() const;
    void setText(const QString &t); // not an edit: no search
    void closeList();
    bool listShown() const;
    // The debounce (a real timer unless a test gives its own).
    void setDebounceTimer(std::unique_ptr<OneShotTimer> timer);

    // What the open list shows: "closed", "searching", "list", "empty" or "error".
    QString shows() const;
    QStringList shownTitles() const;
    QString shownMessage() const; // the empty or error text
    QWidget *suggestionWidget(int i) const;
    // The entry the arrow keys have reached (-1: none).
    int currentIndex() const;
    NeuTypeAheadPopup *popup() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void scheduleSearch();
    void searchNow();
    QCoro::Task<void> runSearch(QString query, quint64 generation);
    void showSearching();
    void showList(const QList<TypeAheadSuggestion> &items);
    void showMessage(const QString &text, const QString &kind);
    void openPopup();
    void setCurrent(int index);
    void pick(int index);
    void place();
    void watchAncestors();

    TypeAheadFieldParams m_p;
    NeuField *m_field;
    QPointer<NeuTypeAheadPopup> m_popup;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QScrollArea *m_scroll = nullptr;
    QList<QWidget *> m_tiles;
    QList<TypeAheadSuggestion> m_items;
    QString m_shows = QStringLiteral("closed");
    QString m_message;
    std::unique_ptr<OneShotTimer> m_debounce;
    quint64 m_generation = 0;
    int m_current = -1;
    QList<QPointer<QObject>> m_watched;
};

#pragma once
#include "features/primke/models/primke_models.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <optional>

class ListLoadFailure;
class DsText;
class NeuField;
class NeuIconAction;
class QStackedLayout;
class QTableView;

// The documents of one page in display order: the card's sort choice (none,
// or a column and a direction) stays when new pages arrive.
class PrimkeDocsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<PrimkaDocRow> rows);
    // Same column: the direction flips; another: that column, ascending.
    void setSort(int column);
    std::optional<int> sortColumn() const { return m_column; }
    bool ascending() const { return m_ascending; }
    const std::vector<PrimkaDocRow> &shown() const { return m_shown; }
    void setColours(std::function<QColor(int column)> colours) { m_colours = std::move(colours); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    static const int kWidths[7];

private:
    void resort();
    std::vector<PrimkaDocRow> m_rows;
    std::vector<PrimkaDocRow> m_shown;
    std::optional<int> m_column;
    bool m_ascending = true;
    std::function<QColor(int)> m_colours;
};

// "Sve primke": one server page of receipt documents in a fixed-height
// table, a search field owned by the screen, a local sort and the pager.
class PrimkeDocsTableCard : public QWidget
{
    Q_OBJECT
public:
    struct State
    {
        std::vector<PrimkaDocRow> docs;
        qint64 total = 0;
        qint64 page = 1;
        qint64 pageCount = 1;
        bool hasPrevious = false;
        bool hasNext = false;
        bool loading = false;
        std::optional<QString> error;
    };
    struct Actions
    {
        std::function<void()> onRefresh, onPrevious, onNext;
        std::function<void(const PrimkaDocRow &)> onOpen;
        std::function<void(const QString &)> onSearchChanged;
    };
    explicit PrimkeDocsTableCard(Actions actions, double tableHeight = 1062, QWidget *parent = nullptr);
    ~PrimkeDocsTableCard() override;
    void setState(const State &s);

    NeuField *searchField() const { return m_search; }
    QTableView *table() const { return m_table; }
    PrimkeDocsModel *model() const { return m_model; }
    QString pagerText() const;
    QString pillText() const;
    // What the table area shows: "loading", "error", "rows" or "empty".
    QString areaShows() const;
    QWidget *previousButton() const;
    QWidget *nextButton() const;
    QWidget *refreshButton() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void syncClear();
    void fitColumns();
    Actions m_actions;
    State m_state;
    NeuField *m_search;
    QWidget *m_clear;
    NeuIconAction *m_refresh;
    QStackedLayout *m_area;
    QWidget *m_loadingPage, *m_emptyPage;
    ListLoadFailure *m_errorPage;
    QTableView *m_table;
    PrimkeDocsModel *m_model;
    QWidget *m_pager;
    DsText *m_pagerText;
    DsText *m_pill;
    NeuIconAction *m_prev, *m_next;
};

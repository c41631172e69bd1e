#pragma once
// The card "Stavke": one page of stock rows as a wide table of 19 fixed
// columns (2,336 px) with a sortable header, rows selected by a click, two
// row buttons that put the line into the order draft, an empty state, a help
// dialog and a footer. It keeps no business state: the screen passes rows,
// sort, selection and the loading flag, and gets the user's actions back.
#include "core/stock/stock_models.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QStaticText>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>

class ListLoadFailure;
class DsText;
class QScrollBar;
class QStackedWidget;
class TesmorPrimaryButton;

namespace stock_table {

struct Column
{
    QString label;
    int width;
    QString sortKey; // empty: not sortable
    bool numeric;
};
const QList<Column> &columns();
// The column position of a server sort key; none for an unknown key.
std::optional<int> sortPosition(const QString &sortKey);
int totalWidth();
// The headings' font; a heading and the 8 px on each side fit its column.
QFont headerFont();

// The trend of the 30-day sales against a base: none when the change is 0.
struct Trend
{
    QString label; // "mj." or "god."
    bool up;
    int percent;     // absolute change, rounded
    QString tooltip; // "U odnosu na prethodni mjesec: +12.5%"
};
std::optional<Trend> trend(double sold, double base, bool yearAgo);
QColor trendColor(bool up, bool dark);
// The colour of the cover column; none for the muted text colour.
std::optional<QColor> coverageColor(const StockRow &r);
QColor reasonColor(const QString &reason);
QString coverText(double days);

} // namespace stock_table

class StockTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit StockTableModel(QObject *parent = nullptr);
    void setRows(QList<StockRow> rows);
    void setSort(const QString &sortBy, bool asc, bool loading);
    void setSelection(std::function<bool(const QString &sku)> isSelected);
    const StockRow &rowAt(int r) const { return m_rows[r]; }
    bool selected(int r) const { return m_isSelected && m_isSelected(m_rows[r].sku); }
    bool loading() const { return m_loading; }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // The text a cell shows (pills by their text).
    QString cellText(int row, int column) const;

    // What painting a row needs, worked out once per page: the columns are
    // of fixed width, so texts are cut to them here, not in every frame.
    struct RowLook
    {
        QStringList text;     // per column, already cut to its width
        QStringList nameLines; // "Naziv" in at most two lines
        QList<QStaticText> prepared;     // per column, laid out once
        QList<QStaticText> preparedName; // per name line
        std::optional<stock_table::Trend> trends[2]; // year ago, previous month
        QString trendText[2];
        std::optional<QColor> coverage;
        QColor reason;
    };
    const RowLook &look(int r) const { return m_looks[r]; }

private:
    QList<StockRow> m_rows;
    QList<RowLook> m_looks;
    QString m_sortBy;
    bool m_sortAsc = true;
    bool m_loading = false;
    std::function<bool(const QString &)> m_isSelected;
};

// The table itself: paints rows as soft bands and turns clicks into the
// card's callbacks.
class StockTableView : public QTableView
{
    Q_OBJECT
public:
    explicit StockTableView(StockTableModel *model, QWidget *parent = nullptr);
    StockTableModel *stockModel() const { return m_model; }
    std::function<void(int row)> onRowTap;
    std::function<void(int row, int button)> onRowButton; // 0 "Dodaj predloženo", 1 "Dodaj do cilja"
    // The rectangles of the two row buttons inside a cell of the last column.
    static QRect buttonRect(const QRect &cell, int button);

    // The keyboard's stop: a row (button -1) or one of its two buttons.
    int currentRow() const { return m_current; }
    int currentButton() const { return m_button; }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void setStop(int row, int button);

    StockTableModel *m_model;
    int m_current = -1;
    int m_button = -1;
};

class StockTableCard : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(const StockRow &, bool selected)> onToggleSelect;
        std::function<void(const QString &key)> onSort;
        std::function<void(const StockRow &)> onAddSuggested;
        std::function<void(const StockRow &)> onAddToTarget;
        std::function<void()> onClearFilters;
        std::function<void()> onRetry; // a failed load's "Pokušaj ponovno"
    };
    StockTableCard(Callbacks callbacks, QWidget *parent = nullptr);

    // `failure`: why the newest load failed (shown in the rows' place until
    // the next load).
    void setState(QList<StockRow> rows, bool loading, const QString &sortBy, bool sortAsc,
                  std::function<bool(const QString &)> isSelected, bool hasAnyFilter,
                  const std::optional<QString> &failure = std::nullopt);
    void scrollToTop(bool animated = false);

    StockTableView *view() const { return m_view; }
    // The sideways bar above the table, shown while columns lie out of view.
    QScrollBar *topScrollBar() const { return m_topBar; }
    StockTableModel *model() const { return m_model; }
    QWidget *emptyState() const;
    QWidget *topButton() const;
    QWidget *clearFiltersButton() const;
    QString footerText() const;
    bool loadingIndicatorShown() const;
    void showHelpDialog();

private:
    void onHeaderClicked(int section);

    Callbacks m_cb;
    StockTableModel *m_model;
    StockTableView *m_view;
    QStackedWidget *m_stack;
    QScrollBar *m_topBar;
    QWidget *m_empty;
    ListLoadFailure *m_failure;
    DsText *m_emptyTitle;
    DsText *m_emptyText;
    TesmorPrimaryButton *m_clearFilters;
    QWidget *m_loadingBox;
    DsText *m_footer;
    TesmorPrimaryButton *m_top;
    bool m_loading = false;
    bool m_hasAnyFilter = false;
};

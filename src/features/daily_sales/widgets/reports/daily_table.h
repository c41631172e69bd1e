#pragma once
#include "features/daily_sales/widgets/reports/report_types.h"

#include <QTableView>
#include <QWidget>

class DailyTableModel;
class DsText;
class QPushButton;
class QStackedLayout;
class QVariantAnimation;

// The view of the daily table: rounded, alternately shaded row boxes under
// fixed-width cells; the header is the first row of the scrolling body.
class DailyTableView : public QTableView
{
    Q_OBJECT
public:
    explicit DailyTableView(QWidget *parent = nullptr);
    // Fill of day row i (0 = first day): odd rows a little stronger.
    QColor rowFill(int dayIndex) const;

protected:
    void paintEvent(QPaintEvent *e) override;
};

// "Detalji po danima": every day of the report with retail, wholesale and total
// takings, the three sellers and the visitors; a row count and "Na vrh".
class DailyTable : public QWidget
{
    Q_OBJECT
public:
    DailyTable(int height, QWidget *parent = nullptr);
    void setStats(const PeriodStats &stats);

    DailyTableModel *model() const { return m_model; }
    DailyTableView *view() const { return m_view; }
    QString footerText() const;
    QPushButton *toTopButton() const { return m_toTop; }
    bool showsEmptyState() const;
    void scrollToTop();

private:
    void updateFooter();

    DailyTableModel *m_model;
    DailyTableView *m_view;
    QStackedLayout *m_stack;
    DsText *m_count;
    QPushButton *m_toTop;
    QVariantAnimation *m_scrollAnim;
};

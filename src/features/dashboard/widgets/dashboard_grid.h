#pragma once
#include <QList>
#include <QWidget>
#include <functional>

// Children in rows: the number per row follows the width (`columns`), each
// child's width in a row is in proportion to its weight, 12 px between
// children and between rows, children aligned at the top of their row.
class DashboardGrid : public QWidget
{
    Q_OBJECT
public:
    DashboardGrid(std::function<int(double)> columns, QWidget *parent = nullptr);
    void addWidget(QWidget *w, double weight = 1);
    // A 12 px gap after the last row too.
    void setTrailingGap(bool on);
    int columnsNow() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    int place(int width, bool apply) const;
    std::function<int(double)> m_columns;
    QList<QWidget *> m_items;
    QList<double> m_weights;
    bool m_trailing = false;
};

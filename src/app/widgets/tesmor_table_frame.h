#pragma once
#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

class QScrollArea;
class QScrollBar;
class NeuSurface;

struct TesmorTableColumn
{
    QString label;
    double width = 100;
    bool numeric = false; // label (and the column's numbers) aligned to the right
};

// The raised header row of a table: one cell per column, exactly the
// column's width, without gaps. Data rows use the same widths.
class TesmorTableHeaderRow : public QWidget
{
    Q_OBJECT
public:
    explicit TesmorTableHeaderRow(const QList<TesmorTableColumn> &columns, QMargins cellPadding = QMargins(10, 9, 10, 9),
                                  double corner = 12, QWidget *parent = nullptr);
    QRectF faceRect() const;
    // The rectangle the label of column i is drawn in (inside the cell padding).
    QRectF labelRect(int i) const;
    // The x where the label text of column i starts when drawn (after alignment and cutting).
    double labelTextLeft(int i) const;
    QString shownLabel(int i) const; // cut with an ellipsis when it does not fit
    QSize sizeHint() const override;

    static int shadowMargin();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<TesmorTableColumn> m_cols;
    QMargins m_pad;
    double m_corner;
};

struct TesmorTableFrameParams
{
    QString title;
    QString icon;
    QColor accent;
    QMargins padding{14, 14, 14, 12};
    double minWidth = 0;
    bool isEmpty = false;
    QWidget *empty = nullptr;  // shown when isEmpty
    QWidget *footer = nullptr; // under the table
    QWidget *body = nullptr;   // header row and data rows
};

// A titled soft-shadow frame around a table that scrolls both ways, with an
// empty state and a footer. The scroll bars, whose handles always show, are
// added once the first frame has been drawn.
class TesmorTableFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TesmorTableFrame(const TesmorTableFrameParams &p, QWidget *parent = nullptr);
    void setParams(const TesmorTableFrameParams &p);

    bool firstFrameDone() const { return m_firstFrameDone; }
    QScrollArea *horizontalArea() const { return m_hArea; }
    QScrollArea *verticalArea() const { return m_vArea; }
    bool scrollBarsShown() const;
    QWidget *titleWidget() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;

private:
    void rebuild();
    QWidget *_scrollBody();

    TesmorTableFrameParams m_p;
    bool m_firstFrameDone = false;
    bool m_rebuildScheduled = false;
    bool m_hadScrollViews = false;
    QWidget *m_title = nullptr;
    NeuSurface *m_area = nullptr;
    QWidget *m_stack = nullptr;
    QPointer<QScrollArea> m_hArea, m_vArea;
};

#pragma once
#include "app/widgets/tesmor_pressable.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class DsSpinner;
class DsText;
class NeuPill;
class NeuProgressIndeterminate;
class NeuSoftButton;
class ProductDetailsVM;
class QScrollArea;
class QVBoxLayout;
struct SaleRecord;

// A tappable column heading of the lines table.
class ProductLinesHeading : public TesmorPressable
{
    Q_OBJECT
public:
    ProductLinesHeading(int width, bool numeric, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    bool m_numeric;
};

// One sold line: a flat bar with the six cells.
class ProductLinesRow : public QWidget
{
    Q_OBJECT
public:
    explicit ProductLinesRow(const SaleRecord &line, QWidget *parent = nullptr);
    QString cellText(int column) const { return m_texts.value(column); }
    QColor cellColor(int column) const;
    // The rectangle of a cell, in the row's coordinates.
    QRectF cellRect(int column) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QStringList m_texts;
    double m_profit;
};

// The article's sold lines, a page at a time: the title with the page pill
// and a busy mark, the table (headings sort, both scrollbars always shown)
// and the pager. It holds no data: it shows the view model and sends every
// sort and page tap to it. Not shown while no page has been loaded.
class ProductLinesTable : public QWidget
{
    Q_OBJECT
public:
    explicit ProductLinesTable(ProductDetailsVM *vm, QWidget *parent = nullptr);

    ProductLinesHeading *heading(int column) const { return m_headings.value(column); }
    QList<ProductLinesRow *> rows() const { return m_rows; }
    NeuSoftButton *previousButton() const { return m_prev; }
    NeuSoftButton *nextButton() const { return m_next; }
    NeuPill *pill() const { return m_pill; }
    DsText *pagerLabel() const { return m_pager; }
    NeuProgressIndeterminate *progressBar() const { return m_progress; }
    DsSpinner *spinner() const { return m_spinner; }
    QScrollArea *scrollArea() const { return m_scroll; }

    void sync();

private:
    void rebuildRows();

    QPointer<ProductDetailsVM> m_vm;
    NeuPill *m_pill;
    DsSpinner *m_spinner;
    NeuProgressIndeterminate *m_progress;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rowsLayout;
    QList<ProductLinesHeading *> m_headings;
    QList<ProductLinesRow *> m_rows;
    DsText *m_pager;
    NeuSoftButton *m_prev;
    NeuSoftButton *m_next;
    quint64 m_shownRevision = 0;
};

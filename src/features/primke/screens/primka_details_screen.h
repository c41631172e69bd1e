#pragma once
#include <QWidget>

class NeuField;
class PrimkaDetailsVM;
class PrimkeApi;
class QStackedLayout;
class QTableView;
class QVBoxLayout;
class TesmorNeuAppBar;

// One goods-receipt document: supplier, date and place, its line count and
// value, and its lines with a local search; a tap on a line copies its SKU.
// Pushed on the page stack by the receipts screen.
class PrimkaDetailsScreen : public QWidget
{
    Q_OBJECT
public:
    PrimkaDetailsScreen(PrimkeApi &api, qint64 docNo, QString docDate, qint64 supplierId, QWidget *parent = nullptr);
    ~PrimkaDetailsScreen() override;

    PrimkaDetailsVM *vm() const { return m_vm; }
    QTableView *linesTable() const { return m_table; }
    NeuField *searchField() const { return m_search; }
    QString shownText() const;
    QString titleText() const;
    // What the body shows: "loading", "error", "missing" or "document".
    QString bodyShows() const;

private:
    void sync();
    void copySku(const QString &sku);

    PrimkaDetailsVM *m_vm;
    TesmorNeuAppBar *m_bar = nullptr;
    QWidget *m_barHost;
    QStackedLayout *m_pages;
    QWidget *m_loading, *m_errorHost, *m_missing, *m_document;
    QWidget *m_headerHost;
    NeuField *m_search;
    QWidget *m_tableHost;
    QTableView *m_table;
    class LinesModel;
    LinesModel *m_model;
    QWidget *m_shownRow;
    class DsText *m_shown;
    class DsText *m_noLines;
    QString m_title;
};

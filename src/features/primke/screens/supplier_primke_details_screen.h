#pragma once
#include <QWidget>

class DsText;
class NeuField;
class PrimkeApi;
class QStackedLayout;
class QVBoxLayout;
class SupplierSkusVM;
class TesmorNeuAppBar;

// What the shop received from one supplier, article by article, 40 a page,
// searched on the server; a tap on a tile copies its SKU. Pushed on the page
// stack by the receipts screen.
class SupplierPrimkeDetailsScreen : public QWidget
{
    Q_OBJECT
public:
    SupplierPrimkeDetailsScreen(PrimkeApi &api, qint64 supplierId, QWidget *parent = nullptr);
    ~SupplierPrimkeDetailsScreen() override;

    SupplierSkusVM *vm() const { return m_vm; }
    NeuField *searchField() const { return m_search; }
    QString countText() const;
    QString titleText() const { return m_title; }
    QString bodyShows() const;
    QList<QWidget *> tiles() const { return m_tiles; }
    QWidget *pager() const { return m_pager; }
    QWidget *nextButton() const;
    QWidget *previousButton() const;

private:
    void sync();
    void copySku(const QString &sku);

    SupplierSkusVM *m_vm;
    TesmorNeuAppBar *m_bar = nullptr;
    QWidget *m_barHost;
    QStackedLayout *m_pages;
    QWidget *m_loading, *m_errorHost, *m_content;
    NeuField *m_search;
    DsText *m_count;
    QVBoxLayout *m_list;
    QWidget *m_pager;
    DsText *m_pageText;
    class NeuIconAction *m_prev, *m_next;
    QList<QWidget *> m_tiles;
    QString m_title;
    bool m_barLoading = false;
};

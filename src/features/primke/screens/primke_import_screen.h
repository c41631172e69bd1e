#pragma once
#include "core/imports/import_screen.h"

#include <QString>
#include <QWidget>
#include <optional>

class NeuField;
class NeuUploadOverlay;
class PrimkeApi;
class PrimkeDocsTableCard;
class PrimkeImportCard;
class PrimkeImportVM;
class Preferences;
class QLabel;
class QVBoxLayout;
class TesmorKpiWrap;
class DsText;
class NeuSurface;

// The goods-receipts screen: import files, delete a year, and browse the
// imports, totals, suppliers and receipt documents. Its state lives in
// PrimkeImportVM; this widget shows it and reports the user's actions.
class PrimkeImportScreen : public QWidget, public imports::ImportScreen
{
    Q_OBJECT
public:
    imports::ImportFlow &importFlow() override;
    PrimkeImportScreen(PrimkeApi &api, Preferences &prefs, QWidget *parent = nullptr);
    ~PrimkeImportScreen() override;

    PrimkeImportVM *vm() const { return m_vm; }
    PrimkeImportCard *importCard() const { return m_card; }
    PrimkeDocsTableCard *docsCard() const { return m_docs; }
    TesmorKpiWrap *kpis() const { return m_kpis; }
    NeuUploadOverlay *overlay() const { return m_overlay; }
    NeuField *supplierSearch() const { return m_supplierSearch; }
    QWidget *supplierGrid() const { return m_grid; }
    QString supplierCountText() const;
    QWidget *errorStrip() const { return m_errorHost; }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void sync();
    void rebuildError();
    void rebuildGrid();
    void openSupplier(qint64 id);
    void openDoc(qint64 docNo, const QString &date, qint64 supplierId);

    PrimkeApi &m_api;
    PrimkeImportVM *m_vm;
    QWidget *m_body;
    QWidget *m_column;
    QWidget *m_content;
    QWidget *m_errorHost;
    // The error the strip says and the theme it was tinted for: made again
    // only when one changes, so a press on its buttons is not lost to a
    // render in between.
    std::optional<QString> m_shownError;
    bool m_shownDark = false;
    PrimkeImportCard *m_card;
    TesmorKpiWrap *m_kpis;
    DsText *m_supplierCount;
    NeuField *m_supplierSearch;
    QWidget *m_supplierProgress;
    QWidget *m_grid;
    PrimkeDocsTableCard *m_docs;
    QWidget *m_dragHint;
    DsText *m_dragText;
    NeuUploadOverlay *m_overlay;
    QWidget *m_appRefresh;
    int m_gridColumns = 0;
    bool m_gridBusy = false;
    const void *m_gridSource = nullptr;
    size_t m_gridCount = 0;
};

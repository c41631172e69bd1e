#pragma once
// The "Narudžba" tab: the local order draft as a summary card and one card
// per supplier, with editable quantities, copy to the clipboard, XLSX and CSV
// export, clear and send. It never changes the draft itself: every change
// goes back through a callback and the screen hands in the new draft.
#include "core/stock/stock_models.h"
#include "features/zaliha_i_narudzbe/utils/draft_exporter.h"
#include "utils/file_opener.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class NeuPill;
class Preferences;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

class StockOrdersTab : public QWidget
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void()> clearDraft;
        std::function<void(const QString &sku)> removeLine;
        std::function<void(const QString &sku, qint64 qty)> updateQty;
        std::function<void()> submit;
    };
    StockOrdersTab(Callbacks cb, Preferences &prefs, QWidget *parent = nullptr);

    void setDraft(QList<OrderDraftLine> draft, const QString &status);
    // The folder chooser and the file opener (tests answer them).
    void setFolderChooser(DraftExporter::ChooseFolder f) { m_choose = std::move(f); }
    void setOpener(FileOpener f) { m_open = std::move(f); }

    QCoro::Task<void> exportDraft(DraftExporter::Format format);
    void copyGroup(int groupIndex);
    // The quantity field of a line (kept for the life of the tab).
    QLineEdit *qtyField(const QString &sku) const { return m_qty.value(sku); }
    bool showsEmptyView() const;
    QStringList cardTitles() const;
    QWidget *content() const;
    // Applies a pending rebuild at once (tests).
    void rebuildNow();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void scheduleRebuild();
    void rebuild();
    void commitQty(const QString &sku);
    QWidget *summaryCard();
    QWidget *supplierCard(int index);
    QLineEdit *qtyEditor(const OrderDraftLine &line);

    Callbacks m_cb;
    Preferences &m_prefs;
    DraftExporter::ChooseFolder m_choose;
    FileOpener m_open;
    QList<OrderDraftLine> m_draft;
    QString m_status = QStringLiteral("draft");
    QHash<QString, QLineEdit *> m_qty;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_content;
    // The summary with the draft's buttons, made once and moved into each
    // rebuilt content: a press on "Pošalji / Spremi" keeps its work (and so
    // the button stays inert) while the draft it sends changes on screen.
    QWidget *m_summary = nullptr;
    NeuPill *m_statusPill = nullptr;
    NeuPill *m_linesPill = nullptr;
    NeuPill *m_qtyPill = nullptr;
    NeuPill *m_valuePill = nullptr;
    bool m_rebuildPending = false;
};

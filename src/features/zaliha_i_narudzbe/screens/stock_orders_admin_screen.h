#pragma once
// "Narudžbe": administrators and managers follow the submitted purchase
// orders: the list beside the selected order with its lines per supplier,
// status changes, quantity and note edits, deletion, the four exports and
// the supplier inquiry. All state lives in StockOrdersAdminVM.
#include <QWidget>

class StockApi;
class StockOrdersAdminVM;
class Preferences;
class QBoxLayout;
class QScrollArea;
class QVBoxLayout;
class NeuField;

class StockOrdersAdminScreen : public QWidget
{
    Q_OBJECT
public:
    // Tests start the first load themselves.
    StockOrdersAdminScreen(StockApi &api, Preferences &prefs, bool startLoading = true, QWidget *parent = nullptr);
    ~StockOrdersAdminScreen() override;

    StockOrdersAdminVM &vm() const { return *m_vm; }
    bool isSideBySide() const { return m_sideBySide; }
    QWidget *listPanel() const { return m_listPanel; }
    QWidget *detailPanel() const { return m_detailPanel; }
    NeuField *noteField() const { return m_note; }
    NeuField *qtyField(qint64 lineId) const;
    // The supplier inquiry of the loaded order's group `index`.
    void openInquiry(int groupIndex);

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void build(StockApi &api, Preferences &prefs, bool startLoading);
    void refresh();
    void rebuildList();
    void rebuildDetail();
    void applyLayout();
    QWidget *buildListHeader();
    QWidget *buildEntry(int index);
    QWidget *buildDetailHeader();
    QWidget *buildLinesCard();

    StockOrdersAdminVM *m_vm = nullptr;
    StockApi *m_api = nullptr;
    Preferences *m_prefs = nullptr;
    QBoxLayout *m_split = nullptr;
    QWidget *m_listPanel = nullptr;
    QVBoxLayout *m_listCol = nullptr;
    QWidget *m_detailPanel = nullptr;
    QScrollArea *m_detailScroll = nullptr;
    QVBoxLayout *m_detailCol = nullptr;
    NeuField *m_note = nullptr;
    QList<std::pair<qint64, NeuField *>> m_qtyFields;
    QString m_listSignature;
    QString m_detailSignature;
    bool m_sideBySide = true;
};

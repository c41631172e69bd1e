#pragma once
// The card "Filteri": search, presets, quick chips, priority and class, the
// advanced section and a summary. It holds no filter state: it shows the view
// model's values and hands every change to it.
#include "utils/typed_amount.h"

#include <QWidget>
#include <optional>

class StockOverviewVM;
class NeuField;
class NeuDropdown;
class TesmorMetricChip;
class TesmorPrimaryButton;
class DsText;
class QBoxLayout;
class QToolButton;
class NeuProgressIndeterminate;

class StockFiltersPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StockFiltersPanel(StockOverviewVM &vm, QWidget *parent = nullptr);
    // Shows the view model's current values.
    void refresh();

    // "Max pokriće (dani)": none for blank or unreadable text (non-finite
    // included), 0 for a negative number.
    static std::optional<double> parseDouble(const tesmor::TypedAmount &typed);

    NeuField *searchField() const { return m_search; }
    NeuField *maxCoverField() const { return m_maxCover; }
    QList<TesmorMetricChip *> chips() const;
    TesmorMetricChip *chip(const QString &label) const;
    TesmorPrimaryButton *searchButton() const { return m_searchButton; }
    TesmorPrimaryButton *resetButton() const { return m_reset; }
    NeuDropdown *priorityDropdown() const { return m_priority; }
    NeuDropdown *classDropdown() const { return m_class; }
    NeuDropdown *supplierDropdown() const { return m_supplier; }
    NeuDropdown *pageSizeDropdown() const { return m_pageSize; }
    QWidget *advancedSection() const { return m_advanced; }
    QString summaryText() const;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    TesmorMetricChip *makeChip();
    void setChip(TesmorMetricChip *chip, const QString &label, const QString &icon, const QColor &color, bool selected,
                 std::function<void()> onTap);

    StockOverviewVM &m_vm;
    NeuProgressIndeterminate *m_spinner;
    NeuField *m_search;
    QToolButton *m_searchClear;
    TesmorPrimaryButton *m_searchButton;
    TesmorPrimaryButton *m_reset;
    TesmorMetricChip *m_critical, *m_low, *m_out;
    TesmorMetricChip *m_suggested, *m_lowStock, *m_outOfStock, *m_toggleAdvanced;
    NeuDropdown *m_priority;
    NeuDropdown *m_class;
    QBoxLayout *m_dropRow;
    QWidget *m_advanced;
    TesmorMetricChip *m_manage, *m_reorder, *m_urgent, *m_auto;
    NeuDropdown *m_supplier;
    NeuDropdown *m_pageSize;
    NeuField *m_maxCover;
    QToolButton *m_maxCoverClear;
    DsText *m_summary;
};

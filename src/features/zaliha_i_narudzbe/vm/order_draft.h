#pragma once
// The local purchase-order draft that the stock overview and the quick order
// screen share: its lines in the order they were added and its status, kept
// in the preference "order_draft_v1" after every change. Each screen reads it
// when it opens, so the screen that wrote last wins.
#include "core/stock/stock_models.h"

#include <QList>
#include <QString>
#include <functional>

class Preferences;

class OrderDraft
{
public:
    static inline const QString kKey = QStringLiteral("order_draft_v1");

    // `changed` runs after every change of the lines or the status.
    OrderDraft(Preferences &prefs, std::function<void()> changed);

    const QList<OrderDraftLine> &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    // "draft" or "submitted".
    QString status() const { return m_status; }
    void setStatus(const QString &status);
    qint64 totalQty() const;
    // unit cost × quantity over the lines that have a unit cost.
    double totalValue() const;

    // Reads the stored draft; a missing or unreadable one changes nothing.
    void load();
    // Writes the lines (removes the key when there are none).
    void persist() const;
    void removeStored() const;
    // Empties the lines, status "draft", removes the stored draft.
    void clear();
    // Empties the lines only (after a sent order; the caller removes the stored copy).
    void emptyLines();

    // A line made from the row with `qty` more pieces than the line the
    // draft already has for its SKU (which keeps its place); nothing for a
    // quantity of 0 or less. Stored at once.
    void add(const StockRow &row, qint64 qty);
    // Quantity above 0: the line gets it; otherwise the line goes.
    void updateQty(const QString &sku, qint64 qty);
    void remove(const QString &sku);

private:
    qsizetype indexOf(const QString &sku) const;
    void notify() const;

    Preferences &m_prefs;
    std::function<void()> m_changed;
    QList<OrderDraftLine> m_lines;
    QString m_status = QStringLiteral("draft");
};

/*
 * Keeps the draft's lines and status in memory and mirrors the lines as JSON in the preferences.
 * add, updateQty and remove find a line by its SKU, change the list, run the callback and then
 * store the whole draft; load goes the other way. The status is not part of the stored text, so a
 * loaded draft starts as "draft". setStatus and emptyLines run the callback but store nothing.
 */
#include "features/zaliha_i_narudzbe/vm/order_draft.h"
#include "core/preferences.h"
#include "utils/json_utils.h"
#include "utils/log_utils.h"
#include "utils/text_utils.h"

#include <QDateTime>
#include <algorithm>

namespace json = tesmor::json;

OrderDraft::OrderDraft(Preferences &prefs, std::function<void()> changed) : m_prefs(prefs), m_changed(std::move(changed)) {}

void OrderDraft::notify() const
{
    if (m_changed)
        m_changed();
}

// Exact match, letter case included. A SKU stands in the list at most once, which add and load
// both see to, so the first hit is the only one.
qsizetype OrderDraft::indexOf(const QString &sku) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].sku == sku)
            return i;
    return -1;
}

void OrderDraft::setStatus(const QString &status)
{
    m_status = status;
    notify();
}

qint64 OrderDraft::totalQty() const
{
    qint64 n = 0;
    for (const OrderDraftLine &l : m_lines)
        n += l.qty;
    return n;
}

double OrderDraft::totalValue() const
{
    double v = 0;
    for (const OrderDraftLine &l : m_lines)
        if (l.unitCost)
            v += *l.unitCost * double(l.qty);
    return v;
}

// Reads into a separate list and swaps it in at the end, so each early return leaves the current
// lines and status as they were and runs no callback.
void OrderDraft::load()
{
    const std::optional<QString> stored = m_prefs.getString(kKey);
    if (!stored || tesmor::isBlank(*stored))
        return;
    const std::optional<Json> doc = json::parse(*stored);
    if (!doc || !doc->is_object())
        return;
    const Json &lines = json::at(*doc, "lines");
    if (!lines.is_array())
        return;
    QList<OrderDraftLine> loaded;
    try {
        for (const Json &e : lines) {
            if (!e.is_object())
                continue;
            OrderDraftLine line = OrderDraftLine::fromJson(e);
            if (tesmor::isBlank(line.sku))
                continue;
            // A repeated SKU replaces the earlier line but keeps its place: A with 2, B with 1, A
            // with 5 loads as A with 5, B with 1.
            auto it = std::find_if(loaded.begin(), loaded.end(), [&](const auto &l) { return l.sku == line.sku; });
            if (it != loaded.end())
                *it = std::move(line);
            else
                loaded << std::move(line);
        }
    } catch (...) {
        // One line that throws gives up the whole load, not just that line, so a partly read draft
        // never replaces the current one.
        tesmor::logCaught("order draft load");
        return;
    }
    m_lines = std::move(loaded);
    m_status = QStringLiteral("draft");
    notify();
}

// An empty draft is stored as no key at all, so the next load finds nothing and returns early.
void OrderDraft::persist() const
{
    if (m_lines.isEmpty()) {
        removeStored();
        return;
    }
    Json lines = Json::array();
    for (const OrderDraftLine &l : m_lines)
        lines.push_back(l.toJson());
    const Json doc{{"updated_at", json::s(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))},
                   {"lines", std::move(lines)}};
    m_prefs.setString(kKey, json::dumpText(doc));
}

void OrderDraft::removeStored() const { m_prefs.remove(kKey); }

void OrderDraft::clear()
{
    m_lines.clear();
    m_status = QStringLiteral("draft");
    notify();
    removeStored();
}

// The stored copy stays, and a later load would bring the lines back until removeStored is called.
void OrderDraft::emptyLines()
{
    m_lines.clear();
    notify();
}

void OrderDraft::add(const StockRow &row, qint64 qty)
{
    if (qty <= 0)
        return;
    OrderDraftLine line;
    line.sku = row.sku;
    line.naziv = row.naziv;
    line.jmj = row.jmj;
    line.supplierId = row.supplierId;
    line.supplierName = row.supplierName.value_or(QStringLiteral("-"));
    line.unitCost = row.lastNabavna ? row.lastNabavna : row.lastMpc;
    line.currentStock = row.wcStock;
    line.sold30d = row.soldQty30d;
    line.sold365d = row.soldQty365d;
    line.lastPrimkaDate = row.lastPrimkaDate;
    line.lastSaleDate = row.lastSaleDate;
    const qsizetype i = indexOf(row.sku);
    // Read before the old line is overwritten: 3 in the draft plus 2 gives 5. The other fields
    // come from the row, so adding again also refreshes price, stock and dates.
    line.qty = (i >= 0 ? m_lines[i].qty : 0) + qty;
    if (i >= 0)
        m_lines[i] = line;
    else
        m_lines << line;
    // The callback runs before the draft is stored, so it should read lines() and not the
    // preference.
    notify();
    persist();
}

void OrderDraft::updateQty(const QString &sku, qint64 qty)
{
    const qsizetype i = indexOf(sku);
    if (i < 0)
        return;
    // remove runs the callback and stores the draft itself, hence the return; going on would use
    // an index that may no longer exist.
    if (qty <= 0) {
        remove(sku);
        return;
    }
    m_lines[i] = m_lines[i].copyWith(qty);
    notify();
    persist();
}

void OrderDraft::remove(const QString &sku)
{
    const qsizetype i = indexOf(sku);
    // An unknown SKU causes neither a callback nor a write.
    if (i < 0)
        return;
    m_lines.removeAt(i);
    notify();
    persist();
}

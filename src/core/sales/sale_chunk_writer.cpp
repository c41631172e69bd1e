/*
 * Builds the JSON of a sales upload in two ways, and the list of documents that a file holds only
 * in part. write appends text straight into one buffer, while body builds a Json tree through
 * SaleRecord::toJson. Both must name the same fields in the same order, or their texts stop
 * matching. shortDocuments stands apart from them: it counts the kept lines of the documents in a
 * map of lost ones.
 */
#include "core/sales/sale_chunk_writer.h"

#include "core/imports/chunk_text.h"

namespace sale_chunk {

using namespace chunk_text;

QByteArray write(const QString &filename, qint64 importId, qint64 offset, std::span<const SaleRecord> records)
{
    QByteArray out;
    // A starting size only, 64 bytes plus 480 a record: 1000 records reserve 480064 bytes. Longer
    // texts make the buffer grow.
    out.reserve(qsizetype(64 + records.size() * 480));
    out.append("{\"import_id\":");
    appendInt(out, importId);
    out.append(",\"offset\":");
    appendInt(out, offset);
    out.append(",\"filename\":");
    appendString(out, filename);
    out.append(",\"records\":[");
    // JSON allows no comma after the last element, so the comma goes before each record but the
    // first; an empty span gives an empty array.
    bool first = true;
    for (const SaleRecord &r : records) {
        if (!first)
            out.append(',');
        first = false;
        // The field order follows the assignments in SaleRecord::toJson. A field added, renamed or
        // moved there needs the same change here.
        out.append("{\"date\":");
        appendString(out, r.date);
        out.append(",\"docNo\":");
        appendInt(out, r.docNo);
        out.append(",\"docNoLabel\":");
        appendString(out, r.docNoLabel);
        out.append(",\"sku\":");
        appendString(out, r.sku);
        out.append(",\"productName\":");
        appendString(out, r.productName);
        out.append(",\"customerCode\":");
        appendString(out, r.customerCode);
        out.append(",\"customerName\":");
        appendString(out, r.customerName);
        out.append(",\"opis\":");
        appendString(out, r.opis);
        out.append(",\"jmj\":");
        appendString(out, r.jmj);
        out.append(",\"quantity\":");
        appendReal(out, r.quantity);
        out.append(",\"mpc\":");
        appendReal(out, r.mpc);
        out.append(",\"revenue\":");
        appendReal(out, r.revenue);
        out.append(",\"costUnit\":");
        appendReal(out, r.costUnit);
        out.append(",\"costTotal\":");
        appendReal(out, r.costTotal);
        out.append(",\"baseAmount\":");
        appendReal(out, r.baseAmount);
        out.append(",\"vatAmount\":");
        appendReal(out, r.vatAmount);
        out.append(",\"vatRate\":");
        appendInt(out, r.vatRate);
        out.append(",\"marginAmount\":");
        appendReal(out, r.marginAmount);
        out.append(",\"profitAmount\":");
        appendReal(out, r.profitAmount);
        out.append(",\"discountPercent\":");
        appendReal(out, r.discountPercent);
        out.append(",\"discountAmount\":");
        appendReal(out, r.discountAmount);
        out.append('}');
    }
    out.append("]}");
    return out;
}

Json body(const QString &filename, qint64 importId, qint64 offset, std::span<const SaleRecord> records)
{
    Json lines = Json::array();
    lines.get_ref<Json::array_t &>().reserve(records.size());
    for (const SaleRecord &r : records)
        lines.push_back(r.toJson());
    return Json{{"import_id", importId},
                {"offset", offset},
                {"filename", tesmor::json::s(filename)},
                {"records", std::move(lines)}};
}

Json shortDocuments(std::span<const SaleRecord> rows, const QMap<QPair<QString, QString>, int> &lost, bool byLabel)
{
    Json out = Json::array();
    if (lost.isEmpty())
        return out;
    QMap<QPair<QString, QString>, qint64> kept;
    for (const SaleRecord &r : rows) {
        // Must be built just as the keys of lost are, or nothing matches. With byLabel, records
        // without a label count under the empty text.
        const QPair<QString, QString> key{r.date.str(), byLabel ? r.docNoLabel.value_or(QString()) : QString::number(r.docNo)};
        if (lost.contains(key))
            ++kept[key];
    }
    // Walks lost, not kept, so a document with no line left is still listed, with kept 0 from
    // value(). Three rows of document 17 and a lost count of 2 give kept 3 and left_out 2. QMap
    // orders the entries by date, then by document as text, so "17" comes before "9".
    for (auto it = lost.begin(); it != lost.end(); ++it)
        out.push_back(Json{{"date", it.key().first.toStdString()},
                           {"document", it.key().second.toStdString()},
                           {"kept", kept.value(it.key())},
                           {"left_out", it.value()}});
    return out;
}

} // namespace sale_chunk

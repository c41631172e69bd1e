#include "core/sales/sale_chunk_writer.h"

#include <charconv>
#include <cmath>

namespace sale_chunk {

namespace {

const char kHex[] = "0123456789abcdef";

void appendInt(QByteArray &out, qint64 v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

void appendOptString(QByteArray &out, const std::optional<QString> &s)
{
    if (s)
        appendString(out, *s);
    else
        out.append("null", 4);
}

void appendOptReal(QByteArray &out, const std::optional<double> &v)
{
    if (v)
        appendReal(out, *v);
    else
        out.append("null", 4);
}

} // namespace

void appendString(QByteArray &out, const QString &s)
{
    out.append('"');
    const QChar *p = s.constData();
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c < 0x80) {
            switch (c) {
            case '"': out.append("\\\"", 2); break;
            case '\\': out.append("\\\\", 2); break;
            case '\b': out.append("\\b", 2); break;
            case '\f': out.append("\\f", 2); break;
            case '\n': out.append("\\n", 2); break;
            case '\r': out.append("\\r", 2); break;
            case '\t': out.append("\\t", 2); break;
            default:
                if (c < 0x20) {
                    const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                    out.append(esc, 6);
                } else {
                    out.append(char(c));
                }
            }
            continue;
        }
        char32_t cp = c;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
            cp = QChar::surrogateToUcs4(c, p[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            cp = 0xFFFD; // a lone half of a pair is no character
        }
        char buf[4];
        int len;
        if (cp < 0x800) {
            buf[0] = char(0xC0 | (cp >> 6));
            buf[1] = char(0x80 | (cp & 0x3F));
            len = 2;
        } else if (cp < 0x10000) {
            buf[0] = char(0xE0 | (cp >> 12));
            buf[1] = char(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = char(0x80 | (cp & 0x3F));
            len = 3;
        } else {
            buf[0] = char(0xF0 | (cp >> 18));
            buf[1] = char(0x80 | ((cp >> 12) & 0x3F));
            buf[2] = char(0x80 | ((cp >> 6) & 0x3F));
            buf[3] = char(0x80 | (cp & 0x3F));
            len = 4;
        }
        out.append(buf, len);
    }
    out.append('"');
}

void appendReal(QByteArray &out, double v)
{
    if (!std::isfinite(v))
        v = 0.0;
    char buf[40];
    // The shortest text that reads back as the same double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const qsizetype len = r.ptr - buf;
    out.append(buf, len);
    bool marked = false;
    for (qsizetype i = 0; i < len; ++i)
        if (buf[i] == '.' || buf[i] == 'e') {
            marked = true;
            break;
        }
    if (!marked)
        out.append(".0", 2);
}

QByteArray write(const QString &filename, qint64 importId, std::span<const SaleRecord> records)
{
    QByteArray out;
    out.reserve(qsizetype(64 + records.size() * 480));
    out.append("{\"import_id\":");
    appendInt(out, importId);
    out.append(",\"filename\":");
    appendString(out, filename);
    out.append(",\"records\":[");
    bool first = true;
    for (const SaleRecord &r : records) {
        if (!first)
            out.append(',');
        first = false;
        out.append("{\"date\":");
        appendString(out, r.date);
        out.append(",\"docNo\":");
        appendInt(out, r.docNo);
        out.append(",\"docNoLabel\":");
        appendOptString(out, r.docNoLabel);
        out.append(",\"sku\":");
        appendString(out, r.sku);
        out.append(",\"productName\":");
        appendString(out, r.productName);
        out.append(",\"customerCode\":");
        appendOptString(out, r.customerCode);
        out.append(",\"customerName\":");
        appendOptString(out, r.customerName);
        out.append(",\"opis\":");
        appendOptString(out, r.opis);
        out.append(",\"jmj\":");
        appendString(out, r.jmj);
        out.append(",\"quantity\":");
        appendReal(out, r.quantity);
        out.append(",\"mpc\":");
        appendOptReal(out, r.mpc);
        out.append(",\"revenue\":");
        appendOptReal(out, r.revenue);
        out.append(",\"costUnit\":");
        appendOptReal(out, r.costUnit);
        out.append(",\"costTotal\":");
        appendOptReal(out, r.costTotal);
        out.append(",\"baseAmount\":");
        appendOptReal(out, r.baseAmount);
        out.append(",\"vatAmount\":");
        appendOptReal(out, r.vatAmount);
        out.append(",\"vatRate\":");
        if (r.vatRate)
            appendInt(out, *r.vatRate);
        else
            out.append("null", 4);
        out.append(",\"marginAmount\":");
        appendOptReal(out, r.marginAmount);
        out.append(",\"profitAmount\":");
        appendOptReal(out, r.profitAmount);
        out.append(",\"discountPercent\":");
        appendOptReal(out, r.discountPercent);
        out.append(",\"discountAmount\":");
        appendOptReal(out, r.discountAmount);
        out.append('}');
    }
    out.append("]}");
    return out;
}

Json body(const QString &filename, qint64 importId, std::span<const SaleRecord> records)
{
    Json lines = Json::array();
    lines.get_ref<Json::array_t &>().reserve(records.size());
    for (const SaleRecord &r : records)
        lines.push_back(r.toJson());
    return Json{{"import_id", importId}, {"filename", tesmor::json::s(filename)}, {"records", std::move(lines)}};
}

} // namespace sale_chunk

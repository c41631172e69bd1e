/*
 * Paints a page of stock rows as a fixed nineteen-column table and wraps it in a card with a help
 * dialog, empty and failure pages and a footer. Data comes in through StockTableCard::setState,
 * which feeds the model; the model settles texts, elision and trends once per page, so the
 * delegate mostly copies finished pieces. Clicks and keys travel the other way, from the view
 * through onRowTap and onRowButton to the card's callbacks, and the card itself neither sorts nor
 * selects. Column positions are plain numbers shared by the model and the delegate, so moving a
 * column means changing them together.
 */
#include "features/zaliha_i_narudzbe/widgets/stock_table_card.h"
#include "utils/hr_format.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/focus_ring.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/tesmor_paint_util.h"
#include "app/widgets/tesmor_primary_button.h"
#include "core/stock/stock_to_order.h"
#include "features/zaliha_i_narudzbe/utils/stock_calc.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "features/zaliha_i_narudzbe/utils/stock_palette.h"
#include "utils/coro_utils.h"
#include "utils/text_utils.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QPixmap>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>

using namespace tesmor::ui;

namespace stock_table {

// The position in this list is the column number that cellText, fontOf, setRows, the tooltips and
// the delegate test for: 5 is the name, 10 the 30-day sales, 17 the reason and 18 the buttons.
// Insert or move an entry and those numbers must follow. An empty sort key means a click on the
// heading does nothing, and the last field right-aligns the column.
const QList<Column> &columns()
{
    static const QList<Column> cols{
        {QStringLiteral("Prioritet"), 110, QStringLiteral("priority"), false},
        {QStringLiteral("Razred"), 70, QStringLiteral("class_abc"), false}, // each heading whole ("Razr…" was cut)
        {QStringLiteral("Hitno"), 90, QStringLiteral("urgent_flag"), false},
        {QStringLiteral("Za naručiti"), 96, QStringLiteral("reorder_flag"), false},
        {QStringLiteral("SKU"), 110, QStringLiteral("sku"), false},
        {QStringLiteral("Naziv"), 320, QStringLiteral("naziv"), false},
        {QStringLiteral("Dobavljač"), 220, QStringLiteral("supplier_name"), false},
        {QStringLiteral("Zaliha"), 90, QStringLiteral("wc_stock"), true},
        {QStringLiteral("JMJ"), 70, QString(), false},
        {QStringLiteral("Nisko"), 90, QString(), true},
        {QStringLiteral("Prodano 30 dana"), 175, QStringLiteral("sold_qty_30d"), true},
        {QStringLiteral("Cilj"), 90, QStringLiteral("target_stock"), true},
        {QStringLiteral("Predloženo"), 110, QStringLiteral("suggested_qty"), true},
        {QStringLiteral("Vrijednost"), 120, QString(), true},
        {QStringLiteral("Pokriće"), 90, QStringLiteral("days_of_cover"), true},
        {QStringLiteral("Zadnja primka"), 126, QStringLiteral("last_primka_date"), false},
        {QStringLiteral("Zadnja nabavna"), 138, QStringLiteral("last_nabavna"), true},
        {QStringLiteral("Razlog"), 150, QString(), false},
        {QStringLiteral("Akcije"), 110, QString(), false},
    };
    return cols;
}

// Columns without a sort key are skipped, so an empty key finds nothing rather than the first
// unsortable column. For "sku" the answer is 4.
std::optional<int> sortPosition(const QString &sortKey)
{
    const auto &cols = columns();
    for (int i = 0; i < cols.size(); ++i)
        if (!cols[i].sortKey.isEmpty() && cols[i].sortKey == sortKey)
            return i;
    return std::nullopt;
}

// The widths above add up to 2375 px, without any frame or scroll bar.
int totalWidth()
{
    int w = 0;
    for (const Column &c : columns())
        w += c.width;
    return w;
}

// A base of zero or less counts as no change, so an item with no sales in the earlier period gets
// no chip instead of a division by zero. With 30 sold against 24 the change is (30 - 24) / 24 *
// 100 = 25, which gives an upward trend of 25 percent.
std::optional<Trend> trend(double sold, double base, bool yearAgo)
{
    const double change = base > 0 ? (sold - base) / base * 100.0 : 0.0;
    if (change == 0 || !std::isfinite(change))
        return std::nullopt;
    Trend t;
    t.label = yearAgo ? QStringLiteral("god.") : QStringLiteral("mj.");
    t.up = change > 0;
    // The chip shows a whole figure and leaves the sign to the arrow, while the tooltip keeps the
    // sign: -12.4 gives 12 with a downward arrow. A change of less than half a percent rounds to 0
    // and still has its direction.
    t.percent = int(std::lround(std::fabs(change)));
    t.tooltip = QStringLiteral("U odnosu na ") +
                (yearAgo ? QStringLiteral("prošlu godinu") : QStringLiteral("prethodni mjesec")) + QStringLiteral(": ") +
                (change > 0 ? QStringLiteral("+") : QString()) + tesmor::formatPercentHr(change, 1);
    return t;
}

// The two themes use different shades, and the delegate puts the colour's name in the chip's cache
// key, so a chip drawn for one theme is not reused in the other.
QColor trendColor(bool up, bool dark)
{
    if (up)
        return dark ? QColor(0x00C853) : QColor(0x2E7D32);
    return dark ? QColor(0xFF1744) : QColor(0xD32F2F);
}

// The checks run from the most to the least pressing and the first hit wins. For a row with
// neither flag set, reorderDays 4 and targetCoverDays 14, half a day of cover is red, 3 days
// orange, 10 days blue, and 20 days has no colour, which the delegate paints as muted text.
std::optional<QColor> coverageColor(const StockRow &r)
{
    const double c = r.daysOfCover;
    if (r.urgentFlag || c < 1)
        return QColor(0xFF5252);
    if (r.reorderFlag)
        return QColor(0xFFB74D);
    if (r.reorderDays >= 1 && c < double(r.reorderDays))
        return QColor(0xFFB74D);
    if (r.targetCoverDays >= 1 && c < double(r.targetCoverDays))
        return QColor(0x64B5F6);
    return std::nullopt;
}

// Matched letter for letter, so a reworded or shortened reason falls through to grey. setRows
// passes the text after elision, so the "Razlog" column has to stay wide enough for these five to
// fit whole.
QColor reasonColor(const QString &reason)
{
    if (reason == u"NEMA ZALIHE")
        return QColor(0xFF5252);
    if (reason == u"NISKO")
        return QColor(0xFFB74D);
    if (reason == u"ISPOD CILJA")
        return QColor(0x64B5F6);
    if (reason == u"BRZO SE TROŠI")
        return QColor(0x1DE9B6);
    if (reason == u"PREDLOŽENO")
        return QColor(0xB388FF);
    return QColor(0x9E9E9E);
}

QString coverText(double days) { return tesmor::formatDecimalHr(days, 1) + QStringLiteral(" d"); }

} // namespace stock_table

// ---------------------------------------------------------------- model

StockTableModel::StockTableModel(QObject *parent) : QAbstractTableModel(parent) {}

namespace {

// The table's fonts, made once.
const QFont &cellFont(int kind)
{
    // The order is that of FontKind below, whose values index this array and the one in metrics; a
    // new font needs an entry in all three. The array is built on the first call and not at
    // program start, since fonts need the application object to exist.
    static const QFont fonts[] = {typeface(13, 400), typeface(13, 600), typeface(13, 700), typeface(11.5, 700),
                                  typeface(10.5, 700), typeface(12.5, 700)};
    return fonts[kind];
}
enum FontKind { kRegular, kSemi, kBold, kPill, kChip, kHeader };

} // namespace

QFont stock_table::headerFont() { return cellFont(kHeader); }

namespace {

// A text must be measured and painted with the same kind, or the elision and the pill widths no
// longer match what is drawn.
const QFontMetricsF &metrics(int kind)
{
    static const QFontMetricsF m[] = {QFontMetricsF(cellFont(0)), QFontMetricsF(cellFont(1)),
                                      QFontMetricsF(cellFont(2)), QFontMetricsF(cellFont(3)),
                                      QFontMetricsF(cellFont(4)), QFontMetricsF(cellFont(5))};
    return m[kind];
}

// Gives the font in which setRows measures and lays out a column. The delegate names its font
// again for each column, so a change here needs the same change there: column 10 is bold here and
// drawn with kBold. The name's two lines go their own way and use kSemi in both places.
int fontOf(int column)
{
    switch (column) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 17:
        return kPill;
    case 7:
    case 12:
    case 14:
        return kSemi;
    case 10:
        return kBold;
    default:
        return kRegular;
    }
}

// The name in at most two lines of the column's width, the second cut.
QStringList twoLines(const QString &text, double width)
{
    const QFontMetricsF &fm = metrics(kSemi);
    if (fm.horizontalAdvance(text) <= width)
        return {text};
    // Fills the first line word by word and puts the rest on the second. A word wider than the
    // column still goes on the first line, where it is elided; without the test for an empty first
    // line the loop would stop with nothing placed. A single overlong word therefore gives a cut
    // first line and an empty second one.
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    QString first;
    int i = 0;
    for (; i < words.size(); ++i) {
        const QString next = first.isEmpty() ? words[i] : first + u' ' + words[i];
        if (fm.horizontalAdvance(next) > width && !first.isEmpty())
            break;
        first = next;
    }
    const QString rest = words.mid(i).join(u' ');
    return {fm.elidedText(first, Qt::ElideRight, width), fm.elidedText(rest, Qt::ElideRight, width)};
}

} // namespace

// Takes the rows over and rebuilds m_looks beside them, one look per row at the same index. Rows
// equal to the present ones return early, so no signal goes out and nothing is laid out again.
void StockTableModel::setRows(QList<StockRow> rows)
{
    // The same SKUs in the same order (a refresh, a re-computation) change only
    // the figures: the cells repaint and the scroll position stays. Other rows
    // are a new page and reset the view.
    bool sameSkus = rows.size() == m_rows.size();
    // Lists of different length start with sameSkus false and skip the loop, so m_rows[i] is not
    // read past its end.
    for (qsizetype i = 0; sameSkus && i < rows.size(); ++i)
        sameSkus = rows[i].sku == m_rows[i].sku;
    if (sameSkus && rows == m_rows)
        return;
    // The reset has to be announced before m_rows changes and closed only when m_looks is
    // complete, since the view reads both as soon as it ends.
    if (!sameSkus)
        beginResetModel();
    // The rows move in before the looks are built because cellText reads them from m_rows.
    m_rows = std::move(rows);
    m_looks.clear();
    m_looks.reserve(m_rows.size());
    const auto &cols = stock_table::columns();
    for (int r = 0; r < m_rows.size(); ++r) {
        const StockRow &row = m_rows[r];
        RowLook look;
        for (int c = 0; c < cols.size(); ++c) {
            const QString t = cellText(r, c);
            // Pills span their column but for 3 px a side, 16 px of padding and an icon.
            const bool pill = c <= 3 || c == 17;
            const bool icon = c == 0 || c == 2 || c == 3;
            // The widest text that fits: "Prioritet" has 110 - 6 - 16 - 16 = 72 px, "Razred",
            // which has no icon, 70 - 6 - 16 = 48, and the name 320 - 16 = 304. The 16 of a plain
            // cell is the delegate's inset of 8 px a side. The pill figures go with miniPill and
            // have to change with it.
            const double room = pill ? cols[c].width - 6 - 16 - (icon ? 16 : 0) : cols[c].width - 16;
            look.text << metrics(fontOf(c)).elidedText(t, Qt::ElideRight, room);
        }
        look.nameLines = twoLines(row.naziv, cols[5].width - 16);
        // Plain text keeps a name with angle brackets from being read as markup. prepare does the
        // layout now, for an untransformed painter and the given font; painting with another font
        // would make Qt lay the text out again in the frame.
        auto prepare = [](const QString &t, int font) {
            QStaticText st(t);
            st.setTextFormat(Qt::PlainText);
            st.setPerformanceHint(QStaticText::AggressiveCaching);
            st.prepare(QTransform(), cellFont(font));
            return st;
        };
        for (int c = 0; c < cols.size(); ++c)
            look.prepared << prepare(look.text[c], fontOf(c));
        for (const QString &line : std::as_const(look.nameLines))
            look.preparedName << prepare(line, kSemi);
        // The year comes first because the delegate paints index 0 next to the figure and index 1
        // to the left of it.
        look.trends[0] = stock_table::trend(row.soldQty30d, row.soldQty30dLy, true);
        look.trends[1] = stock_table::trend(row.soldQty30d, row.soldQty30dPrev, false);
        for (int k = 0; k < 2; ++k)
            if (look.trends[k])
                look.trendText[k] = look.trends[k]->label + tesmor::formatPercentHr(look.trends[k]->percent, 0);
        look.coverage = stock_table::coverageColor(row);
        look.reason = stock_table::reasonColor(look.text[17]);
        m_looks << look;
    }
    if (!sameSkus)
        endResetModel();
    else if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Changes only how the table looks; the rows stay in the order they came in. The arrow depends on
// all three values and the row buttons are dimmed by the loading flag, so both the headings and
// the cells must repaint. Without rows index(0, 0) is invalid, so no cell change is announced
// then.
void StockTableModel::setSort(const QString &sortBy, bool asc, bool loading)
{
    m_sortBy = sortBy;
    m_sortAsc = asc;
    m_loading = loading;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Two functions cannot be compared, so each call with rows present repaints the whole table. The
// looks hold nothing about the selection and need no rebuild.
void StockTableModel::setSelection(std::function<bool(const QString &)> isSelected)
{
    m_isSelected = std::move(isSelected);
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// The table is flat: a valid parent is a cell, and cells have no children, so both counts are 0
// for it.
int StockTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int StockTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(stock_table::columns().size());
}

// Gives the whole text of a cell; setRows cuts it for painting, while the display role and the
// tooltips pass it on uncut. A cell without a flag stays blank, and so does the button column. The
// row is not checked here, so callers must pass one that lies within m_rows.
QString StockTableModel::cellText(int row, int column) const
{
    const StockRow &r = m_rows[row];
    // Takes an optional number of any type. An unset one becomes "-", which keeps it apart from a
    // real 0.
    auto qtyOr = [](const auto &v) { return v ? stock_format::qty(double(*v)) : QStringLiteral("-"); };
    switch (column) {
    case 0:
        return StockPalette::priorityHr(r.priority);
    case 1: {
        // Trimmed and in capitals, so " a " shows as "A". A missing or blank class becomes "-",
        // which the delegate turns back into an empty string when it asks for the colour.
        const QString c = tesmor::trim(r.classAbc.value_or(QString())).toUpper();
        return c.isEmpty() ? QStringLiteral("-") : c;
    }
    case 2:
        return stock_to_order::isUrgent(r) ? QStringLiteral("HITNO") : QString();
    case 3:
        return stock_to_order::isToOrder(r) ? QStringLiteral("NARUČI") : QString();
    case 4:
        return r.sku;
    case 5:
        return r.naziv;
    case 6:
        return r.supplierName.value_or(QStringLiteral("-"));
    case 7:
        return qtyOr(r.wcStock);
    case 8: {
        const QString j = tesmor::trim(r.jmj.value_or(QString()));
        return j.isEmpty() ? QStringLiteral("-") : j;
    }
    case 9:
        return qtyOr(r.wcLowStockAmount);
    case 10:
        return stock_format::qty(r.soldQty30d);
    case 11:
        return qtyOr(r.targetStock);
    case 12:
        return qtyOr(r.suggestedQty);
    case 13:
        return StockCalc::suggestedValueText(r);
    case 14:
        return stock_table::coverText(r.daysOfCover);
    case 15:
        return StockCalc::hrDateFromIso(r.lastPrimkaDate);
    case 16:
        return r.lastNabavna ? stock_format::money(*r.lastNabavna) : QStringLiteral("-");
    case 17:
        return StockCalc::reason(r);
    default:
        return {};
    }
}

// Serves the tooltips and whoever wants the uncut text. The delegate does not come through here
// but takes its finished pieces from look().
QVariant StockTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(index.row(), index.column());
    if (role == Qt::ToolTipRole) {
        const StockRow &r = m_rows[index.row()];
        // Explains the chips of the sales cell, one line for each trend that exists, the month
        // before the year. Without either, an empty variant means that no tooltip opens.
        if (index.column() == 10) {
            QStringList tips;
            for (const auto &t : {stock_table::trend(r.soldQty30d, r.soldQty30dPrev, false),
                                  stock_table::trend(r.soldQty30d, r.soldQty30dLy, true)})
                if (t)
                    tips << t->tooltip;
            return tips.isEmpty() ? QVariant() : QVariant(tips.join(u'\n'));
        }
        // The name and the supplier may be cut in their cells, so hovering shows them whole.
        if (index.column() == 5 || index.column() == 6)
            return cellText(index.row(), index.column());
    }
    return {};
}

QVariant StockTableModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= stock_table::columns().size())
        return {};
    const auto &col = stock_table::columns()[section];
    // A sort key that no column has leaves all headings bare: sortPosition gives nullopt, which
    // equals no section number.
    if (role == Qt::DisplayRole) {
        // The arrow marks the sorted column, never while a load runs.
        if (!m_loading && stock_table::sortPosition(m_sortBy) == section)
            return col.label + (m_sortAsc ? QStringLiteral(" ↑") : QStringLiteral(" ↓"));
        return col.label;
    }
    if (role == Qt::TextAlignmentRole)
        return int((col.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

// ---------------------------------------------------------------- painting

namespace {

// The delegate's size hint, the view's fixed row size and the Page Up and Page Down step all use
// this figure, so they cannot drift apart.
constexpr int kRowHeight = 54;

// Text laid out once per page: placed by its size, no shaping in the frame.
void text(QPainter &p, const QRectF &r, const QStaticText &st, int font, const QColor &c, Qt::Alignment align)
{
    // This has to be the font the text was prepared with, or Qt discards the finished layout and
    // shapes it again.
    p.setFont(cellFont(font));
    p.setPen(c);
    const QSizeF size = st.size();
    // Only right alignment is told apart from the rest, and the text is centred on the height
    // whatever the vertical flag says.
    const double x = (align & Qt::AlignRight) ? r.right() - size.width() : r.left();
    p.drawStaticText(QPointF(x, r.center().y() - size.height() / 2), st);
}

// For text that is not laid out ahead, such as the headings, whose label changes with the sort
// arrow. It does not elide, so the caller cuts the text to fit first.
void text(QPainter &p, const QRectF &r, const QString &t, int font, const QColor &c, Qt::Alignment align)
{
    p.setFont(cellFont(font));
    p.setPen(c);
    p.drawText(r, int(align) | Qt::TextSingleLine, t);
}

// Painted pieces that repeat on every row (pills, chips, buttons, the band's
// rounded ends) are drawn once into pixmaps and then only copied: rounding
// and antialiasing them anew in every frame costs more than a frame may take.
QPixmap cachedPiece(const QString &key, QSizeF size, qreal dpr, const std::function<void(QPainter &)> &draw)
{
    static QHash<QString, QPixmap> cache;
    // The caller's key must name everything the picture depends on, because a hit returns the
    // stored pixmap without calling draw. The pixel ratio is added here, so a window moved to a
    // denser screen gets pieces of its own.
    const QString fullKey = key + u'|' + QString::number(dpr);
    auto it = cache.constFind(fullKey);
    if (it != cache.constEnd())
        return *it;
    // Labels and widths go into the keys, so their number has no natural end; past 4000 the whole
    // cache is dropped and the pieces in use are drawn anew. Pixmaps already handed out stay
    // valid, since copies of a QPixmap share their data.
    if (cache.size() > 4000)
        cache.clear();
    // The pixmap is allocated in device pixels but painted in logical ones: a pill 24 px high at a
    // ratio of 1.5 takes 36 rows of pixels, while draw still works from 0 to 24.
    QPixmap pm((size * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the cache; a pixmap
        // must not be copied while it is being painted on.
        QPainter q(&pm);
        q.setRenderHint(QPainter::Antialiasing, true);
        draw(q);
    }
    cache.insert(fullKey, pm);
    return pm;
}

qreal dprOf(const QPainter &p) { return p.device() ? p.device()->devicePixelRatioF() : 1.0; }

void miniPill(QPainter &p, const QRectF &cell, const QString &label, const QString &icon, const QColor &c, bool dark,
              Qt::Alignment align = Qt::AlignLeft)
{
    const double iconW = icon.isEmpty() ? 0 : 16;
    // The label, 16 for an icon and 17 more, but at most the cell less 3 px a side. The 17 are 8
    // px before the text, 6 after it and 3 to spare, so a label of 40 px with an icon gives 40 +
    // 16 + 17 = 73. Rounding up makes the width whole, which also keeps the cache keys few.
    const double w = std::ceil(std::min(cell.width() - 6, metrics(kPill).horizontalAdvance(label) + iconW + 17));
    const double h = 24;
    double x = cell.left() + 3;
    // Only horizontal centring is honoured; any other alignment starts the pill 3 px from the
    // cell's left edge. The result is rounded so that the pixmap is copied to whole coordinates
    // and stays sharp.
    if (align & Qt::AlignHCenter)
        x = std::round(cell.center().x() - w / 2);
    const QString key = QStringLiteral("pill|%1|%2|%3|%4|%5").arg(label, icon, c.name()).arg(dark).arg(w);
    const QPixmap pm = cachedPiece(key, QSizeF(w, h), dprOf(p), [&](QPainter &q) {
        // Half a pixel in on each side, so the 1 px border covers whole pixels and is not cut by
        // the edge of the pixmap.
        const QRectF r(0.5, 0.5, w - 1, h - 1);
        QColor fill = c;
        fill.setAlpha(dark ? 40 : 30);
        QColor border = c;
        border.setAlpha(140);
        q.setPen(QPen(border, 1));
        q.setBrush(fill);
        q.drawRoundedRect(r, h / 2, h / 2);
        double tx = 8;
        if (!icon.isEmpty()) {
            drawIcon(q, QRectF(tx, 5, 14, 14), icon, 14, c);
            tx += iconW;
        }
        q.setFont(cellFont(kPill));
        q.setPen(dark ? c.lighter(120) : c.darker(135));
        q.drawText(QRectF(tx, 0, w - tx - 6, h), int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, label);
    });
    p.drawPixmap(QPointF(x, std::round(cell.center().y() - h / 2)), pm);
}

// Draws each cell without the base class, the band first and the content on top, so Qt's own
// selection and focus marks do not appear. The cells of a row each paint their share of one
// continuous band.
class StockTableDelegate : public QStyledItemDelegate
{
public:
    StockTableDelegate(StockTableView *view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const StockTableModel *m = m_view->stockModel();
        const int row = index.row();
        const int col = index.column();
        const StockRow &r = m->rowAt(row);
        const StockTableModel::RowLook &look = m->look(row);
        const QWidget *w = m_view;
        const bool dark = TesmorTokens::isDark(w);
        const bool selected = m->selected(row);
        const int lastCol = int(stock_table::columns().size()) - 1;
        p->save();
        // The clip is needed because the bands at the two ends are drawn wider than their cells
        // and would run into the neighbour. The restore at the end undoes it, along with the
        // opacity set for the buttons.
        p->setClipRect(opt.rect);
        // The row's band: a soft strip whose two ends are rounded.
        const QRectF cellBand = QRectF(opt.rect).adjusted(0, 3, 0, -3);
        // Stays invalid for an odd row that is not selected, and no band is drawn then. Even rows,
        // counted from 0, get a faint accent stripe, and a selected row gets a surface colour
        // whatever its number.
        QColor fill;
        if (selected)
            fill = dark ? TesmorTokens::surface2(w) : TesmorTokens::surface(w);
        else if (row % 2 == 0) {
            fill = TesmorTokens::accent(w);
            fill.setAlpha(dark ? 14 : 12);
        }
        if (fill.isValid()) {
            const QPen border = selected ? QPen(TesmorTokens::accent(w), 1.2) : QPen(Qt::NoPen);
            if (col == 0 || col == lastCol) {
                // Only the ends are rounded: a wider rounded shape, clipped to the cell.
                const QSizeF size(opt.rect.width() + 24, cellBand.height() + 2);
                const QString key = QStringLiteral("band|%1|%2|%3|%4|%5")
                                        .arg(col == 0)
                                        .arg(selected)
                                        .arg(fill.name(QColor::HexArgb), border.color().name())
                                        .arg(size.width());
                const QPixmap pm = cachedPiece(key, size, dprOf(*p), [&](QPainter &q) {
                    // For a cell of 110 px the pixmap is 134 wide. In column 0 the shape runs from
                    // 2 to 136, so its right corners lie beyond the cell and are clipped. In the
                    // last column it runs from -24 to 108, which leaves the left corners off the
                    // pixmap and the rounded end 2 px inside the cell.
                    const QRectF shape = col == 0 ? QRectF(2, 0.5, size.width(), cellBand.height() - 1)
                                                  : QRectF(-24, 0.5, size.width() - 2, cellBand.height() - 1);
                    // The shadow is the same shape 2 px lower. The pixmap is 2 px higher than the
                    // band for its sake: with a band of 48 px the shadow ends at 49.5, inside the
                    // 50 available.
                    if (selected) {
                        q.setPen(Qt::NoPen);
                        q.setBrush(QColor(0, 0, 0, dark ? 110 : 40));
                        q.drawRoundedRect(shape.translated(0, 2), 12, 12);
                    }
                    q.setPen(border);
                    q.setBrush(fill);
                    q.drawRoundedRect(shape, 12, 12);
                });
                p->drawPixmap(QPointF(opt.rect.left(), cellBand.top()), pm);
            } else {
                // The cells in between fill their rectangle from edge to edge and draw only a top
                // and a bottom border. A side border or softened edges would show as seams in the
                // band.
                p->setRenderHint(QPainter::Antialiasing, false);
                if (selected)
                    p->fillRect(cellBand.translated(0, 2), QColor(0, 0, 0, dark ? 110 : 40));
                p->fillRect(cellBand, fill);
                if (selected) {
                    p->setPen(border);
                    p->drawLine(cellBand.topLeft(), cellBand.topRight());
                    p->drawLine(cellBand.bottomLeft(), cellBand.bottomRight());
                }
            }
        }
        const QColor textColor = TesmorTokens::text(w);
        const QColor muted = TesmorTokens::textMuted(w);
        const QRectF cell = QRectF(opt.rect).adjusted(8, 0, -8, 0);
        const bool numeric = stock_table::columns()[col].numeric;
        const Qt::Alignment align = (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        const QString &t = look.text[col];
        switch (col) {
        case 0:
            miniPill(*p, opt.rect, t, QStringLiteral("flag"), StockPalette::priorityColor(r.priority), dark);
            break;
        case 1:
            miniPill(*p, opt.rect, t, {}, StockPalette::classColor(t == u"-" ? QString() : t), dark);
            break;
        case 2:
            if (r.urgentFlag)
                miniPill(*p, opt.rect, t, QStringLiteral("bolt"), QColor(0xFF5252), dark, Qt::AlignHCenter);
            break;
        case 3:
            if (stock_to_order::isToOrder(r))
                miniPill(*p, opt.rect, t, QStringLiteral("shopping_cart"), QColor(0xFFB74D), dark, Qt::AlignHCenter);
            break;
        case 5: {
            const double lh = metrics(kSemi).height();
            // Centres the lines as one block: two lines start a full line height above the middle
            // of the cell, a single one half a line height above it.
            const double top = cell.center().y() - lh * look.nameLines.size() / 2;
            for (int i = 0; i < look.nameLines.size(); ++i)
                text(*p, QRectF(cell.left(), top + i * lh, cell.width(), lh), look.preparedName[i], kSemi, textColor,
                     Qt::AlignLeft | Qt::AlignVCenter);
            break;
        }
        case 7:
        case 12:
            text(*p, cell, look.prepared[col], kSemi, textColor, align);
            break;
        case 9:
        case 15:
            text(*p, cell, look.prepared[col], kRegular, muted, align);
            break;
        case 10: {
            text(*p, cell, look.prepared[col], kBold, textColor, align);
            // The chips grow leftwards from 6 px beside the figure, and this is where the next one
            // has to end. With it at 164, a chip of 50 px covers 114 to 164 and the next ends at
            // 110. A missing trend does not move it, so no gap is left.
            double right = cell.right() - metrics(kBold).horizontalAdvance(t) - 6;
            p->setRenderHint(QPainter::Antialiasing, true);
            for (int k = 0; k < 2; ++k) {
                const auto &tr = look.trends[k];
                if (!tr)
                    continue;
                // The arrow takes the first 16 px and 3 stay free on the right, so the text box of
                // cw - 19 has one pixel to spare.
                const double cw = std::ceil(metrics(kChip).horizontalAdvance(look.trendText[k]) + 20);
                const QColor c = stock_table::trendColor(tr->up, dark);
                const QString key = QStringLiteral("chip|%1|%2|%3").arg(look.trendText[k], c.name()).arg(tr->up);
                const QPixmap pm = cachedPiece(key, QSizeF(cw, 20), dprOf(*p), [&](QPainter &q) {
                    QColor chipFill = c;
                    chipFill.setAlpha(30);
                    q.setPen(Qt::NoPen);
                    q.setBrush(chipFill);
                    q.drawRoundedRect(QRectF(0, 0, cw, 20), 10, 10);
                    drawIcon(q, QRectF(3, 3, 14, 14),
                             tr->up ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), 12, c);
                    q.setFont(cellFont(kChip));
                    q.setPen(c);
                    q.drawText(QRectF(16, 0, cw - 19, 20), int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
                               look.trendText[k]);
                });
                p->drawPixmap(QPointF(std::round(right - cw), std::round(cell.center().y() - 10)), pm);
                right -= cw + 4;
            }
            break;
        }
        case 14:
            text(*p, cell, look.prepared[col], kSemi, look.coverage ? *look.coverage : muted, align);
            break;
        case 17:
            miniPill(*p, opt.rect, t, {}, look.reason, dark);
            break;
        case 18:
            p->setRenderHint(QPainter::Antialiasing, true);
            // Dimmed through the painter and not in the pixmap, so both states share one cached
            // picture. The view ignores clicks and Enter on the buttons for as long as they look
            // like this.
            p->setOpacity(m->loading() ? 0.4 : 1.0);
            for (int b = 0; b < 2; ++b) {
                const QRect br = StockTableView::buttonRect(opt.rect, b);
                const QColor c = b == 0 ? QColor(0x1DE9B6) : QColor(0x64B5F6);
                // The button's number and the theme settle the whole picture, since buttonRect
                // gives a fixed size, so the key needs nothing more.
                const QPixmap pm = cachedPiece(QStringLiteral("button|%1|%2").arg(b).arg(dark), br.size(), dprOf(*p),
                                               [&](QPainter &q) {
                                                   QColor buttonFill = c;
                                                   buttonFill.setAlpha(dark ? 36 : 28);
                                                   const QRectF face(0.5, 0.5, br.width() - 1, br.height() - 1);
                                                   q.setPen(QPen(QColor(c.red(), c.green(), c.blue(), 120), 1));
                                                   q.setBrush(buttonFill);
                                                   q.drawRoundedRect(face, 10, 10);
                                                   drawIcon(q, face,
                                                            b == 0 ? QStringLiteral("add_shopping_cart")
                                                                   : QStringLiteral("vertical_align_top"),
                                                            18, c);
                                               });
                p->drawPixmap(br.topLeft(), pm);
            }
            break;
        default:
            text(*p, cell, look.prepared[col], kRegular, textColor, align);
            break;
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {stock_table::columns()[index.column()].width, kRowHeight};
    }

private:
    StockTableView *m_view;
};

// The header: labels on a raised band, numeric ones right-aligned.
class StockHeaderView : public QHeaderView
{
public:
    explicit StockHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
    {
        // The widths must not change by dragging: setRows cuts the texts to the widths in
        // columns(), and a resized column would show them cut for another size.
        setSectionResizeMode(QHeaderView::Fixed);
        setHighlightSections(false);
        setSectionsClickable(true);
        setFixedHeight(44);
    }

protected:
    void paintSection(QPainter *p, const QRect &rect, int section) const override
    {
        p->save();
        const QWidget *w = this;
        const bool dark = TesmorTokens::isDark(w);
        p->fillRect(rect, TesmorTokens::bg(w));
        const QRectF band = QRectF(rect).adjusted(0, 4, 0, -4);
        const QColor fill = dark ? TesmorTokens::surface2(w) : TesmorTokens::surface(w);
        const int last = count() - 1;
        p->setClipRect(rect);
        if (section == 0 || section == last) {
            p->setRenderHint(QPainter::Antialiasing, true);
            p->setPen(QPen(TesmorTokens::stroke(w), 1));
            p->setBrush(fill);
            // As with the row bands, the shape reaches 24 px past the section on its inner side,
            // so the clip takes off the 12 px corners there and only the outer end looks round.
            p->drawRoundedRect(section == 0 ? band.adjusted(2, 0, 24, 0) : band.adjusted(-24, 0, -2, 0), 12, 12);
        } else {
            p->fillRect(band, fill);
            p->setPen(QPen(TesmorTokens::stroke(w), 1));
            p->drawLine(band.topLeft(), band.topRight());
            p->drawLine(band.bottomLeft(), band.bottomRight());
        }
        const auto &col = stock_table::columns()[section];
        const QString label = model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        // A muted heading tells the user that the column cannot be sorted.
        const QColor c = col.sortKey.isEmpty() ? TesmorTokens::textMuted(w) : TesmorTokens::text(w);
        const QRectF r = QRectF(rect).adjusted(8, 0, -8, 0);
        // The sort arrow is the last character of the label and the first thing lost when it is
        // cut, so a sortable column needs width for its heading and the arrow.
        text(*p, r, metrics(kHeader).elidedText(label, Qt::ElideRight, r.width()), kHeader, c,
             (col.numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        p->restore();
    }
};

} // namespace

// ---------------------------------------------------------------- view

StockTableView::StockTableView(StockTableModel *model, QWidget *parent) : QTableView(parent), m_model(model)
{
    // The header goes in before the model, and the section widths are set after both: there are no
    // sections to resize until the model has given its column count.
    setHorizontalHeader(new StockHeaderView(this));
    setModel(model);
    setItemDelegate(new StockTableDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setShowGrid(false);
    // Qt's own selection is off, because a row counts as selected when the function given to the
    // model says so, and the delegate paints that.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A stop of the Tab order: the arrows move between rows and, sideways,
    // to the row's two buttons; Tab goes on to the next control.
    setFocusPolicy(Qt::TabFocus);
    setTabKeyNavigation(false);
    drawsOwnFocus(this);
    // Keeps the keyboard's stop on a row that exists: row 40 becomes 24 when the new page has 25
    // rows. Without rows it is -1, which also keeps std::clamp from getting an upper limit below
    // its lower one. The next page with rows then starts at row 0.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        const int rows = m_model->rowCount();
        setStop(rows == 0 ? -1 : std::clamp(m_current, 0, rows - 1), m_button);
    });
    setMouseTracking(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
    const auto &cols = stock_table::columns();
    for (int i = 0; i < cols.size(); ++i)
        horizontalHeader()->resizeSection(i, cols[i].width);
}

// The one source of the buttons' geometry: the delegate paints in it, the mouse is tested against
// it and the focus ring goes round it. The buttons start 10 and 54 px into the cell, so the second
// ends at 90 of the column's 110.
QRect StockTableView::buttonRect(const QRect &cell, int button)
{
    const int size = 36;
    const int x = cell.left() + 10 + button * (size + 8);
    return QRect(x, cell.center().y() - size / 2, size, size);
}

// Taken here so that the base class does not start its own handling of the current cell; the click
// takes effect on release.
void StockTableView::mousePressEvent(QMouseEvent *e) { e->accept(); }

// Acts on the cell under the pointer at the moment of release. In the last column a hit on a
// button goes to onRowButton and ends there, so it does not select the row as well. Anywhere else,
// including the gap between the two buttons, it counts as a tap on the row.
void StockTableView::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    if (e->button() != Qt::LeftButton || m_model->loading())
        return;
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (!idx.isValid())
        return;
    if (idx.column() == m_model->columnCount() - 1) {
        const QRect cell = visualRect(idx);
        for (int b = 0; b < 2; ++b)
            if (buttonRect(cell, b).contains(e->position().toPoint())) {
                if (onRowButton)
                    onRowButton(idx.row(), b);
                return;
            }
    }
    if (onRowTap)
        onRowTap(idx.row());
}

// Moves the keyboard's stop for all callers. Button -1 stands for the row itself, 0 and 1 for its
// two buttons; clamping stops Right at the second button and Left at the row. A row of -1, used
// for an empty table, drops the button too.
void StockTableView::setStop(int row, int button)
{
    m_current = row;
    m_button = row < 0 ? -1 : std::clamp(button, -1, 1);
    // The table scrolls to the stop only while it has the focus, so a page that arrives while the
    // user works elsewhere does not shift the view sideways.
    if (row >= 0 && hasFocus()) {
        // The buttons lie in the last column, far to the right: it comes into view.
        const int column = m_button < 0 ? 0 : m_model->columnCount() - 1;
        scrollTo(m_model->index(row, column));
        if (m_button < 0)
            horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    }
    viewport()->update();
}

// Sends the present stop through setStop once more, now with the focus, which is what scrolls it
// into view.
void StockTableView::focusInEvent(QFocusEvent *e)
{
    QTableView::focusInEvent(e);
    const int rows = m_model->rowCount();
    setStop(rows == 0 ? -1 : std::clamp(m_current, 0, rows - 1), m_button);
}

// Repaints so that the ring disappears together with the focus.
void StockTableView::focusOutEvent(QFocusEvent *e)
{
    QTableView::focusOutEvent(e);
    viewport()->update();
}

void StockTableView::keyPressEvent(QKeyEvent *e)
{
    const int rows = m_model->rowCount();
    // The number pad's keys arrive with the keypad modifier, so it counts as no modifier at all.
    // Ctrl, Shift and Alt combinations are left to the base class.
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    if (rows == 0 || m_current < 0 || !plain) {
        QTableView::keyPressEvent(e);
        return;
    }
    // A page is the number of whole rows in the viewport: 540 px divided by 54 gives 10. It is at
    // least 1, so the keys still move the stop in a very low viewport.
    const int page = std::max(1, viewport()->height() / kRowHeight);
    // The button stays as it is, so Down from a button lands on the same button one row below.
    // Steps past either end stop at the first or the last row.
    const auto moveTo = [&](int row) { setStop(std::clamp(row, 0, rows - 1), m_button); };
    switch (e->key()) {
    case Qt::Key_Down: moveTo(m_current + 1); return;
    case Qt::Key_Up: moveTo(m_current - 1); return;
    case Qt::Key_PageDown: moveTo(m_current + page); return;
    case Qt::Key_PageUp: moveTo(m_current - page); return;
    case Qt::Key_Home: moveTo(0); return;
    case Qt::Key_End: moveTo(rows - 1); return;
    case Qt::Key_Right: setStop(m_current, m_button + 1); return;
    case Qt::Key_Left: setStop(m_current, m_button - 1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A load blocks the action, as it does for the mouse, but the arrows above keep working.
        // The key is used up either way and does not reach the base class.
        if (m_model->loading())
            return;
        if (m_button >= 0) {
            if (onRowButton)
                onRowButton(m_current, m_button);
        } else if (onRowTap) {
            onRowTap(m_current);
        }
        return;
    default: QTableView::keyPressEvent(e);
    }
}

// The ring is painted after the base class has drawn the cells, as they would otherwise cover it.
void StockTableView::paintEvent(QPaintEvent *e)
{
    QTableView::paintEvent(e);
    if (!hasFocus() || m_current < 0 || m_current >= m_model->rowCount())
        return;
    // The keyboard's stop: a ring round the row's band or round its button.
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(TesmorTokens::accent(this), 2));
    if (m_button >= 0) {
        const QRect cell = visualRect(m_model->index(m_current, m_model->columnCount() - 1));
        p.drawRoundedRect(QRectF(buttonRect(cell, m_button)).adjusted(-2, -2, 2, 2), 12, 12);
    } else {
        // The ring spans the first to the last cell, inset by 2 and 3 px like the band the
        // delegate paints. It is then cut to the viewport, so a closed ring stays in sight however
        // far the table is scrolled sideways.
        const QRect first = visualRect(m_model->index(m_current, 0));
        const QRect last = visualRect(m_model->index(m_current, m_model->columnCount() - 1));
        const QRectF band = QRectF(QRect(first.topLeft(), last.bottomRight())).adjusted(2, 3, -2, -3);
        p.drawRoundedRect(band.intersected(QRectF(viewport()->rect()).adjusted(1, 0, -1, 0)), 12, 12);
    }
}

// ---------------------------------------------------------------- card

namespace {

// Both fields point to string literals, which live as long as the program. They hold Croatian
// letters in UTF-8 and have to be read with QString::fromUtf8.
struct HelpRow
{
    const char *title;
    const char *text;
};

// The first tab of the help. These are fixed texts: the limits and formulas they quote are not
// taken from the code that applies them and have to be kept in step by hand.
const HelpRow kGeneral[] = {
    {"Prioritet", "Procjena važnosti dopune. Temelji se na razredu (A–E) i stanju zalihe/pokrića."},
    {"Razred (A–E)", "Gruba važnost prema prodaji kroz zadnjih 365 dana (A najviše, E najmanje)."},
    {"Hitno", "Označeno samo za stavke koje imaju signal potražnje i trenutno su bez zalihe ili imaju vrlo malo "
              "pokrića (npr. < 1 dan)."},
    {"Za naručiti", "Označeno kad stavka ima signal potražnje i (1) nema zalihe ili (2) pokriće padne ispod praga za "
                    "razred (A≈4d, B≈3d, C≈2d, D≈1d)."},
    {"Ima potražnju", "Filter koji pokazuje stavke s dovoljno prodaje da automatika ima smisla (npr. ≥ 3 kom u 30 "
                      "dana ili ≥ 12 kom u 365 dana)."},
    {"Zaliha", "Trenutna količina (Woo snapshot). Ako je negativna, to je tipično greška inventure; logika se i dalje "
               "ponaša kao “nema”."},
    {"Nisko", "Woo “low stock” prag. Kad je upravljanje zalihom uključeno, “nisko” znači zaliha ≤ low_stock_amount."},
    {"Prodano 30 dana", "Ukupno prodano u zadnjih 30 dana (računa se prema zadnjem dostupnom datumu prodaje u ERP "
                        "importu – “as-of”)."},
    {"Pokriće", "Koliko dana zaliha traje prema prosječnoj dnevnoj prodaji. Računa se iz prosječne prodaje (uzima se "
                "veća vrijednost od 30d i 365d prosjeka). Ako nema prodaje, prikazuje se —."},
    {"Cilj", "Ciljano stanje zalihe (target_stock): prosjek dnevne prodaje × target_cover_days + mali safety "
             "(komadi). Za artikle s uključenim manage_stock postoji i minimalni cilj (da ne bude 0)."},
    {"Predloženo", "Koliko naručiti sada (suggested_qty): max(0, cilj − zaliha). Za “ultra spore” artikle (0–2 kom u "
                   "godini) predloženo je 0 ako nisu bez zalihe; ako su bez zalihe, predloži se minimalno da se OOS "
                   "ispravi."},
    {"Vrijednost predloženog", "Predloženo × zadnja nabavna (ako nema, koristi se zadnja MPC) — okvirna procjena "
                               "troška."},
    {"Zadnja primka", "Datum zadnje nabave (iz periodičnog importa primki)."},
    {"Zadnja nabavna", "Nabavna cijena sa zadnje primke (koristi se za procjenu vrijednosti)."},
    {"Razlog", "Kratko objašnjenje prioriteta: npr. “NEMA ZALIHE”, “NISKO”, “ISPOD CILJA”, “BRZO SE TROŠI”, "
               "“PREDLOŽENO”."},
    {"Napomena o importima", "Primke i promet dolaze periodično, a Woo stanje se ažurira na računima. Zato “pokriće” "
                             "i “predloženo” uvijek gledaj uz datum zadnje prodaje/primke i status rollupa."},
};

// The second tab, about the two chips in the sales column. The formula it gives is the one trend()
// uses, so a change there belongs here too.
const HelpRow kTrend[] = {
    {"god. (Godišnja promjena)", "Usporedba prodaje u zadnjih 30 dana sa istim razdobljem prošle godine (prije 365 "
                                 "dana). Formula: ((Trenutno - Lani) / Lani) * 100."},
    {"mj. (Mjesečna promjena)", "Usporedba prodaje u zadnjih 30 dana sa prethodnih 30 dana (period od 31. do 60. dana "
                                "unatrag). Formula: ((Trenutno - Prethodno) / Prethodno) * 100."},
    {"Referentni datum (As-of)", "Svi izračuni se rade u odnosu na zadnji zabilježeni datum prodaje u cijelom "
                                 "sustavu, kako bi prozori (30d, 365d) bili usklađeni čak i ako import kasni."},
    {"Boje indikatora", "Zelena strelica označava rast prodaje, a crvena pad prodaje u odnosu na referentno "
                        "razdoblje."},
};

} // namespace

// Builds the card's parts once; setState later changes only their content and what is visible.
// Widgets made without a parent get one from the layout or stack they are added to. Any callback
// may be left empty, as each is tested before it is called.
StockTableCard::StockTableCard(Callbacks callbacks, QWidget *parent) : QWidget(parent), m_cb(std::move(callbacks))
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto *title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(new DsIcon(QStringLiteral("table_chart"), 20, [](const QWidget *w) { return TesmorTokens::accent(w); }));
    title->addWidget(new DsText(QStringLiteral("Stavke"), 16, 700, onSurface(235, 222)));
    title->addWidget(new NeuIconAction(QStringLiteral("help_outline"), QStringLiteral("Pomoć"),
                                       [this] { showHelpDialog(); }, 32));
    title->addStretch(1);
    m_loadingBox = new QWidget;
    auto *lb = new QHBoxLayout(m_loadingBox);
    lb->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new NeuProgressIndeterminate;
    spinner->setFixedSize(60, 4);
    lb->addWidget(spinner);
    lb->addWidget(new DsText(QStringLiteral("Učitavanje…"), 12.5, 600, onSurface(170, 150)));
    m_loadingBox->hide();
    title->addWidget(m_loadingBox);
    col->addLayout(title);

    m_model = new StockTableModel(this);
    m_view = new StockTableView(m_model);
    // Hands over the row and the state it should get, which is the opposite of its present one.
    // The card keeps no selection of its own.
    m_view->onRowTap = [this](int row) {
        if (m_cb.onToggleSelect && !m_loading)
            m_cb.onToggleSelect(m_model->rowAt(row), !m_model->selected(row));
    };
    m_view->onRowButton = [this](int row, int button) {
        if (m_loading)
            return;
        // A copy, so the row stays valid even if the callback brings in new rows through setState
        // before it returns.
        const StockRow r = m_model->rowAt(row);
        if (button == 0 && m_cb.onAddSuggested)
            m_cb.onAddSuggested(r);
        if (button == 1 && m_cb.onAddToTarget)
            m_cb.onAddToTarget(r);
    };
    connect(m_view->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { onHeaderClicked(section); });

    m_empty = new QWidget;
    auto *ec = new QVBoxLayout(m_empty);
    ec->addStretch(1);
    auto *icon = new DsIcon(QStringLiteral("inbox"), 40, onSurface(150, 130));
    ec->addWidget(icon, 0, Qt::AlignHCenter);
    m_emptyTitle = new DsText(QString(), 16, 700, onSurface(235, 222));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyText = new DsText(QString(), 13, 400, onSurface(170, 150));
    m_emptyText->setAlignment(Qt::AlignCenter);
    ec->addWidget(m_emptyTitle);
    ec->addWidget(m_emptyText);
    // Has no action yet; setState gives it one while there are filters to clear.
    m_clearFilters = new TesmorPrimaryButton({.label = QStringLiteral("Očisti filtere"),
                                              .icon = QStringLiteral("filter_alt_off"),
                                              .color = QColor(0xFFB74D),
                                              .variant = TesmorButtonVariant::tonal});
    ec->addWidget(m_clearFilters, 0, Qt::AlignHCenter);
    ec->addStretch(1);

    // The table is as tall as its rows, so its own sideways bar lies at its
    // foot, far down the page: the same bar above the first row lets a narrow
    // window reach the columns past the name without scrolling down first.
    m_topBar = new QScrollBar(Qt::Horizontal);
    m_topBar->setObjectName(QStringLiteral("stockTableTopBar"));
    QScrollBar *own = m_view->horizontalScrollBar();
    // Copies the range, steps and value of the table's own bar, the range first so that the value
    // is not held to the old limits. The upper bar shows only when there is something to scroll
    // and the table is the page in view. Since it reads m_stack, it must not run before the stack
    // is made.
    auto follow = [this, own] {
        m_topBar->setRange(own->minimum(), own->maximum());
        m_topBar->setPageStep(own->pageStep());
        m_topBar->setSingleStep(own->singleStep());
        m_topBar->setValue(own->value());
        m_topBar->setVisible(own->maximum() > own->minimum() && m_stack->currentWidget() == m_view);
    };
    col->addWidget(m_topBar);

    m_stack = new QStackedWidget;
    m_failure = new ListLoadFailure([this] {
        if (m_cb.onRetry)
            m_cb.onRetry();
    });
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_failure);
    col->addWidget(m_stack, 1);
    connect(own, &QScrollBar::rangeChanged, m_topBar, follow);
    // The two bars drive each other. This does not go round in circles, because a scroll bar emits
    // valueChanged only when its value really changes.
    connect(own, &QScrollBar::valueChanged, m_topBar, &QScrollBar::setValue);
    connect(m_topBar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    connect(m_stack, &QStackedWidget::currentChanged, m_topBar, follow);
    follow();

    auto *footer = new QHBoxLayout;
    m_footer = new DsText(QString(), 13, 600, onSurface(190, 170));
    footer->addWidget(m_footer);
    footer->addStretch(1);
    m_top = new TesmorPrimaryButton({.label = QStringLiteral("Na vrh"),
                                     .icon = QStringLiteral("vertical_align_top"),
                                     .color = QColor(0x64B5F6),
                                     .variant = TesmorButtonVariant::glass,
                                     .tooltip = QStringLiteral("Na vrh")});
    footer->addWidget(m_top);
    col->addLayout(footer);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new NeuCard(inner));
    // Brings texts, button actions and the page in view into a defined state before the owner's
    // first call: no rows, no load, no filter, sorted by priority in descending order.
    setState({}, false, QStringLiteral("priority"), false, {}, false);
}

// All data enters here in one call, so rows, sort, selection, filter and failure always belong to
// the same moment. The flags are stored first because the click handlers read m_loading.
void StockTableCard::setState(QList<StockRow> rows, bool loading, const QString &sortBy, bool sortAsc,
                              std::function<bool(const QString &)> isSelected, bool hasAnyFilter,
                              const std::optional<QString> &failure)
{
    m_loading = loading;
    m_hasAnyFilter = hasAnyFilter;
    // Both values are read now because the rows are moved into the model below and the list must
    // not be used after that.
    const bool empty = rows.isEmpty();
    const int count = int(rows.size());
    // A new page resets the model; the same rows with new figures repaint in
    // place, so the scroll position stays.
    m_model->setRows(std::move(rows));
    m_model->setSelection(std::move(isSelected));
    m_model->setSort(sortBy, sortAsc, loading);
    // Stops clicks on the headings during a load; onHeaderClicked tests the flag again for itself.
    m_view->horizontalHeader()->setSectionsClickable(!loading);
    m_view->viewport()->update();
    m_view->horizontalHeader()->viewport()->update();

    m_failure->setText(failure.value_or(QString()));
    // The first load shows the empty state, as the table always did; a failed
    // load shows its failure instead until the next one.
    m_stack->setCurrentWidget(
        listPage<QWidget *>(listShows(false, failure, empty), m_view, m_failure, m_empty, m_view));
    m_emptyTitle->setText(hasAnyFilter ? QStringLiteral("Nema rezultata za zadane filtere.")
                                       : QStringLiteral("Nema podataka."));
    m_emptyText->setText(hasAnyFilter ? QStringLiteral("Pokušaj ukloniti dio filtera ili promijeni kriterije.")
                                      : QStringLiteral("Nema stavki za prikaz."));
    m_clearFilters->setVisible(hasAnyFilter);
    // During a load or without a filter the button gets an empty function, so a press has nothing
    // to run.
    m_clearFilters->setOnPressed(loading || !hasAnyFilter ? std::function<void()>() : [this] {
        if (m_cb.onClearFilters)
            m_cb.onClearFilters();
    });
    // The indicator marks a reload while rows are already shown; with no rows it stays hidden even
    // during a load.
    m_loadingBox->setVisible(loading && !empty);
    m_footer->setText(QStringLiteral("Redaka: ") + tesmor::loadedFigure(!failure, stock_format::qty(count)));
    // "Na vrh" works during a reload too.
    m_top->setOnPressed(empty ? std::function<void()>() : [this] { scrollToTop(true); });
}

// Does not sort anything but passes the column's key to the owner; the arrow moves when the new
// order comes back through setState. Choosing between ascending and descending is also left to the
// owner, who gets only the key. Columns with an empty key are ignored.
void StockTableCard::onHeaderClicked(int section)
{
    if (m_loading || !m_cb.onSort || section < 0 || section >= stock_table::columns().size())
        return;
    const QString key = stock_table::columns()[section].sortKey;
    if (!key.isEmpty())
        m_cb.onSort(key);
}

void StockTableCard::scrollToTop(bool animated)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    if (!animated) {
        bar->setValue(0);
        return;
    }
    // The animation belongs to the scroll bar and deletes itself when it stops, so nothing has to
    // keep hold of it. If the table is destroyed halfway, the animation goes with the bar.
    auto *anim = new QPropertyAnimation(bar, "value", bar);
    anim->setDuration(220);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(0);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Null unless the empty page is the one in view, so the result also tells whether it is shown.
QWidget *StockTableCard::emptyState() const { return m_stack->currentWidget() == m_empty ? m_empty : nullptr; }
QWidget *StockTableCard::topButton() const { return m_top; }
QWidget *StockTableCard::clearFiltersButton() const { return m_clearFilters; }
QString StockTableCard::footerText() const { return m_footer->text(); }
// isHidden reports the state of the box itself. isVisible would also be false whenever the card
// around it is not on screen.
bool StockTableCard::loadingIndicatorShown() const { return !m_loadingBox->isHidden(); }

// Builds the dialog anew for each opening: two chips act as tabs over one scroll area, and it
// opens on the first.
void StockTableCard::showHelpDialog()
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto *tabs = new QHBoxLayout;
    auto *general = new TesmorMetricChip({});
    auto *trendTab = new TesmorMetricChip({});
    tabs->addWidget(general, 1);
    tabs->addWidget(trendTab, 1);
    col->addLayout(tabs);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(360);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    col->addWidget(scroll, 1);
    // Held by a shared_ptr because the function has to refer to itself: a tap on a chip calls it
    // again after this method has gone on.
    auto show = std::make_shared<std::function<void(int)>>();
    *show = [=](int tab) {
        const QColor accent(0x64B5F6);
        // Both chips get new parameters on each switch, because the selected mark leaves one and
        // goes to the other.
        general->setParams({.label = QStringLiteral("Općenito"), .icon = QStringLiteral("list"), .selected = tab == 0,
                            .onTap = [show] { (*show)(0); }, .color = accent});
        trendTab->setParams({.label = QStringLiteral("mj. / god."), .icon = QStringLiteral("trending_up"),
                             .selected = tab == 1, .onTap = [show] { (*show)(1); }, .color = accent});
        auto *rowsBox = new QWidget;
        auto *rows = new QVBoxLayout(rowsBox);
        rows->setSpacing(12);
        auto add = [&](const HelpRow &h) {
            rows->addWidget(new DsText(QString::fromUtf8(h.title), 14, 700, onSurface(235, 222)));
            auto *t = new DsText(QString::fromUtf8(h.text), 13, 400, onSurface(175, 150));
            t->setMaxLines(12);
            rows->addWidget(t);
        };
        if (tab == 0)
            for (const HelpRow &h : kGeneral)
                add(h);
        else
            for (const HelpRow &h : kTrend)
                add(h);
        rows->addStretch(1);
        // Set only when the rows are in place, so the scroll area gets the finished layout. It
        // deletes the widget it held before, so the rows of the other tab go away here.
        scroll->setWidget(rowsBox);
    };
    (*show)(0);
    // The OK button is made before the dialog it closes, so it shares a pointer that is still
    // empty and is filled further down. The QPointer becomes null once the dialog is destroyed,
    // and a press then does nothing.
    auto dialogRef = std::make_shared<QPointer<NeuDialog>>();
    auto *ok = new NeuPrimaryButton({.label = QStringLiteral("OK"), .onPressed = [dialogRef] {
                                         if (*dialogRef)
                                             emit(*dialogRef)->closeRequested(std::nullopt);
                                     }});
    auto *dialog = new NeuDialog({.title = QStringLiteral("Pomoć i izračuni"),
                                  .type = NeuDialogType::info,
                                  .icon = QStringLiteral("help_outline"),
                                  .body = body,
                                  .actions = {ok},
                                  .maxWidth = 720});
    *dialogRef = dialog;
    tesmor::fireAndForget(showNeuDialogModal(this, dialog), "stock help dialog");
}

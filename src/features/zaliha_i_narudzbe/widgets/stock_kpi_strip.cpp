#include "features/zaliha_i_narudzbe/widgets/stock_kpi_strip.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_small_panels.h"
#include "core/stock/stock_to_order.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"

#include <QResizeEvent>
#include <QVBoxLayout>

StockKpiStrip::StockKpiStrip(QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new TesmorSectionTitle(QStringLiteral("Sažetak"), QStringLiteral("dashboard")));
    m_wrap = new TesmorKpiWrap;
    TesmorKpiWrapOptions o;
    o.minTileWidth = 230;
    // No narrower cap than the row: two tiles of at most 320 left a band
    // beside them in a 1100 px window.
    o.maxTileWidth = 2000;
    o.spacing = 12;
    o.tilePadding = QMargins(14, 14, 14, 14);
    m_wrap->setOptions(o);
    col->addWidget(m_wrap);
}

QList<TesmorKpiItem> StockKpiStrip::items(const StockKpis &k)
{
    auto item = [](const char *title, qint64 v, const char *icon, QColor c) {
        TesmorKpiItem i;
        i.title = QString::fromUtf8(title);
        i.value = stock_format::qty(double(v));
        i.icon = QString::fromLatin1(icon);
        i.color = c;
        i.height = 85;
        return i;
    };
    return {item("Ukupno artikala", k.totalItems, "apps", QColor(0xB388FF)),
            item("Niska zaliha", k.lowStockCount, "trending_down", QColor(0xFFB74D)),
            item("Nema zalihe", k.outOfStockCount, "remove_shopping_cart", QColor(0xFF5252)),
            item("Ukupno artikala za naručiti", stock_to_order::count(k), "lightbulb", QColor(0x1DE9B6)),
            item("Predložene količine", stock_to_order::quantity(k), "playlist_add", QColor(0x64B5F6))};
}

void StockKpiStrip::setKpis(const StockKpis &k) { m_wrap->setItems(items(k)); }

// The tiles share the width the section is given, shadows included: at a
// fixed width they left an empty band on the right of a wide window.
void StockKpiStrip::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_wrap->fitWidth(e->size().width());
}

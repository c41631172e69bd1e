/*
 * Shows the reorder counts as a titled row of six tiles and replaces them whenever new figures
 * come in. setKpis has items turn a StockKpis into a fresh list, five class counts and then the
 * money estimate, and hands it to the one wrap built in the constructor. Each resize passes the
 * section's new width to that wrap, so the tiles refit without new figures.
 */
#include "features/zaliha_i_narudzbe/widgets/stock_need_cards.h"
#include "app/widgets/tesmor_kpi_wrap.h"
#include "app/widgets/tesmor_small_panels.h"
#include "features/zaliha_i_narudzbe/utils/stock_format.h"
#include "features/zaliha_i_narudzbe/utils/stock_palette.h"

#include <QResizeEvent>
#include <QVBoxLayout>

StockNeedCards::StockNeedCards(QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(new TesmorSectionTitle(QStringLiteral("Treba dopunu"), QStringLiteral("shopping_bag")));
    m_wrap = new TesmorKpiWrap;
    TesmorKpiWrapOptions o;
    o.minTileWidth = 260;
    o.maxTileWidth = 2000; // the row's share, as the figures above it
    o.spacing = 12;
    o.tilePadding = QMargins(14, 14, 14, 14);
    m_wrap->setOptions(o);
    col->addWidget(m_wrap);
}

QList<TesmorKpiItem> StockNeedCards::items(const StockKpis &k)
{
    auto item = [](const QString &title, const QString &value, const char *icon, QColor c) {
        TesmorKpiItem i;
        i.title = title;
        i.value = value;
        i.icon = QString::fromLatin1(icon);
        i.color = c;
        i.height = 78;
        return i;
    };
    // One letter picks both the count and the colour, so the two always belong to the same class.
    // The title is read as UTF-8 because its en dash lies outside Latin-1.
    auto cls = [&](const char *title, const char *letter, const char *icon) {
        const QString l = QString::fromLatin1(letter);
        return item(QString::fromUtf8(title), stock_format::plainInt(k.needOf(l)), icon, StockPalette::classColor(l));
    };
    return {cls("Razred A (100+ kom/god)", "A", "local_fire_department"),
            cls("Razred B (60–100)", "B", "bolt"),
            cls("Razred C (30–60)", "C", "tune"),
            cls("Razred D", "D", "layers"),
            cls("Razred E", "E", "more_horiz"),
            item(QStringLiteral("Procjena troškova"), stock_format::money(k.needTotalValue), "euro", QColor(0xFFB74D))};
}

void StockNeedCards::setKpis(const StockKpis &k) { m_wrap->setItems(items(k)); }

// The tiles share the width the section is given, shadows included: at a
// fixed width they left an empty band on the right of a wide window.
void StockNeedCards::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_wrap->fitWidth(e->size().width());
}

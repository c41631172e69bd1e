#include "features/daily_sales/screens/daily_sales_header_bar.h"

#include "app/theme/tesmor_icons.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/help_action_button.h"
#include "app/widgets/neu_surface.h"
#include "features/daily_sales/screens/daily_sales_tabs.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_neu_button.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using tesmor::withAlpha;

namespace {
DsNeuButton *headerButton(const QString &icon, const QString &tooltip)
{
    DsNeuButton::Look l;
    l.icon = icon;
    l.fixedSize = QSize(44, 44);
    l.corner = 14;
    l.depths = {0, -3, 5, 4};
    l.surfaceIntensity = 0.25;
    l.iconColor = [](const QWidget *w, bool) { return withAlpha(TesmorTokens::accent(w), 235); };
    auto *b = new DsNeuButton(l);
    b->setToolTip(tooltip);
    return b;
}

// The 38 x 38 raised tile at the start of the header.
class LeadingTile : public QWidget
{
public:
    LeadingTile() { setFixedSize(44, 44); }
    void setIcon(const QString &icon)
    {
        m_icon = icon;
        update();
    }
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = TesmorTokens::isDark(this);
        const QColor accent = TesmorTokens::accent(this);
        NeuPaint::surface(p, QRectF(3, 3, 38, 38),
                          dsStyle(this, 4, 0.85, 0.18, 14, neuBase(this), withAlpha(accent, dark ? 44 : 28)), dark);
        TesmorIcons::paint(p, QRectF(12, 12, 20, 20), m_icon, accent, 20);
    }

private:
    QString m_icon;
};
} // namespace

DailySalesHeaderBar::DailySalesHeaderBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DailySalesHeaderBar"));
    m_tile = new LeadingTile;
    m_title = new DsText(QString(), 16, 600, onSurface(235, 225));
    m_tabs = new DailySalesTabs;
    m_orders = headerButton(QStringLiteral("shopping_cart_checkout"), QStringLiteral("Narudžbe (Lite)"));
    m_orders->setObjectName(QStringLiteral("OrdersButton"));
    m_export = headerButton(QStringLiteral("download"), QStringLiteral("Export u XLSX"));
    m_export->setObjectName(QStringLiteral("ExportButton"));
    m_refresh = headerButton(QStringLiteral("refresh"), QStringLiteral("Osvježi"));
    m_refresh->setObjectName(QStringLiteral("RefreshButton"));
    m_help = new HelpActionButton(QStringLiteral("Dnevna prodaja"), QStringLiteral("Dnevna prodaja"), true);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    setParams(Params{});
}

QString DailySalesHeaderBar::titleText() const { return m_p.compact ? m_title->text() : QString(); }

void DailySalesHeaderBar::relayout()
{
    auto *col = static_cast<QVBoxLayout *>(layout());
    for (QWidget *w : {m_tile, static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_tabs),
                       static_cast<QWidget *>(m_orders), static_cast<QWidget *>(m_export),
                       static_cast<QWidget *>(m_refresh), static_cast<QWidget *>(m_help)})
        w->setParent(this);
    // A nested layout is its own layout item: delete it once.
    while (QLayoutItem *item = col->takeAt(0))
        delete item;
    col->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(m_tile);
    if (m_p.compact) {
        row->addWidget(m_title, 1);
        m_title->show();
    } else {
        row->addWidget(m_tabs, 1);
        m_title->hide();
    }
    row->addWidget(m_orders);
    row->addWidget(m_export);
    row->addWidget(m_refresh);
    row->addWidget(m_help);
    col->addLayout(row);
    if (m_p.compact)
        col->addWidget(m_tabs);
    for (QWidget *w : {m_tile, static_cast<QWidget *>(m_tabs), static_cast<QWidget *>(m_orders),
                       static_cast<QWidget *>(m_refresh), static_cast<QWidget *>(m_help)})
        w->show();
    m_laidOutCompact = m_p.compact;
    m_laidOut = true;
}

void DailySalesHeaderBar::setParams(const Params &p)
{
    m_p = p;
    if (!m_laidOut || m_laidOutCompact != p.compact)
        relayout();
    const bool reports = p.tab == DailySalesTab::dnevno;
    static_cast<LeadingTile *>(m_tile)->setIcon(reports ? QStringLiteral("today") : QStringLiteral("edit_note"));
    m_title->setText(reports ? QStringLiteral("Dnevno") : QStringLiteral("Unos"));
    m_tabs->setParams(p.tab, p.onTab);
    // Orders: always there and always usable, for every role.
    m_orders->setAction(p.onOrders);
    m_export->setVisible(reports);
    m_export->setAction(p.busy ? std::function<void()>() : p.onExport);
    m_refresh->setAction(p.busy ? std::function<void()>() : p.onRefresh);
}


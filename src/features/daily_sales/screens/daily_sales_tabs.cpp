#include "features/daily_sales/screens/daily_sales_tabs.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "app/widgets/ds_wrap.h"

#include <QHBoxLayout>

DailySalesTabs::DailySalesTabs(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DailySalesTabs"));
    auto *wrap = new DsWrap(8, 8);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(wrap);
    m_unos = new TesmorMetricChip({});
    m_dnevno = new TesmorMetricChip({});
    m_unos->setObjectName(QStringLiteral("TabUnos"));
    m_dnevno->setObjectName(QStringLiteral("TabDnevno"));
    wrap->addWidget(m_unos);
    wrap->addWidget(m_dnevno);
    setParams(DailySalesTab::unos, {});
}

QSize DailySalesTabs::sizeHint() const
{
    return QSize(m_unos->sizeHint().width() + 8 + m_dnevno->sizeHint().width(),
                 std::max(m_unos->sizeHint().height(), m_dnevno->sizeHint().height()));
}

void DailySalesTabs::setParams(DailySalesTab current, std::function<void(DailySalesTab)> onTab)
{
    auto make = [&](DailySalesTab tab, const QString &label, const QString &icon, const QColor &color) {
        TesmorMetricChipParams p;
        p.label = label;
        p.icon = icon;
        p.color = color;
        p.selected = current == tab;
        p.radius = 12;
        p.style = TesmorMetricChipStyle::subtle;
        p.showIndicator = true;
        p.hoverable = true;
        p.liftOnHover = true;
        if (onTab)
            p.onTap = [onTab, tab] { onTab(tab); };
        return p;
    };
    m_unos->setParams(make(DailySalesTab::unos, QStringLiteral("Unos"), QStringLiteral("shopping_bag"),
                           TesmorTokens::shift1(this)));
    m_dnevno->setParams(make(DailySalesTab::dnevno, QStringLiteral("Izvještaji"), QStringLiteral("calendar_today"),
                             TesmorTokens::iconBrandOrange(this)));
}

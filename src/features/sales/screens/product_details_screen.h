#pragma once
#include "utils/date_range.h"

#include <QString>
#include <QWidget>
#include <optional>

class SalesApi;

// One article's retail sales over a period: totals, a per-day chart and the
// sold lines. Opened from the retail analysis screen on its page stack.
class ProductDetailsScreen : public QWidget
{
    Q_OBJECT
public:
    ProductDetailsScreen(SalesApi &api, QString sku, std::optional<QString> name, std::optional<QString> jmj,
                         tesmor::DateRange range, QWidget *parent = nullptr);

    QString sku() const { return m_sku; }

private:
    SalesApi &m_api;
    QString m_sku;
    std::optional<QString> m_name;
    std::optional<QString> m_jmj;
    tesmor::DateRange m_range;
};

#pragma once
#include "core/sales/sales_enums.h"

#include <QColor>
#include <QList>

class QWidget;

// The line colour of a money metric and the same colour with alpha 180 for its
// glow, in the current theme.
QList<QColor> metricGlow(const QWidget *context, FinanceMetric metric);

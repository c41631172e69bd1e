#pragma once
// The report records the daily-sales widgets draw.
#include "features/daily_sales/models/period_stats.h"

#pragma once
// The confirmation before a forced re-computation of the order suggestions,
// with "Ne prikazuj više". A press outside does not close it.
#include "features/zaliha_i_narudzbe/vm/stock_overview_vm.h"

#include <QCoro/QCoroTask>
#include <optional>

class QWidget;
class TesmorMetricChip;

// None when the window went away before an answer.
QCoro::Task<std::optional<StockOverviewVM::ForceAnswer>> showForceRollupDialog(const QWidget *context);
// The open dialog's toggle (tests), or nullptr.
TesmorMetricChip *forceRollupDialogToggle();

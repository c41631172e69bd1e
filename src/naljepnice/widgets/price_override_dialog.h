#pragma once
#include "naljepnice/vm/label_maker_ui.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// The price override dialog of a label line: the field "MPC" holding
// `prefill`, "Makni prepisivanje cijene", "Odustani" and "Spremi"; a press
// outside or the close button cancels. "Spremi" (or Enter in the field) with
// a text that does not read as a price keeps the dialog open.
QCoro::Task<PriceOverrideAnswer> showPriceOverrideDialog(const QWidget *context, QString title, QString prefill);

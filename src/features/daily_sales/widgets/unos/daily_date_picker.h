#pragma once
#include <QCoro/QCoroTask>
#include <QDate>
#include <optional>

class QWidget;

// The calendar of the entry tab's date chip, in Croatian, limited to
// first..last and opened on `initial` (held to that range when it lies
// outside). Completes with the picked day, or none when dismissed.
QCoro::Task<std::optional<QDate>> pickDailyDate(QWidget *context, QDate first, QDate initial, QDate last);

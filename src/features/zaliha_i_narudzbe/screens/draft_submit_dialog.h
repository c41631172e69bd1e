#pragma once
// What the stock screens show around the order draft's submission: the
// dialog that keeps or sends the draft (with the order mail's recipients
// and the XLSX attachment choice), and their snackbars.
#include "features/zaliha_i_narudzbe/vm/order_submission.h"
#include "features/zaliha_i_narudzbe/vm/stock_snack.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;
class StockApi;

// "Narudžba": keep the draft ("Spremi skicu") or send it ("Pošalji") to the
// chosen recipients, loaded when the dialog opens; none when closed.
QCoro::Task<std::optional<DraftSubmitChoice>> pickDraftSubmitAction(const QWidget *context, StockApi &api);

// A stock screen's snackbar in the design system's look.
void showStockSnack(const QWidget *context, const QString &message, StockSnackKind kind, int durationMs);

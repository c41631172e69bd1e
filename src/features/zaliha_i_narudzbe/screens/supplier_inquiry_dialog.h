#pragma once
// "Upit dobavljaču": the dialog of the supplier inquiry. It reads the
// inquiry preferences at each opening, loads the supplier's stored purchase
// addresses while it shows, and on a successful send closes and shows
// "Poslano" with the recipients.
#include "features/zaliha_i_narudzbe/vm/supplier_inquiry_vm.h"

#include <QCoro/QCoroTask>

class QWidget;
class StockApi;
class Preferences;

QCoro::Task<void> showSupplierInquiryDialog(const QWidget *context, StockApi &api, Preferences &prefs,
                                            SupplierInquiryVM::Group group);

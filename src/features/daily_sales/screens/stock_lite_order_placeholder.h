#pragma once
#include <QWidget>
#include <functional>

// The page the orders button of the daily sales header opens. The quick order
// screen belongs to the stock feature; until it is in the tree this page
// stands in for it with its title and the way back.
QWidget *createStockLiteOrderPage(std::function<void()> onBack, QWidget *parent = nullptr);

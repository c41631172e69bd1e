#pragma once
// The kinds of the stock screens' snackbars, which their screens map to the
// design system's types.
enum class StockSnackKind { info, success, warning, error };

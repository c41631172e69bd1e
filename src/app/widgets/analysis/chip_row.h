#pragma once
#include <QList>

class QScrollArea;
class QWidget;

// A row of chips that scrolls sideways when it does not fit (by the wheel or
// by dragging its thin bar), as high as its tallest chip.
QScrollArea *horizontalChipRow(const QList<QWidget *> &chips, int spacing = 8);

#pragma once
#include <QCoro/QCoroTask>
#include <QString>

class LabelPreviewScreenState;
class QWidget;

// The font of one label column: its size (a slider from 6 to 20, the value
// shown as "8.0 pt") and its weight (Light, Regular, Medium, Semi). Every
// change goes into the maker at once; completes when the dialog has closed,
// by its X, "Zatvori" or a press outside it.
QCoro::Task<void> showLabelFontDialog(const QWidget *context, LabelPreviewScreenState &state, QString column);

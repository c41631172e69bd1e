#pragma once
// Small pieces the service screens share.
#include "app/widgets/neu_snack_bar.h"
#include "servisni_obrazac/vm/servis_snack.h"

#include <QString>

class QScrollArea;
class QWidget;
class TesmorNeuAppBar;

namespace servis_ui {

NeuSnackType snackType(ServisSnack kind);
// `w` centred, a little above the middle.
QWidget *centred(QWidget *w);
// The centred empty-state panel.
QWidget *emptyState(const QString &title, const QString &message, const QString &icon);
// A frameless, transparent scroll area around `content`.
QScrollArea *plainScroll(QWidget *content);
// The screen frame with its app bar.
QWidget *shell(TesmorNeuAppBar *appBar, QWidget *body);

} // namespace servis_ui

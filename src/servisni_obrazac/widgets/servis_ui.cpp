#include "servisni_obrazac/widgets/servis_ui.h"

#include "app/widgets/tesmor_empty_state.h"
#include "app/widgets/tesmor_screen_shell.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace servis_ui {

NeuSnackType snackType(ServisSnack kind)
{
    switch (kind) {
    case ServisSnack::success: return NeuSnackType::success;
    case ServisSnack::warning: return NeuSnackType::warning;
    case ServisSnack::error: return NeuSnackType::error;
    case ServisSnack::info: break;
    }
    return NeuSnackType::info;
}

QWidget *centred(QWidget *w)
{
    auto *host = new QWidget;
    auto *v = new QVBoxLayout(host);
    v->addStretch(1);
    v->addWidget(w, 0, Qt::AlignHCenter);
    v->addStretch(2);
    return host;
}

QWidget *emptyState(const QString &title, const QString &message, const QString &icon)
{
    TesmorEmptyStateParams p;
    p.title = title;
    p.message = message;
    p.icon = icon;
    // The panel takes the row's width and centres its own face (at most 520
    // wide): held to its size hint, word-wrapped texts squeezed it to about
    // 150 px and cut its lines.
    auto *host = new QWidget;
    auto *v = new QVBoxLayout(host);
    v->addStretch(1);
    v->addWidget(new TesmorEmptyState(p));
    v->addStretch(2);
    return host;
}

QScrollArea *plainScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}

QWidget *shell(TesmorNeuAppBar *appBar, QWidget *body)
{
    TesmorScreenShell::Params p;
    p.appBar = appBar;
    p.body = body;
    return new TesmorScreenShell(p);
}

} // namespace servis_ui

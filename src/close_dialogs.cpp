// The dialogs of the window's close flow.
#include "global_window_handler.h"

#include "app/di.h"
#include "core/preferences.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<bool> GlobalWindowHandler::showConfirmDialog(QWidget *context)
{
    QString name = QString::fromUtf8("Nepoznati korisnik");
    if (AppServices *s = AppServices::current())
        if (auto n = s->preferences().getString(QString::fromUtf8("ime_prezime")))
            name = *n;
    QPointer<QWidget> ctx(context);
    if (!ctx)
        co_return false;

    auto *dlg = new QDialog(ctx);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle(QString::fromUtf8("Zatvaranje aplikacije"));
    auto *col = new QVBoxLayout(dlg);
    col->addWidget(new QLabel(QString::fromUtf8("Zatvaranje aplikacije")));
    col->addWidget(new QLabel(name));
    col->addWidget(new QLabel(QString::fromUtf8("Želite li se odjaviti i zatvoriti Tesmor?")));
    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton(QString::fromUtf8("Odustani"));
    auto *ok = new QPushButton(QString::fromUtf8("Odjavi"));
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    dlg->setModal(true);
    dlg->open();
    const int result = co_await qCoro(dlg, &QDialog::finished);
    co_return result == QDialog::Accepted;
}

void GlobalWindowHandler::showLogoutDialog(QWidget *context)
{
    if (!context)
        return;
    auto *dlg = new QDialog(context);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    auto *col = new QVBoxLayout(dlg);
    col->addWidget(new QLabel(QString::fromUtf8("Odjava...")));
    dlg->setModal(true);
    dlg->open();
}

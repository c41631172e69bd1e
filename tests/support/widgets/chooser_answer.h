#pragma once
// Answers the application's file chooser (Qt's own dialog under the test
// platform) as a person would, once it is shown.
#include <QApplication>
#include <QFileDialog>
#include <QMetaObject>
#include <QString>
#include <QTimer>
#include <functional>

// Answers the next file chooser that opens, once it is shown: `look` sees
// it, then it takes `choice` (a path) or is cancelled (empty).
inline void answerNextChooser(std::function<void(QFileDialog *)> look, QString choice)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, look, choice] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        look(dialog);
        if (choice.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(choice);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    poll->start(10);
}

#pragma once
// Answers the application's file chooser (Qt's own dialog under the test
// platform) as a person would, once it is shown.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

// Answers the next file chooser that opens, once it is shown: `look` sees
// it, then it takes `choice` (a path) or is cancelled (empty).
inline void answerNextChooser(std::function<void(QFileDialog *)> look, QString choice)
{
    struct State
    {
        bool answered = false;
        QPointer<QFileDialog> dialog;
    };
    auto *poll = new QTimer(qApp);
    auto state = std::make_shared<State>();
    const auto answer = [choice](QFileDialog *dialog) {
        if (choice.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(choice);
            // selectFile leaves the name field alone while it has the focus,
            // and then the dialog has nothing to accept: the path is typed
            // there, as a user would.
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(choice);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    };
    QObject::connect(poll, &QTimer::timeout, poll, [poll, look, answer, state] {
        if (state->answered) {
            if (state->dialog.isNull()) {
                poll->stop();
                poll->deleteLater();
            } else {
                // Still there: found while it was being shown, before its own
                // event loop ran, the answer only hid it and the loop that
                // started after waits for one. Answered again until it is gone.
                answer(state->dialog.data());
            }
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        state->answered = true;
        state->dialog = dialog;
        look(dialog);
        answer(dialog);
    });
    poll->start(10);
}

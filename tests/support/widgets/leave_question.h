#pragma once
// The question work about to be lost asks (leave_guard::ask), found and
// answered where a user clicks it.
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "support/widgets/user_input.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

// The open question, or nullptr.
inline NeuModalOverlay *shownLeaveQuestion()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (NeuModalOverlay *layer : top->findChildren<NeuModalOverlay *>())
            if (!layer->isFinished() && layer->card() && layer->card()->objectName() == QLatin1String("leaveQuestion"))
                return layer;
    return nullptr;
}

// Waits for the question and presses "Odustani" ("leaveStay"), "Odbaci"
// ("leaveDiscard") or "Spremi" ("leaveSave"); `message` gets its text. The
// test fails when no question comes.
inline void answerLeaveQuestion(const QString &button, QString *message = nullptr)
{
    QTRY_VERIFY(shownLeaveQuestion());
    QPointer<NeuModalOverlay> layer = shownLeaveQuestion();
    if (message) {
        message->clear();
        for (const DsText *t : layer->card()->findChildren<DsText *>())
            *message += t->text() + QLatin1Char('\n');
    }
    QWidget *b = layer->card()->findChild<QWidget *>(button);
    QVERIFY2(b, qPrintable(QStringLiteral("no button ") + button));
    QRectF face(b->rect());
    if (auto *soft = qobject_cast<NeuSoftButton *>(b))
        face = soft->faceRect();
    else if (auto *primary = qobject_cast<NeuPrimaryButton *>(b))
        face = primary->faceRect();
    userClickCentre(b, face);
    QTRY_VERIFY(!layer || layer->isFinished() || !layer->isVisible());
}

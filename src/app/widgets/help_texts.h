#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;

struct HelpContent
{
    QString title;
    QStringList lines; // one paragraph each
};

// The fixed help table, keyed by screen title.
class HelpTexts
{
public:
    // The entry for the key (exact match), else the general text under the
    // trimmed title (or "Pomoć").
    static HelpContent resolve(const QString &helpKey, const QString &title);
    // The table in its order.
    static const QList<QPair<QString, HelpContent>> &table();
};

// Shows the help dialog; completes when it closes.
QCoro::Task<void> showHelpDialog(const QWidget *context, QString helpKey, QString title);

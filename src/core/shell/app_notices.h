#pragma once
// Messages that belong to the application, not to one screen: the outcome of
// work that ran on after the user left the screen that started it (an
// import). The shell shows each where the user is now.
#include <QObject>
#include <QString>
#include <functional>

class AppNotices : public QObject
{
    Q_OBJECT
public:
    using Say = std::function<void(QString text, bool isError, int milliseconds)>;

    explicit AppNotices(QObject *parent = nullptr) : QObject(parent) {}

    void say(const QString &text, bool isError, int milliseconds) { emit said(text, isError, milliseconds); }
    // `say` while this object lives; nothing once it has gone.
    Say sayer();

signals:
    void said(QString text, bool isError, int milliseconds);
};

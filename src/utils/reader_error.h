#pragma once
#include <QByteArray>
#include <QString>
#include <exception>

namespace tesmor {

// A file the readers cannot read. The message is Croatian and fit to show;
// what() carries the same text in UTF-8, so a caller that shows any caught
// exception by its what() shows the same words.
class ReaderError : public std::exception
{
public:
    explicit ReaderError(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    QString toString() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

} // namespace tesmor

#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// Source of the program's API token (the same for every user).
class AuthTokenStore
{
public:
    virtual ~AuthTokenStore() = default;
    virtual QCoro::Task<std::optional<QString>> getToken() = 0;
};

class StaticTokenStore : public AuthTokenStore
{
public:
    explicit StaticTokenStore(QString token) : m_token(std::move(token)) {}
    // A copy: QCoro's promise moves out of any non-const lvalue handed to co_return.
    QCoro::Task<std::optional<QString>> getToken() override { co_return std::optional<QString>(m_token); }
    const QString &token() const { return m_token; }

private:
    QString m_token;
};

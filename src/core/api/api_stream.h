#pragma once
#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

// The body of a streamed answer (ApiClient::openStream), delivered as it
// arrives. Opened once the answer's 2xx head is in; from then on no time
// limit applies, so a caller that needs one watches received() itself.
class ApiStream : public QObject
{
    Q_OBJECT
public:
    ~ApiStream() override;

    // Drops the connection; nothing is emitted afterwards.
    void close();
    bool isOpen() const { return m_reply && !m_ended; }

signals:
    // The next bytes of the body, in order. Nothing is read before a
    // receiver is connected: bytes that came with the head wait for it.
    void received(const QByteArray &bytes);
    // The body has ended, once, after its last bytes: `error` is empty when
    // the server closed it normally, else the failure's text. Not emitted
    // after close().
    void ended(const QString &error);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    friend class ApiClient;
    // Takes over a reply whose head has arrived.
    explicit ApiStream(QNetworkReply *reply);
    bool listened() const;
    void deliver();
    void finish();

    QPointer<QNetworkReply> m_reply;
    bool m_ended = false;
};

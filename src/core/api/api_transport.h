#pragma once
#include <QNetworkAccessManager>

class QHostAddress;

// The one HTTP transport of the program: every request of the server client,
// its uploads, streams and downloads go through it (ApiClient::request).
//
// Its connections send without waiting for the peer's acknowledgement
// (TCP_NODELAY): Qt writes a request's head and its body in separate pieces,
// and with Nagle's rule the body waits for the head's acknowledgement, which
// the server's side delays by up to 40 ms per request. Qt 6.4 neither sets
// the option on its HTTP sockets nor hands them out, so the transport finds
// each new connection's socket in the process's descriptor table, by the
// peer it was opened to, as soon as the connection is started.
class ApiTransport : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit ApiTransport(QObject *parent = nullptr);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

namespace api_transport {
// Sets TCP_NODELAY on this process's TCP sockets connected to `port` at
// `address` (any address when null) that lack it; answers how many it set.
int sendWithoutDelayTo(quint16 port, const QHostAddress &address);
// This process's TCP sockets connected to `port`, and how many of them
// still wait for acknowledgements (tests).
struct SocketCount
{
    int connected = 0;
    int delayed = 0;
};
SocketCount socketsTo(quint16 port);
} // namespace api_transport

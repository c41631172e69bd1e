#include "core/api/api_transport.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QUrl>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>

namespace {

// Calls `visit(fd)` for every TCP socket of this process connected to `port`
// (at `address` unless it is null).
template <typename Visit> void forEachTcpSocketTo(quint16 port, const QHostAddress &address, Visit visit)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir("/proc/self/fd"), &closedir);
    if (!dir)
        return;
    const int own = dirfd(dir.get());
    while (const dirent *entry = readdir(dir.get())) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        int protocol = 0;
        socklen_t len = sizeof protocol;
        if (getsockopt(int(fd), SOL_SOCKET, SO_PROTOCOL, &protocol, &len) != 0 || protocol != IPPROTO_TCP)
            continue; // not a socket, or not TCP
        sockaddr_storage peer{};
        socklen_t peerLen = sizeof peer;
        if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0)
            continue; // listening, or not connected yet
        QHostAddress peerAddress;
        quint16 peerPort = 0;
        if (peer.ss_family == AF_INET) {
            const auto *in = reinterpret_cast<const sockaddr_in *>(&peer);
            peerPort = ntohs(in->sin_port);
            peerAddress.setAddress(ntohl(in->sin_addr.s_addr));
        } else if (peer.ss_family == AF_INET6) {
            const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&peer);
            peerPort = ntohs(in6->sin6_port);
            peerAddress.setAddress(in6->sin6_addr.s6_addr);
        } else {
            continue;
        }
        if (peerPort != port || (!address.isNull() && !peerAddress.isEqual(address, QHostAddress::TolerantConversion)))
            continue;
        visit(int(fd));
    }
}

bool delayed(int fd)
{
    int on = 0;
    socklen_t len = sizeof on;
    return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 && on == 0;
}

quint16 portOf(const QUrl &url)
{
    return quint16(url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

} // namespace

int api_transport::sendWithoutDelayTo(quint16 port, const QHostAddress &address)
{
    int set = 0;
    forEachTcpSocketTo(port, address, [&set](int fd) {
        if (!delayed(fd))
            return;
        const int on = 1;
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0)
            ++set;
    });
    return set;
}

api_transport::SocketCount api_transport::socketsTo(quint16 port)
{
    SocketCount count;
    forEachTcpSocketTo(port, QHostAddress(), [&count](int fd) {
        ++count.connected;
        count.delayed += delayed(fd) ? 1 : 0;
    });
    return count;
}

ApiTransport::ApiTransport(QObject *parent) : QNetworkAccessManager(parent) {}

QNetworkReply *ApiTransport::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    const QUrl url = request.url();
    const quint16 port = portOf(url);
    // A host given by name may resolve to any of its addresses: the port decides.
    const QHostAddress address(url.host());
    // A reply that opens a new connection says so before connecting; by the
    // time that reaches this thread the socket exists, and the head of the
    // answer comes over it for certain. Kept-alive connections were set
    // when they were opened.
    auto opened = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [opened, port, address] {
        *opened = true;
        api_transport::sendWithoutDelayTo(port, address);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [opened, port, address] {
        if (std::exchange(*opened, false))
            api_transport::sendWithoutDelayTo(port, address);
    });
    return reply;
}

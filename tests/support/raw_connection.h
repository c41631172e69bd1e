#pragma once
// A bare TCP connection to a test's server, for requests no HTTP client would
// send (a head that trickles in, a body that never comes) and for requests
// from another loopback address.
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class RawConnection
{
public:
    // From `from` (a loopback address such as "127.0.0.2" stands for another
    // client machine) to the server on 127.0.0.1.
    explicit RawConnection(int port, const char *from = nullptr)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            if (::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Whether a read found the connection ended by the server.
    bool closedByPeer() const { return m_closed; }
    bool send(const std::string &data)
    {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    // Takes what has arrived, without waiting; everything received so far.
    const std::string &readWaiting()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                m_received.append(buf, size_t(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                m_closed = true;
            if (n == 0 || errno != EINTR)
                return m_received;
        }
    }
    // What arrived until `marker` was seen, the peer closed or `ms` passed.
    std::string readUntil(const std::string &marker, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (m_received.find(marker) == std::string::npos && t.elapsed() < ms) {
            timeval tv{0, 50 * 1000};
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buf[4096];
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                m_closed = true;
                break;
            }
            if (n > 0)
                m_received.append(buf, size_t(n));
        }
        return m_received;
    }

    // The next whole answer (its head and as much body as its Content-Length
    // says) that arrives within `ms`, an interim "100 Continue" skipped; empty
    // when none came whole. Answers are taken in order, each once.
    std::string readAnswer(int ms)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            const size_t headEnd = m_received.find("\r\n\r\n", m_taken);
            if (headEnd != std::string::npos) {
                const std::string head = m_received.substr(m_taken, headEnd + 4 - m_taken);
                if (head.rfind("HTTP/1.1 100", 0) == 0) {
                    m_taken = headEnd + 4;
                    continue;
                }
                const size_t at = head.find("Content-Length: ");
                const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
                if (m_received.size() >= headEnd + 4 + length) {
                    std::string answer = m_received.substr(m_taken, headEnd + 4 + length - m_taken);
                    m_taken = headEnd + 4 + length;
                    return answer;
                }
            }
            if (m_closed || t.elapsed() >= ms)
                return {};
            const size_t had = m_received.size();
            readUntil(std::string(1, '\0') + "never", 50); // whatever comes within 50 ms
            if (m_received.size() == had && m_closed)
                return {};
        }
    }
    // The status of an answer that readAnswer gave; 0 for none.
    static int statusOf(const std::string &answer)
    {
        return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
    }
    // The body of such an answer.
    static std::string bodyOf(const std::string &answer)
    {
        const size_t at = answer.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : answer.substr(at + 4);
    }
    // Everything received so far.
    const std::string &received() const { return m_received; }

private:
    size_t m_taken = 0; // what readAnswer has given
    int m_fd = -1;
    bool m_closed = false;
    std::string m_received;
};


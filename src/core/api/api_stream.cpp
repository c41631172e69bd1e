/*
 * Hands a network reply's body on as signals and leaves the bytes in the reply until received()
 * has a receiver. The reply's own signals and the queued call in connectNotify() lead to deliver()
 * or finish(), which return early without a listener, so a later connection can still fetch
 * everything, the end included.
 */
#include "core/api/api_stream.h"

#include <QMetaMethod>
#include <QNetworkReply>

ApiStream::ApiStream(QNetworkReply *reply) : m_reply(reply)
{
    connect(reply, &QIODevice::readyRead, this, &ApiStream::deliver);
    connect(reply, &QNetworkReply::finished, this, &ApiStream::finish);
}

void ApiStream::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&ApiStream::received))
        return;
    // What came before the receiver (with the head, or all of it for a short
    // answer) goes out once the connecting call has returned.
    QMetaObject::invokeMethod(this, [this] {
        if (m_reply && m_reply->isFinished())
            finish();
        else
            deliver();
    }, Qt::QueuedConnection);
}

bool ApiStream::listened() const { return isSignalConnected(QMetaMethod::fromSignal(&ApiStream::received)); }

ApiStream::~ApiStream() { close(); }

void ApiStream::close()
{
    m_ended = true;
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    // Cleared and disconnected before abort(), which can emit finished() while it runs and would
    // lead back into finish().
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void ApiStream::deliver()
{
    if (m_ended || !m_reply || !listened())
        return;
    const QByteArray bytes = m_reply->readAll();
    if (!bytes.isEmpty())
        emit received(bytes);
}

void ApiStream::finish()
{
    if (m_ended || !m_reply || !listened())
        return;
    QPointer<ApiStream> self(this);
    // A listener may close or even delete this stream here, so self is checked before the members.
    deliver();
    if (!self || m_ended || !m_reply)
        return; // closed by a listener
    m_ended = true;
    const QString error = m_reply->error() == QNetworkReply::NoError ? QString() : m_reply->errorString();
    emit ended(error);
}

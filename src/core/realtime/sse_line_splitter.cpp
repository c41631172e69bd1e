#include "core/realtime/sse_line_splitter.h"

#include <QUtf8StringView>

bool SseLineSplitter::feed(const QByteArray &chunk, QStringList &out)
{
    // CR and LF never occur inside a multi-byte UTF-8 sequence, so lines can
    // be cut on the bytes and decoded one by one.
    auto finishLine = [&]() {
        if (!QUtf8StringView(m_partial).isValidUtf8())
            return false;
        out << QString::fromUtf8(m_partial);
        m_partial.clear();
        return true;
    };
    for (const char c : chunk) {
        if (c == '\n') {
            if (m_lastWasCR) {
                m_lastWasCR = false;
                continue;
            }
            if (!finishLine())
                return false;
        } else if (c == '\r') {
            if (!finishLine())
                return false;
            m_lastWasCR = true;
        } else {
            m_lastWasCR = false;
            m_partial += c;
        }
    }
    return true;
}

void SseLineSplitter::reset()
{
    m_partial.clear();
    m_lastWasCR = false;
}

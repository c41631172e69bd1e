#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Turns the bytes of an event stream into lines. A line ends at LF, CR LF or
// CR (also when CR and LF arrive in different chunks); the terminator is not
// part of the line. Lines must be valid UTF-8: a malformed sequence makes
// feed() report an error (after the lines before it), never a replaced character.
class SseLineSplitter
{
public:
    // Appends the complete lines of `chunk` to `out`; false at the first line
    // that is not valid UTF-8.
    bool feed(const QByteArray &chunk, QStringList &out);
    // The bytes after the last terminator (not yet a line).
    const QByteArray &pending() const { return m_partial; }
    void reset();

private:
    QByteArray m_partial;
    bool m_lastWasCR = false;
};

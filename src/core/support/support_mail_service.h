#pragma once
#include <QString>
#include <QUrl>

// The plain-text form of a support request and the fallbacks when the server
// cannot take it: a prepared mail in the system's mail program, else the
// support address on the clipboard.
class SupportMailService
{
public:
    static constexpr const char *kDefaultSupportAddress = "podrska@tesmor.hr";
    // Shown (as a warning, 3 s) by the caller after copyEmailFallback().
    static QString clipboardFallbackMessage()
    {
        return QStringLiteral("Mail aplikacija nije dostupna. Email je kopiran u međuspremnik.");
    }

    static QString supportAddress();
    static void setSupportAddress(const QString &address);

    // 14 lines joined with CR LF; blank values become "—".
    static QString buildPlainBody(const QString &appVersion, const QString &message, const QString &platform,
                                  const QString &subject, const QString &username);
    // mailto: link to the support address with the subject "Tesmor — Podrška"
    // and the body, both percent-encoded as URI components.
    static QUrl mailtoUrl(const QString &body);
    // Whether the mail program was opened; false on any failure.
    static bool openMailto(const QString &body);
    // Puts the support address on the clipboard as plain text.
    static void copyEmailFallback();
};

/*
 * Prepares a support mail for the user's own mail program: a plain text body, a mailto link around
 * it, and the address on the clipboard as the other way. The link and the clipboard read the same
 * process-wide address, so a change through setSupportAddress reaches both from the next call on.
 */
#include "core/support/support_mail_service.h"
#include "utils/text_utils.h"
#include "utils/log_utils.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace {
// Created from the built-in default on first use; the returned reference lets the setter replace
// it in place.
QString &address()
{
    static QString a = QString::fromLatin1(SupportMailService::kDefaultSupportAddress);
    return a;
}

QString orDash(const QString &v)
{
    const QString t = tesmor::trim(v);
    return t.isEmpty() ? QStringLiteral("—") : t;
}

// Percent-encoding leaves only ASCII, so Latin-1 loses nothing. "a&b" becomes "a%26b"; a bare
// ampersand would end the body field early.
QString component(const QString &s)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}
} // namespace

QString SupportMailService::supportAddress() { return address(); }
void SupportMailService::setSupportAddress(const QString &a) { address() = tesmor::trim(a); }

QString SupportMailService::buildPlainBody(const QString &appVersion, const QString &message, const QString &platform,
                                           const QString &subject, const QString &username)
{
    const QString rule(16, QLatin1Char('-'));
    const QStringList lines{QStringLiteral("TESMOR — PODRŠKA"),
                            rule,
                            QString(),
                            QStringLiteral("Korisnik: ") + orDash(username),
                            QStringLiteral("Tema: ") + orDash(subject),
                            QString(),
                            QStringLiteral("Opis problema:"),
                            orDash(message),
                            QString(),
                            rule,
                            QStringLiteral("Verzija: ") + orDash(appVersion),
                            QStringLiteral("Platforma: ") + orDash(platform),
                            QString(),
                            QStringLiteral("Napomena: dodaj screenshot ako treba.")};
    // Mail text breaks its lines with CR LF, which the link carries as %0D%0A.
    return lines.join(QStringLiteral("\r\n"));
}

QUrl SupportMailService::mailtoUrl(const QString &body)
{
    const QString to = QString::fromLatin1(QUrl::toPercentEncoding(supportAddress(), "@+"));
    const QString text = QStringLiteral("mailto:") + to + QStringLiteral("?subject=") +
                         component(QStringLiteral("Tesmor — Podrška")) + QStringLiteral("&body=") + component(body);
    // The parts are already encoded, so the text is parsed as such; encoding it again would turn
    // %26 into %2526.
    return QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode);
}

// False covers an invalid link, a refusal by the desktop and an exception, which is logged and
// goes no further.
bool SupportMailService::openMailto(const QString &body)
{
    try {
        const QUrl url = mailtoUrl(body);
        if (!url.isValid())
            return false;
        return QDesktopServices::openUrl(url);
    } catch (...) {
        tesmor::logCaught("support e-mail");
        return false;
    }
}

void SupportMailService::copyEmailFallback()
{
    // The clipboard needs a GUI application (there is none in headless tools).
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QGuiApplication::clipboard()->setText(supportAddress(), QClipboard::Clipboard);
}

#pragma once
// The defaults of supplier inquiries: seven preferences that the mail
// settings page writes and the inquiry dialog reads, with their defaults.
#include <QString>
#include <QStringList>

class Preferences;

namespace order_inquiry {

inline const QString kReplyToKey = QStringLiteral("order_inquiry_reply_to_v1");
inline const QString kSubjectKey = QStringLiteral("order_inquiry_subject_tpl_v1");
inline const QString kMessageKey = QStringLiteral("order_inquiry_message_tpl_v1");
inline const QString kIncludeSignatureKey = QStringLiteral("order_inquiry_include_signature_v1");
inline const QString kIncludeStdReqKey = QStringLiteral("order_inquiry_include_stdreq_v1");
inline const QString kStdReqTextKey = QStringLiteral("order_inquiry_stdreq_text_v1");
inline const QString kIncludeAutoNoteKey = QStringLiteral("order_inquiry_include_autonote_v1");

inline const QString kDefaultSubject = QStringLiteral("Tesmor — Upit za ponudu");
inline const QString kDefaultMessage = QStringLiteral("Molim ponudu za sljedeće stavke:\n");
inline const QString kDefaultStandardRequest =
    QStringLiteral("Molimo cijenu, rok isporuke i minimalnu količinu (ako postoji).");

// The stored values, each key's default where it is missing. Texts as
// stored (not trimmed); the Reply-To list normalised.
struct Defaults
{
    QStringList replyTo;
    QString subject = kDefaultSubject;
    QString message = kDefaultMessage;
    bool includeSignature = true;
    bool includeStdReq = true;
    QString stdReqText = kDefaultStandardRequest;
    bool includeAutoNote = true;

    static Defaults read(const Preferences &prefs);
    // All seven keys in one write; false when it failed (nothing written).
    bool write(Preferences &prefs) const;
    bool operator==(const Defaults &) const = default;
};

} // namespace order_inquiry

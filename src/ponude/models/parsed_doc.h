#pragma once
#include "utils/json_utils.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One line of a supplier's document as the server read it. The preview edits
// the texts and numbers in place, so a draft offer takes the corrections.
struct ParsedItem
{
    QString code;
    QString name;
    QString uom;
    std::optional<double> qty;
    std::optional<double> vatRate;
    std::optional<double> unitPrice;
    std::optional<double> discountPercent;
    std::optional<double> lineTotal;

    static ParsedItem fromJson(const Json &obj);
};

// The header, parties, totals and lines of a parsed document.
struct ParsedDoc
{
    std::optional<QString> docType;
    std::optional<QString> docNo;
    std::optional<QString> date; // as the server wrote it
    std::optional<QString> vendorName;
    std::optional<QString> vendorOib;
    std::optional<QString> customerName;
    std::optional<QString> customerOib;
    std::optional<double> vatBase;
    std::optional<double> vatAmount;
    std::optional<double> grandTotal;
    QList<ParsedItem> items;

    // A member of the wrong kind throws tesmor::ReaderError.
    static ParsedDoc fromJson(const Json &obj);
};

// The answer to one parse: what was read, how sure the server is, and why
// it failed when it did ("NO_PROFILE": no vendor profile fits the text).
struct ParsedDocResponse
{
    bool ok = false;
    std::optional<ParsedDoc> doc;
    std::optional<double> confidence;
    QStringList warnings;
    // Lines of the document's item region that no pattern of the profile
    // read ("unread_lines"): a row left out or a name wrapped onto a line of
    // its own.
    QStringList unreadLines;
    std::optional<QString> error;
    std::optional<QString> detail;
    std::optional<QString> file;
    std::optional<qint64> line;
    std::optional<QString> code;
    std::optional<QString> rawText;

    // A member of the wrong kind throws tesmor::ReaderError naming it.
    static ParsedDocResponse fromJson(const Json &obj);
    // A failed parse shown as a result: not ok, only the failure's text.
    static ParsedDocResponse failure(const QString &error);
};

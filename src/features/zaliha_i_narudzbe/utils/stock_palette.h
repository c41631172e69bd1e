#pragma once
// Colours and Croatian labels of the server's ABC classes and priorities,
// shared by the stock table, the need cards, the filters and the quick order.
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

class StockPalette
{
public:
    // One of the server's priorities ("priority" of a stock row).
    struct Priority
    {
        QString value; // as the server writes and filters it: "CRITICAL"
        QString label; // "Kritično"
        QColor color;
    };
    // The server's priorities, most urgent first: what the priority filters
    // offer, in that order.
    static const QList<Priority> &priorities();

    static QColor classColor(const QString &classText);
    static QColor priorityColor(const std::optional<QString> &priorityText);
    static QString priorityHr(const std::optional<QString> &priorityText);
    // A priority as an exported file writes it: its Croatian name, a value
    // the client does not know as the server wrote it, none as "".
    static QString priorityInFile(const std::optional<QString> &priorityText);
};

#pragma once
// Colours and Croatian labels of the server's ABC classes and priorities,
// shared by the stock table and the need cards.
#include <QColor>
#include <QString>
#include <optional>

class StockPalette
{
public:
    static QColor classColor(const QString &classText);
    static QColor priorityColor(const std::optional<QString> &priorityText);
    static QString priorityHr(const std::optional<QString> &priorityText);
};

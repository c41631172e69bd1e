#pragma once
// A small writer of legacy .xls workbooks (BIFF8 inside a compound file), so
// that tests and benchmarks make their own fixtures instead of shipping binary
// files. It writes what the shop's exports contain: shared-string text,
// numbers (RK for small integers, NUMBER otherwise), dates, date-times and
// times with built-in or custom date formats.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <map>
#include <variant>
#include <vector>

class Biff8Writer
{
public:
    // How a date cell is formatted; each maps to its own cell style.
    enum class DateStyle {
        BuiltinDate,     // format 14
        CustomDate,      // "dd.mm.yyyy", format 164
        BuiltinDateTime, // format 22
        BuiltinTime,     // format 21
    };

    // Returns the sheet's index.
    int addSheet(const QString &name);

    void setText(int sheet, int row, int col, const QString &text);
    void setNumber(int sheet, int row, int col, double value);
    // How a money cell is formatted; each maps to its own cell style.
    enum class MoneyStyle {
        Grouped,  // "#,##0.00", built-in format 4
        Plain,    // "0.00", built-in format 2
        Currency, // #,##0.00\ "€", custom format 165
    };
    // A number with a money style: must stay a number, not become a date.
    void setMoney(int sheet, int row, int col, double value, MoneyStyle style = MoneyStyle::Grouped);
    // The format code of a custom money style (empty for a built-in one).
    static QString moneyFormatCode(MoneyStyle style);
    // A formula cell ("=value") with its cached number and a money style.
    void setFormulaMoney(int sheet, int row, int col, double cached);
    void setDate(int sheet, int row, int col, const QDate &date, DateStyle style = DateStyle::BuiltinDate);
    void setDateTime(int sheet, int row, int col, const QDateTime &dt);
    void setTime(int sheet, int row, int col, const QTime &t);

    // Runs of whole numbers side by side in a row as one MULRK record (as
    // spreadsheet programs write them) instead of one RK record each.
    void setPackNumbers(bool pack) { m_packNumbers = pack; }

    // The whole .xls file.
    QByteArray build() const;
    bool save(const QString &path) const;

    // Spreadsheet serial of a local date-time in the 1900 date system.
    static double serial(const QDate &d, const QTime &t = QTime(0, 0));

private:
    struct Cell
    {
        enum Kind { Text, Number, Formula } kind = Number;
        int sst = 0;
        double number = 0;
        quint16 xf = 15;
    };
    struct Sheet
    {
        QString name;
        std::map<std::pair<int, int>, Cell> cells;
    };
    void put(int sheet, int row, int col, Cell c);
    QByteArray workbookStream() const;

    std::vector<Sheet> m_sheets;
    std::vector<QString> m_strings;
    std::map<QString, int> m_stringIndex;
    int m_stringRefs = 0;
    bool m_packNumbers = false;
};

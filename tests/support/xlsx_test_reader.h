#pragma once
// A minimal XLSX reader for tests: reads back what a test's code under test
// wrote, independently of the application's own import reader.
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

struct XlsxTestCell
{
    enum Kind { Text, Number, Boolean } kind = Text;
    QString text;       // Text
    double number = 0;  // Number, Boolean
    QString numFormat;  // the cell's number format code ("" for General)
    bool isDateFormat() const;
};

struct XlsxTestSheet
{
    QString name;
    std::map<std::pair<int, int>, XlsxTestCell> cells; // zero-based (row, col)
    const XlsxTestCell *at(int row, int col) const
    {
        auto it = cells.find({row, col});
        return it == cells.end() ? nullptr : &it->second;
    }
};

struct XlsxTestBook
{
    std::vector<XlsxTestSheet> sheets; // workbook order
    QString error;                     // non-empty when the file could not be read
};

XlsxTestBook readXlsxForTest(const QString &path);

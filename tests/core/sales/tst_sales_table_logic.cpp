/*
 * Checks three helpers of a sales table: the page numbers offered as buttons, the next sort
 * direction for a column, and the display form of a date text. Qt Test runs a slot once for each
 * row of the function with the same name plus _data, so a new case needs a new row and no new
 * code.
 */
#include "core/sales/sales_table_logic.h"

#include <QTest>

class TestSalesTableLogic : public QObject
{
    Q_OBJECT
private slots:
    void pageButtons_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("pages");
        // At most five pages are shown, centred on the current one where there is room: page 5 of
        // 8 gives 3 to 7. Near an end the window slides instead of shrinking, so page 8 of 8 gives
        // 4 to 8.
        QTest::newRow("8 pages, on 1") << 1 << 8 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("8 pages, on 3") << 3 << 8 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("8 pages, on 4") << 4 << 8 << QList<int>{2, 3, 4, 5, 6};
        QTest::newRow("8 pages, on 5") << 5 << 8 << QList<int>{3, 4, 5, 6, 7};
        QTest::newRow("8 pages, on 6") << 6 << 8 << QList<int>{4, 5, 6, 7, 8};
        QTest::newRow("8 pages, on 8") << 8 << 8 << QList<int>{4, 5, 6, 7, 8};
        QTest::newRow("5 pages, on 5") << 5 << 5 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("1 page") << 1 << 1 << QList<int>{1};
        // A current page past the end gets the last window, not an empty list.
        QTest::newRow("beyond, 8 pages") << 11 << 8 << QList<int>{4, 5, 6, 7, 8};
        QTest::newRow("beyond, 3 pages") << 7 << 3 << QList<int>{1, 2, 3};
        QTest::newRow("no pages") << 1 << 0 << QList<int>{};
    }
    void pageButtons()
    {
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(QList<int>, pages);
        QCOMPARE(sales_table::pageButtons(current, count), pages);
    }

    void sortDirection_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QString>("sortDir");
        QTest::addColumn<QString>("expected");
        // The direction is read without regard to case: "ASC" still flips to "desc".
        QTest::newRow("same column ascending") << "date" << "date" << "ASC" << "desc";
        QTest::newRow("same column descending") << "date" << "date" << "desc" << "asc";
        QTest::newRow("another column") << "qty" << "date" << "asc" << "asc";
        // The key is compared with case, so "Date" counts as another column and sorting starts at
        // "asc".
        QTest::newRow("key differing in case") << "date" << "Date" << "asc" << "asc";
    }
    void sortDirection()
    {
        QFETCH(QString, key);
        QFETCH(QString, sortBy);
        QFETCH(QString, sortDir);
        QFETCH(QString, expected);
        QCOMPARE(sales_table::nextSortDirection(key, sortBy, sortDir), expected);
    }

    void hrDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date") << "2025-03-07" << "07.03.2025.";
        QTest::newRow("date and time") << "2025-03-07 23:59:00" << "07.03.2025.";
        QTest::newRow("ISO with T") << "2025-03-07T10:15:00" << "07.03.2025.";
        // Text that is no valid date comes back unchanged, 30 February included.
        QTest::newRow("no date") << "sutra" << "sutra";
        QTest::newRow("impossible date") << "2025-02-30" << "2025-02-30";
        QTest::newRow("empty") << "" << "";
    }
    void hrDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(sales_table::hrDate(text), shown);
    }
};

QTEST_GUILESS_MAIN(TestSalesTableLogic)
#include "tst_sales_table_logic.moc"

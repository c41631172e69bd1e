#pragma once
// Rows of a round-trip table: a record written with toJson and read back
// with its fromJson, from the JSON value and from its text.
#include "utils/json_utils.h"

#include <QMetaType>
#include <QTest>
#include <functional>

struct RoundTrip
{
    std::function<bool()> comesBackEqual;
    Json written;
};
Q_DECLARE_METATYPE(RoundTrip)

template <typename T> RoundTrip roundTripOf(const T &value)
{
    const Json written = value.toJson();
    return {[value, written] {
                return T::fromJson(written) == value && T::fromJson(Json::parse(written.dump())) == value;
            },
            written};
}

// The columns: the trip, the first key the record writes, and one member
// with the JSON text written for it.
inline void addRoundTripColumns()
{
    QTest::addColumn<RoundTrip>("trip");
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("written");
}

// The check of the current row, called from the test function.
inline void checkRoundTrip()
{
    QFETCH(RoundTrip, trip);
    QFETCH(QString, firstKey);
    QFETCH(QString, member);
    QFETCH(QString, written);
    QVERIFY(trip.comesBackEqual());
    QCOMPARE(QString::fromStdString(trip.written.begin().key()), firstKey);
    QCOMPARE(tesmor::json::dumpText(tesmor::json::at(trip.written, member.toUtf8().constData())), written);
}

/*
 * Checks three small helpers by calling them directly, without making a widget: the pair of
 * colours and the easing curve of a background that morphs between two palettes, the rewriting of
 * a share link into one that downloads, and the module matrix of a QR code. The table-driven slots
 * get their rows from the slot of the same name ending in _data.
 */
#include "apk_qr_dialog.h"
#include "morphing_background.h"

#include <QUrlQuery>
#include <QtTest>

class TstShellPieces : public QObject
{
    Q_OBJECT
private slots:
    void morphColors_data();
    void morphColors();
    void morphCurve();
    void dropboxLink_data();
    void dropboxLink();
    void qrModules();
};

void TstShellPieces::morphColors_data()
{
    QTest::addColumn<QList<QColor>>("a");
    QTest::addColumn<QList<QColor>>("b");
    QTest::addColumn<double>("t");
    QTest::addColumn<QColor>("start");
    QTest::addColumn<QColor>("end");

    const QList<QColor> warmA{QColor(0xEF, 0x6C, 0x00), QColor(0x6A, 0x1B, 0x9A)};
    const QList<QColor> warmB{QColor(0xFF, 0xA7, 0x26), QColor(0x8E, 0x24, 0xAA)};
    QTest::newRow("t=0 is palette A") << warmA << warmB << 0.0 << warmA.first() << warmA.last();
    QTest::newRow("t=1 is palette B") << warmA << warmB << 1.0 << warmB.first() << warmB.last();
    // Each end is mixed channel by channel: the first colours give (0+100)/2, (0+200)/2, (0+50)/2
    // = 50, 100, 25, the last ones (200+0)/2, (100+100)/2, (0+200)/2 = 100, 100, 100.
    QTest::newRow("half way") << QList<QColor>{QColor(0, 0, 0), QColor(200, 100, 0)}
                              << QList<QColor>{QColor(100, 200, 50), QColor(0, 100, 200)} << 0.5
                              << QColor(50, 100, 25) << QColor(100, 100, 100);
    // Palettes of different length may be paired: a single colour serves as both start and end of
    // its side.
    QTest::newRow("one colour is first and last") << QList<QColor>{QColor(10, 20, 30)}
                                                  << QList<QColor>{QColor(10, 20, 30), QColor(90, 80, 70)} << 1.0
                                                  << QColor(10, 20, 30) << QColor(90, 80, 70);
}

void TstShellPieces::morphColors()
{
    QFETCH(QList<QColor>, a);
    QFETCH(QList<QColor>, b);
    QFETCH(double, t);
    QFETCH(QColor, start);
    QFETCH(QColor, end);
    const auto [s, e] = MorphingBackground::colorsAt(a, b, t);
    // One step per channel is allowed, so that rounding a mixed channel up or down does not fail
    // the row.
    auto near = [](const QColor &x, const QColor &y) {
        return std::abs(x.red() - y.red()) <= 1 && std::abs(x.green() - y.green()) <= 1 &&
               std::abs(x.blue() - y.blue()) <= 1;
    };
    QVERIFY2(near(s, start), qPrintable(s.name()));
    QVERIFY2(near(e, end), qPrintable(e.name()));
}

void TstShellPieces::morphCurve()
{
    // A fuzzy comparison with zero has no slack, so the curve has to start at exactly 0; the
    // middle is compared with a tolerance.
    QCOMPARE(MorphingBackground::curve(0), 0.0);
    QCOMPARE(MorphingBackground::curve(1), 1.0);
    QVERIFY(qFuzzyCompare(MorphingBackground::curve(0.5), 0.5));
    QVERIFY(MorphingBackground::curve(0.1) < 0.1); // eases in
    QVERIFY(MorphingBackground::curve(0.9) > 0.9); // eases out
}

void TstShellPieces::dropboxLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blank") << "   " << "";
    QTest::newRow("dl=0 becomes 1") << " https://www.dropbox.com/s/abc/tesmor.apk?dl=0 "
                                    << "https://www.dropbox.com/s/abc/tesmor.apk?dl=1";
    QTest::newRow("dl added, other query kept") << "https://dropbox.com/s/abc/a.apk?rlkey=x1"
                                                << "https://dropbox.com/s/abc/a.apk?rlkey=x1&dl=1";
    QTest::newRow("short link host") << "https://db.tt/abc" << "https://db.tt/abc?dl=1";
    QTest::newRow("other host unchanged") << "https://example.org/a.apk?dl=0" << "https://example.org/a.apk?dl=0";
    QTest::newRow("not a URL unchanged") << "nije link" << "nije link";
}

void TstShellPieces::dropboxLink()
{
    QFETCH(QString, link);
    QFETCH(QString, expected);
    QCOMPARE(normalizeDropboxLink(link), expected);
}

void TstShellPieces::qrModules()
{
    // The leading :: is needed: inside the class the plain name means this test slot, which hides
    // the free function.
    const auto m = ::qrModules(QStringLiteral("https://example.org/tesmor.apk?dl=1"));
    QVERIFY(!m.isEmpty());
    QCOMPARE(m.size(), m.first().size()); // square
    QVERIFY((m.size() - 17) % 4 == 0);    // a QR version's side is 17 + 4 v
    // The three finder patterns: dark 7x7 rings in three corners.
    const int n = m.size();
    // With a side of 29 the patterns start at (0,0), (0,22) and (22,0). In each, the four corners
    // of the ring are dark, the module one step in is light, and the middle, three steps in, is
    // dark again.
    for (const auto &[r, c] : {std::pair{0, 0}, std::pair{0, n - 7}, std::pair{n - 7, 0}}) {
        QVERIFY(m[r][c] && m[r][c + 6] && m[r + 6][c] && m[r + 6][c + 6]);
        QVERIFY(!m[r + 1][c + 1]);
        QVERIFY(m[r + 3][c + 3]);
    }
}

QTEST_MAIN(TstShellPieces)
#include "tst_shell_pieces.moc"

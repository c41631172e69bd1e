/*
 * Fixes the behaviour callers may expect of BoundedRegex: its pattern dialect, how it counts and
 * replaces, and how it gives up. Each matching call takes a RegexBudget, which carries a time
 * allowance and optionally a shared cancel flag. Bad patterns and exhausted limits both arrive as
 * BoundedRegexError, told apart by its kind. The runaway patterns are run on a worker thread while
 * the test's event loop keeps turning.
 */
#include "core/text/bounded_regex.h"

#include <QTest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

class TstBoundedRegex : public QObject
{
    Q_OBJECT
private slots:
    // What the patterns of a profile rely on: ASCII \b \w \d, letters such
    // as Č in either case when case is ignored, lookbehind, "(?<name>".
    void dialect_data()
    {
        QTest::addColumn<QString>("pattern");
        // QFETCH must name the same type as the column, so the flags are cast to int in the rows.
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("first"); // whole first match, "-" for none
        QTest::newRow("word boundary after a non-ASCII letter") << "M\\b" << 0 << QString::fromUtf8("MČ M") << "M";
        // "č" and "š" are no word characters here, so the first run is the single "a" after "č"; a
        // Unicode \w would take the whole word.
        QTest::newRow("\\w is ASCII") << "\\w+" << 0 << QString::fromUtf8("čaša") << "a";
        QTest::newRow("\\d is ASCII") << "\\d" << 0 << QString::fromUtf8("٣7") << "7";
        QTest::newRow("caseless Č") << QString::fromUtf8("č") << int(BoundedRegex::caseless) << QString::fromUtf8("xČ")
                                    << QString::fromUtf8("Č");
        QTest::newRow("lookbehind") << "(?<=a)b" << 0 << "cbab" << "b";
        QTest::newRow("named group") << "(?<n>\\d+)" << 0 << "x42" << "42";
        QTest::newRow("multi-line anchors") << "^b$" << int(BoundedRegex::multiLine) << "a\nb\nc" << "b";
        // Without the flag, ^ holds only at the start of the subject and $ not before an inner
        // line break, so the middle line cannot match.
        QTest::newRow("no multi-line") << "^b$" << 0 << "a\nb\nc" << "-";
        QTest::newRow("dot-all") << "a.b" << int(BoundedRegex::dotAll) << "a\nb" << "a\nb";
        QTest::newRow("no dot-all") << "a.b" << 0 << "a\nb" << "-";
    }
    void dialect()
    {
        QFETCH(QString, pattern);
        QFETCH(int, options);
        QFETCH(QString, subject);
        QFETCH(QString, first);
        RegexBudget budget;
        const auto m = BoundedRegex(pattern, options).match(subject, budget);
        QCOMPARE(m ? m->captured(subject, 0) : QStringLiteral("-"), first);
    }

    void countsAndReplacesLeftToRight()
    {
        RegexBudget budget;
        // Matches do not overlap: "aa" is found at 0 and at 2, and the one letter left over is too
        // short.
        QCOMPARE(BoundedRegex(QStringLiteral("aa"), 0).count(QStringLiteral("aaaaa"), budget), 2);
        // Empty matches step on by one character, a surrogate pair as one.
        const QString withPair = QStringLiteral("1") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("2");
        // The lookahead matches with no width before "1" and before "2". The scan in between has
        // to step over both halves of the pair at once.
        QCOMPARE(BoundedRegex(QStringLiteral("(?=\\d)"), 0).count(withPair, budget), 2);
        // The pattern consumes nothing, so the blank is inserted and no character is lost. It fits
        // between "0" and "k" and between "5" and "m", but not between "g" and "5", where no digit
        // stands before.
        const QString out = BoundedRegex(QStringLiteral("(?<=\\d)(?=[a-z])"), 0)
                                .replaceAll(QStringLiteral("10kg5m"), budget,
                                            [](const QString &, const BoundedRegex::Match &) { return QStringLiteral(" "); });
        QCOMPARE(out, QStringLiteral("10 kg5 m"));
        const auto m = BoundedRegex(QStringLiteral("(a)|(b)"), 0).match(QStringLiteral("b"), budget);
        // Group 1 lies in the alternative that was not taken. It counts as absent, and reading it
        // gives an empty string, not an error.
        QVERIFY(m && !m->hasGroup(1) && m->hasGroup(2));
        QCOMPARE(m->captured(QStringLiteral("b"), 1), QString());
    }

    void aPatternThatDoesNotCompileSaysWhy()
    {
        try {
            // Compiling happens in the constructor, so the throw comes before any subject or
            // budget is involved.
            BoundedRegex(QStringLiteral("(a"), 0);
            QFAIL("compiled");
        } catch (const BoundedRegexError &e) {
            QCOMPARE(e.kind(), BoundedRegexError::Kind::compile);
            QVERIFY2(e.message().contains(QLatin1String("missing closing parenthesis")), qPrintable(e.message()));
        }
    }

    // Patterns that backtrack without end stop at the engine's limits, on a
    // worker, while the window's own timer keeps running.
    void catastrophicPatternsStopAtTheLimit_data()
    {
        QTest::addColumn<QString>("pattern");
        // Both patterns can divide a run of letters in very many ways: "aaa" alone splits as 3,
        // 2+1, 1+2 or 1+1+1 under the nested plus. All of them fail at the "$", which is what
        // drives the backtracking.
        QTest::newRow("nested plus") << "(a+)+$";
        QTest::newRow("overlapping alternatives") << "(a|aa)+$";
    }
    void catastrophicPatternsStopAtTheLimit()
    {
        QFETCH(QString, pattern);
        // The closing "b" keeps "$" from holding after the run of "a"; without it the first
        // attempt would succeed at once and no limit would be reached.
        const QString subject = QString(10'000, u'a') + u'b';
        int ticks = 0;
        QTimer ui;
        // A worker done in under 50 ms does not fail the test, since the wait below goes on until
        // the first tick.
        ui.setInterval(50);
        connect(&ui, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ui.start();
        // The pattern and subject are captured by value, so the worker uses its own copies. It
        // returns the error's text as its result, and "finished" would fail the comparison with
        // the limit text.
        QFuture<QString> run = QtConcurrent::run([pattern, subject]() -> QString {
            try {
                RegexBudget budget;
                BoundedRegex(pattern, 0).count(subject, budget);
                return QStringLiteral("finished");
            } catch (const BoundedRegexError &e) {
                return e.message();
            }
        });
        // The event loop stays free while the worker runs: the timer fires
        // at least once before the answer is taken.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1 && run.isFinished(), 10000);
        QCOMPARE(run.result(), BoundedRegex::limitText());
    }

    void theBudgetEndsARunOfManyCalls()
    {
        // The flag is set before the call and two seconds are still allowed, so cancellation is
        // what has to end this count.
        auto cancel = std::make_shared<std::atomic_bool>(true);
        RegexBudget cancelled(std::chrono::seconds(2), cancel);
        QVERIFY_THROWS_EXCEPTION(BoundedRegexError,
                                 BoundedRegex(QStringLiteral("a"), 0).count(QStringLiteral("aaa"), cancelled));
        // A negative allowance is spent from the outset. The pattern and subject are trivial, so
        // the error must come from the budget and not from heavy backtracking.
        RegexBudget spent(std::chrono::milliseconds(-1));
        try {
            BoundedRegex(QStringLiteral("a"), 0).count(QStringLiteral("aaa"), spent);
            QFAIL("ran past its budget");
        } catch (const BoundedRegexError &e) {
            QCOMPARE(e.kind(), BoundedRegexError::Kind::limit);
            QCOMPARE(e.message(), BoundedRegex::limitText());
        }
    }
};

// No GUI is needed, but the core application is: its event loop drives the QTimer above.
QTEST_GUILESS_MAIN(TstBoundedRegex)
#include "tst_bounded_regex.moc"

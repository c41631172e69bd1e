#include "core/api/api_exception.h"
#include "core/api/state/safe_change_notifier.h"
#include "core/api/state/vm_operations.h"
#include "support/test_env.h"

#include <QCoro/QCoroSignal>
#include <QtTest>
#include <memory>
#include <stdexcept>

namespace {

// Holds a step until the test opens it; the step goes on from the event loop.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

// A view model with nothing but the helper, counting its notifications.
class Owner : public SafeChangeNotifier
{
public:
    Owner() { connect(this, &SafeChangeNotifier::changed, this, [this] { ++notified; }); }
    VmOperations ops{*this};
    int notified = 0;
};

// A step that waits for `gate`, then fails with `failure` unless it is empty.
std::function<QCoro::Task<void>()> gated(Gate &gate, QString failure = QString())
{
    Gate *g = &gate;
    return [g, failure]() -> QCoro::Task<void> {
        co_await qCoro(g, &Gate::opened);
        if (!failure.isEmpty())
            throw TesmorException(failure);
    };
}

// A load that waits for `gate`, then fails ("Pad") or, while current,
// marks its answer `applied`.
std::function<QCoro::Task<void>(VmOperations::Current)> gatedLoad(Gate &gate, bool fails, bool &applied)
{
    Gate *g = &gate;
    bool *mark = &applied;
    return [g, fails, mark](VmOperations::Current current) -> QCoro::Task<void> {
        co_await qCoro(g, &Gate::opened);
        if (fails)
            throw TesmorException(QStringLiteral("Pad"));
        if (current())
            *mark = true;
    };
}

} // namespace

class TstVmOperations : public QObject
{
    Q_OBJECT
private slots:
    void busyLastsUntilTheLastOperationEnds();
    void failureText_data();
    void failureText();
    void busyFollowsTheNewestBusyLoad();
    void supersededLoads_data();
    void supersededLoads();
    void ownerGoneMidway_data();
    void ownerGoneMidway();
    void attemptHandsBackItsFailure();
    void quietAndPreStartedLoads_data();
    void quietAndPreStartedLoads();
};

// Two operations overlap: the first to end must not end the busy state of
// the other, which would enable the actions it disables.
void TstVmOperations::busyLastsUntilTheLastOperationEnds()
{
    Owner owner;
    Gate first, second;
    int ends = 0;
    QCoro::Task<void> a = owner.ops.run(QString(), gated(first), {.atEnd = [&] { ++ends; }});
    QCoro::Task<void> b = owner.ops.run(QString(), gated(second), {.atEnd = [&] { ++ends; }});
    QVERIFY(owner.ops.busy());
    QCOMPARE(owner.notified, 2);

    first.open();
    QTRY_COMPARE(ends, 1);
    QVERIFY(owner.ops.busy());
    QCOMPARE(owner.notified, 3);

    second.open();
    QTRY_COMPARE(ends, 2);
    QVERIFY(!owner.ops.busy());
    QCOMPARE(owner.notified, 4);
    await(std::move(a));
    await(std::move(b));
}

void TstVmOperations::failureText_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("kind"); // 0 none, 1 our own exception, 2 a standard one
    QTest::addColumn<QString>("error");

    QTest::newRow("success") << "Greška pri spremanju: " << 0 << QString();
    QTest::newRow("own exception") << "Greška pri spremanju: " << 1 << "Greška pri spremanju: Server nije dostupan";
    QTest::newRow("standard exception") << "Greška: " << 2 << "Greška: Server nije dostupan";
    QTest::newRow("no prefix") << "" << 1 << "Server nije dostupan";
}

// The error is the operation's prefix and the failure's text; the next
// operation clears it when it starts; onFailure runs only after a failure.
void TstVmOperations::failureText()
{
    QFETCH(QString, prefix);
    QFETCH(int, kind);
    QFETCH(QString, error);
    Owner owner;
    owner.ops.setError(QStringLiteral("stara greška"));
    std::optional<QString> errorAtFailure;
    bool ended = false;
    auto body = [kind]() -> QCoro::Task<void> {
        if (kind == 1)
            throw TesmorException(QStringLiteral("Server nije dostupan"));
        if (kind == 2)
            throw std::runtime_error("Server nije dostupan");
        co_return;
    };
    VmOperations::Hooks hooks{.onFailure = [&] { errorAtFailure = owner.ops.error(); },
                              .atEnd = [&] { ended = true; }};
    await(owner.ops.run(prefix, body, hooks));
    QCOMPARE(owner.ops.error().value_or(QString()), error);
    QCOMPARE(errorAtFailure.value_or(QString()), error);
    QVERIFY(ended);
    QVERIFY(!owner.ops.busy());

    Gate gate;
    QCoro::Task<void> next = owner.ops.run(prefix, gated(gate));
    QVERIFY(!owner.ops.error());
    gate.open();
    await(std::move(next));
}

// Two loads of one kind overlap: once the newer has answered nothing waits
// for the older (its answer is dropped), so busy ends then; the older's end
// changes nothing. A load of another kind keeps its own busy state.
void TstVmOperations::busyFollowsTheNewestBusyLoad()
{
    Owner owner;
    Gate olderGate, newerGate, otherGate;
    bool olderApplied = false, newerApplied = false, otherApplied = false;
    QCoro::Task<void> older = owner.ops.runLoad(0, QString(), gatedLoad(olderGate, false, olderApplied));
    QCoro::Task<void> other = owner.ops.runLoad(1, QString(), gatedLoad(otherGate, false, otherApplied));
    QCoro::Task<void> newer = owner.ops.runLoad(0, QString(), gatedLoad(newerGate, false, newerApplied));
    QVERIFY(owner.ops.busy());

    newerGate.open();
    await(std::move(newer));
    QVERIFY(newerApplied);
    QVERIFY(owner.ops.busy()); // the other kind still loads
    otherGate.open();
    await(std::move(other));
    QVERIFY(otherApplied);
    QVERIFY(!owner.ops.busy()); // the superseded load holds nothing

    olderGate.open();
    await(std::move(older));
    QVERIFY(!olderApplied);
    QVERIFY(!owner.ops.busy());

    // A load that shows no busy state supersedes a busy one: busy ends at once.
    Gate lastGate;
    bool lastApplied = false;
    QCoro::Task<void> last = owner.ops.runLoad(0, QString(), gatedLoad(lastGate, false, lastApplied));
    QVERIFY(owner.ops.busy());
    (void)owner.ops.startLoad(0);
    QVERIFY(!owner.ops.busy());
    lastGate.open();
    await(std::move(last));
    QVERIFY(!lastApplied);
    QVERIFY(!owner.ops.busy());
}

void TstVmOperations::supersededLoads_data()
{
    QTest::addColumn<int>("newerKind"); // -1: no newer load
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("errorShown");

    QTest::newRow("newest answers") << -1 << false << true << false;
    QTest::newRow("newest fails") << -1 << true << false << true;
    QTest::newRow("superseded answers") << 0 << false << false << false;
    QTest::newRow("superseded fails") << 0 << true << false << false;
    QTest::newRow("other kind started, answers") << 1 << false << true << false;
    QTest::newRow("other kind started, fails") << 1 << true << false << true;
}

// A load applies its answer only while it is the newest of its kind; the
// failure of a superseded load is dropped; busy ends either way.
void TstVmOperations::supersededLoads()
{
    QFETCH(int, newerKind);
    QFETCH(bool, fails);
    QFETCH(bool, applied);
    QFETCH(bool, errorShown);
    Owner owner;
    Gate gate;
    bool wasApplied = false;
    QCoro::Task<void> running = owner.ops.runLoad(0, QStringLiteral("Greška: "), gatedLoad(gate, fails, wasApplied));
    VmOperations::Current newer;
    if (newerKind >= 0)
        newer = owner.ops.startLoad(newerKind);
    gate.open();
    await(std::move(running));
    QCOMPARE(wasApplied, applied);
    QCOMPARE(owner.ops.error().has_value(), errorShown);
    if (errorShown)
        QCOMPARE(*owner.ops.error(), QStringLiteral("Greška: Pad"));
    QVERIFY(!owner.ops.busy());
    if (newer)
        QVERIFY(newer());
}

void TstVmOperations::ownerGoneMidway_data()
{
    QTest::addColumn<bool>("deleted"); // else disposed
    QTest::addColumn<bool>("fails");

    QTest::newRow("deleted, answers") << true << false;
    QTest::newRow("deleted, fails") << true << true;
    QTest::newRow("disposed, answers") << false << false;
    QTest::newRow("disposed, fails") << false << true;
}

// Once the view model is gone or disposed, a late answer applies nothing,
// sets no error, runs no end step and notifies nobody.
void TstVmOperations::ownerGoneMidway()
{
    QFETCH(bool, deleted);
    QFETCH(bool, fails);
    auto owner = std::make_unique<Owner>();
    Gate gate;
    int notifiedAfter = 0;
    QObject::connect(owner.get(), &SafeChangeNotifier::changed, &gate, [&] { ++notifiedAfter; });
    bool ended = false, failed = false, applied = false;
    VmOperations::Hooks hooks{.onFailure = [&] { failed = true; }, .atEnd = [&] { ended = true; }};
    QCoro::Task<void> running = owner->ops.runLoad(0, QString(), gatedLoad(gate, fails, applied), hooks);
    const VmOperations::Current current = owner->ops.startLoad(1);
    QVERIFY(current());
    notifiedAfter = 0;
    if (deleted)
        owner.reset();
    else
        owner->dispose();
    QVERIFY(!current());
    gate.open();
    await(std::move(running));
    QVERIFY(!applied);
    QVERIFY(!failed);
    QVERIFY(!ended);
    QCOMPARE(notifiedAfter, 0);
    if (!deleted)
        QVERIFY(!owner->ops.error());
}

// An operation whose failure a snack shows: busy while it runs unless hidden,
// the failure handed back with its prefix and the view model's error text
// left alone.
void TstVmOperations::attemptHandsBackItsFailure()
{
    Owner owner;
    owner.ops.setError(QStringLiteral("greška popisa"));
    for (const auto busy : {VmOperations::Busy::shown, VmOperations::Busy::hidden})
    for (const bool fails : {false, true}) {
        Gate gate;
        QCoro::Task<std::optional<QString>> running = owner.ops.attempt(
            QStringLiteral("Greška: "), gated(gate, fails ? QStringLiteral("Pad") : QString()), {}, busy);
        QCOMPARE(owner.ops.busy(), busy == VmOperations::Busy::shown);
        gate.open();
        const std::optional<QString> failure = await(std::move(running));
        QCOMPARE(failure.value_or(QString()), fails ? QStringLiteral("Greška: Pad") : QString());
        QVERIFY(!owner.ops.busy());
        QCOMPARE(owner.ops.error().value_or(QString()), QStringLiteral("greška popisa"));
    }
}

void TstVmOperations::quietAndPreStartedLoads_data()
{
    QTest::addColumn<bool>("quiet");      // else a load whose Current was taken before it ran
    QTest::addColumn<bool>("superseded"); // a newer load of its kind started while it ran
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("errorShown");

    QTest::newRow("quiet, answers") << true << false << false << true << false;
    QTest::newRow("quiet, fails") << true << false << true << false << true;
    QTest::newRow("quiet, superseded fails") << true << true << true << false << false;
    QTest::newRow("pre-started, answers") << false << false << false << true << false;
    QTest::newRow("pre-started, fails") << false << false << true << false << true;
    QTest::newRow("pre-started, superseded answers") << false << true << false << false << false;
}

// A quiet load never shows busy but clears and shows its error like any
// load; a load whose Current was taken earlier (before a cache read) is
// superseded by any load of its kind started since.
void TstVmOperations::quietAndPreStartedLoads()
{
    QFETCH(bool, quiet);
    QFETCH(bool, superseded);
    QFETCH(bool, fails);
    QFETCH(bool, applied);
    QFETCH(bool, errorShown);
    Owner owner;
    owner.ops.setError(QStringLiteral("stara greška"));
    Gate gate;
    bool wasApplied = false;
    const auto load = gatedLoad(gate, fails, wasApplied);
    // A quiet load is started both ways: by kind, and with a Current taken before.
    QCoro::Task<void> running =
        quiet ? (superseded ? owner.ops.runQuietLoad(3, QStringLiteral("Greška: "), load)
                            : owner.ops.runQuietLoad(owner.ops.startLoad(3), QStringLiteral("Greška: "), load))
              : owner.ops.runLoad(3, owner.ops.startLoad(3), QStringLiteral("Greška: "), load);
    QCOMPARE(owner.ops.busy(), !quiet);
    QVERIFY(!owner.ops.error());
    if (superseded)
        (void)owner.ops.startLoad(3);
    gate.open();
    await(std::move(running));
    QCOMPARE(wasApplied, applied);
    QCOMPARE(owner.ops.error().value_or(QString()), errorShown ? QStringLiteral("Greška: Pad") : QString());
    QVERIFY(!owner.ops.busy());
}

QTEST_GUILESS_MAIN(TstVmOperations)
#include "tst_vm_operations.moc"

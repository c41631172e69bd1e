// The analysis cache on disk: file names per namespace, the stored shape,
// unreadable files read as nothing, and what the clearing calls remove.
#include "core/files/sales_cache_manager.h"
#include "support/failure_of.h"
#include "support/test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Hashes the key's UTF-8 bytes and gives 40 lowercase hex digits, so the tests work out the
// expected file names apart from the cache's own code.
QString sha1(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}
// QVERIFY returns from the enclosing function when it fails, which is why this helper returns
// void. A failed open marks the test as failed, but by default the calling test still runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The QFile closes when it goes out of scope, which flushes the bytes, so a caller can read
    // the file as soon as the helper returns.
    f.write(bytes);
}
} // namespace

class TstSalesCacheManager : public QObject
{
    Q_OBJECT

private slots:
    void defaultFolderIsInAppData()
    {
        QVERIFY(SalesCacheManager::defaultFolder().endsWith(QStringLiteral("/tesmor_sales_cache_v1")));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("ns");
        QTest::newRow("sales") << "sales|v1|from=2025-01-01" << "sales";
        QTest::newRow("wholesale") << "wholesale|v1|from=x" << "wholesale";
        // A bar in first place leaves no text for the namespace, and "cache" stands in, as it does
        // for an empty key.
        QTest::newRow("leading bar") << "|v1|x" << "cache";
        QTest::newRow("empty") << "" << "cache";
        QTest::newRow("no bar") << "primke" << "primke";
        // The text before the first bar is "a b/c"; the blank and the slash each become an
        // underscore, giving "a_b_c".
        QTest::newRow("unsafe") << "a b/c|v1" << "a_b_c";
        // Each of the three letters gives one underscore although it takes two bytes in UTF-8, so
        // replacement goes by character. The dot and the hyphen are kept.
        QTest::newRow("non-ASCII") << "čšž.x-1|" << "___.x-1";
    }
    void fileNames()
    {
        QFETCH(QString, key);
        QFETCH(QString, ns);
        SalesCacheManager cache(QStringLiteral("/tmp/c"));
        // The hash covers the whole key as given, not the cleaned namespace. Keys such as "a
        // b/c|v1" and "a_b_c|v1" share a namespace in the name but still get separate files.
        QCOMPARE(cache._fileForKey(key), QStringLiteral("/tmp/c/") + ns + u'-' + sha1(key) + QStringLiteral(".json"));
    }

    void saveAndLoad()
    {
        QTemporaryDir tmp;
        // The parent "deep" does not exist either, so the cache has to create the whole path and
        // not just the last folder.
        const QString folder = tmp.filePath(QStringLiteral("deep/tesmor_sales_cache_v1"));
        SalesCacheManager cache(folder);
        QCOMPARE(await(cache.load(QStringLiteral("sales|v1|never"))), std::nullopt);
        QVERIFY(QDir(folder).exists()); // a load creates the folder

        const QString key = QStringLiteral("sales|v1|x");
        await(cache.save(key, Json{{"a", 1}, {"b", {1.0, "č"}}}));
        QFile f(QDir(folder).filePath(QStringLiteral("sales-") + sha1(key) + QStringLiteral(".json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared as bytes to fix the stored form: the key comes first, members keep their order,
        // 1.0 keeps its decimal, and "č" is plain UTF-8 rather than an escape.
        QCOMPARE(f.readAll(), QByteArray(R"({"key":"sales|v1|x","a":1,"b":[1.0,"č"]})"));
        QCOMPARE(await(cache.load(key)), (Json{{"key", "sales|v1|x"}, {"a", 1}, {"b", {1.0, "č"}}}));

        // An entry's own "key" keeps the first place; a second save replaces the file.
        await(cache.save(key, Json{{"z", 2}, {"key", "mine"}}));
        // The dump shows member order as well as values: "z" was given first but comes back
        // second, and "a" and "b" of the earlier save are gone.
        QCOMPARE(await(cache.load(key))->dump(), R"({"key":"mine","z":2})");
    }

    void unreadableFilesReadAsNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("array") << QByteArray("[1]");
        QTest::newRow("text") << QByteArray("oops");
        QTest::newRow("truncated") << QByteArray(R"({"key":"sales|v1|x","a":)");
        QTest::newRow("empty") << QByteArray();
        // Valid JSON, like the array row, but not an object: parsing without an error is not
        // enough for an entry to be returned.
        QTest::newRow("JSON text") << QByteArray(R"("oops")");
    }
    void unreadableFilesReadAsNothing()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir tmp;
        SalesCacheManager cache(tmp.path());
        const QString key = QStringLiteral("sales|v1|x");
        // Planted at the very path the cache uses for this key, so the load does find a file and
        // has to judge its content.
        writeFile(cache._fileForKey(key), content);
        QCOMPARE(await(cache.load(key)), std::nullopt);
    }

    void clearing()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.filePath(QStringLiteral("c"));
        SalesCacheManager cache(folder);
        // The last two differ only in how the name begins: "primke|v1|docs|q=" is stored as
        // "primke-…", while "primke_v1-x" has no bar and is stored as "primke_v1-x-…".
        const QStringList keys{"sales|v1|a", "sales|v1|b", "wholesale|v1|a", "primke|v1|docs|q=", "primke_v1-x"};
        for (const QString &k : keys)
            await(cache.save(k, Json{{"n", 1}}));
        // This file has the prefix but not the .json ending, and the folder below has both but is
        // no file. Clearing by prefix must leave the two alone.
        writeFile(QDir(folder).filePath(QStringLiteral("wholesale-notes.txt")), "x");
        QVERIFY(QDir(folder).mkpath(QStringLiteral("wholesale-dir.json")));

        await(cache.clearByPrefix(QStringLiteral("wholesale")));
        QVERIFY(await(cache.load("sales|v1|a")) && await(cache.load("sales|v1|b")));
        QCOMPARE(await(cache.load("wholesale|v1|a")), std::nullopt);
        QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("wholesale-notes.txt"))));
        QVERIFY(QDir(folder).exists(QStringLiteral("wholesale-dir.json")));

        // "|" is made safe like any other character: only primke_v1 files go.
        await(cache.clearByPrefix(QStringLiteral("primke|v1")));
        QVERIFY(await(cache.load("primke|v1|docs|q=")));
        QCOMPARE(await(cache.load("primke_v1-x")), std::nullopt);

        await(cache.clearAll());
        QVERIFY(!QDir(folder).exists());
        await(cache.clearAll()); // no folder: created and removed again
        QVERIFY(!QDir(folder).exists());
        // There is no value to compare; the test passes here as long as the call does not throw.
        await(cache.clearByPrefix(QStringLiteral("sales"))); // no folder: nothing to do
    }

    void saveFailuresReachTheCaller()
    {
        QTemporaryDir tmp;
        writeFile(tmp.filePath(QStringLiteral("blocker")), "x"); // a file where the folder should be
        SalesCacheManager cache(tmp.filePath(QStringLiteral("blocker")));
        // A save must report its failure, while the load below meets the same obstacle and just
        // answers that nothing is cached.
        QVERIFY(!failureOf(cache.save(QStringLiteral("sales|v1|x"), Json{{"a", 1}})).isEmpty());
        QCOMPARE(await(cache.load(QStringLiteral("sales|v1|x"))), std::nullopt);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstSalesCacheManager)
#include "tst_sales_cache_manager.moc"

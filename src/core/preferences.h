#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The application's key-value preference store: typed values (bool, integer,
// real, text, list of texts) in one JSON file, rewritten atomically on every
// change. A read with the wrong type answers nullopt, like a missing key.
class Preferences : public QObject
{
    Q_OBJECT
public:
    enum class Type { Bool, Int, Double, String, StringList };

    // Opens (and reads) the store at `filePath`; a missing or unreadable file
    // starts empty. The folder is created on the first write.
    explicit Preferences(const QString &filePath, QObject *parent = nullptr);

    // preferences.json in the application's config folder.
    static QString defaultFilePath();

    QString filePath() const { return m_path; }

    bool contains(const QString &key) const { return m_values.contains(key); }
    QStringList keys() const;
    std::optional<Type> typeOf(const QString &key) const;

    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    // Integers stored by another writer also read as reals.
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    // Each setter writes the file before it returns; false when the write failed
    // (the value stays set in memory).
    bool setBool(const QString &key, bool value);
    bool setInt(const QString &key, qint64 value);
    bool setDouble(const QString &key, double value);
    bool setString(const QString &key, const QString &value);
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);
    bool removeAll(const QStringList &keys);

    // One value of a batch write.
    struct Entry
    {
        QString key;
        Type type;
        QVariant value;
        static Entry flag(QString key, bool value) { return {std::move(key), Type::Bool, value}; }
        static Entry integer(QString key, qint64 value)
        {
            return {std::move(key), Type::Int, QVariant::fromValue<qint64>(value)};
        }
        static Entry text(QString key, QString value) { return {std::move(key), Type::String, std::move(value)}; }
    };
    // Several values in one write of the file: all of them are stored, or,
    // when the write fails, none (the earlier values stay, in memory too) and
    // the answer is false.
    bool setAll(const QList<Entry> &entries);
    bool clear();

    // Re-reads the file, dropping unsaved state.
    void reload();

signals:
    void changed(const QString &key);

private:
    struct Value
    {
        Type type;
        QVariant v;
    };
    bool set(const QString &key, Type type, QVariant v);
    bool save();

    QString m_path;
    QHash<QString, Value> m_values;
};

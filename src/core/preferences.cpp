/*
 * Holds typed values in a hash and mirrors them in a JSON file. Reads answer from memory alone;
 * the file is read only by reload(), which the constructor calls. Changing calls update m_values
 * first, then have save() rewrite the whole file, then emit changed(). When the write fails, the
 * single-value setters, the removals and clear() keep the new state in memory, while setAll() puts
 * the old values back.
 */
#include "core/preferences.h"
#include "utils/json_utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>

// File format: {"key": {"t": "bool|int|double|string|list", "v": value}, ...}
// The type is stored so that an integer 3 and a real 3.0 stay apart.

namespace {
// These names are the "t" tags that reload() compares with, so an entry saved under a renamed tag
// would be skipped at the next load.
const char *typeName(Preferences::Type t)
{
    switch (t) {
    case Preferences::Type::Bool: return "bool";
    case Preferences::Type::Int: return "int";
    case Preferences::Type::Double: return "double";
    case Preferences::Type::String: return "string";
    case Preferences::Type::StringList: return "list";
    }
    return "string";
}
// The file holds the session cookie: it and its folder are for the owner alone.
constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// On Unix a folder needs the execute bit to be entered; without it even the owner could not open
// the file inside.
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;

// A missing path is passed over, as on a first run. A refused change is only logged, so loading
// and saving go on.
void restrict(const QString &path, QFileDevice::Permissions owner)
{
    if (QFileInfo::exists(path) && !QFile::setPermissions(path, owner))
        qWarning() << "Preferences: cannot make private:" << path;
}

} // namespace

Preferences::Preferences(const QString &filePath, QObject *parent)
    : QObject(parent), m_path(filePath)
{
    // A file left readable by others by an earlier version is closed up now,
    // not only at the next change.
    restrict(QFileInfo(m_path).absolutePath(), kOwnerFolder);
    restrict(m_path, kOwnerFile);
    reload();
}

QString Preferences::defaultFilePath()
{
    // writableLocation() only names the folder; it may not exist until save() creates it.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("preferences.json"));
}

void Preferences::reload()
{
    // Cleared before the file is opened, so a missing or broken file leaves an empty store and no
    // stale values. No changed() is emitted for what a reload alters.
    m_values.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString err;
    auto doc = tesmor::json::parse(f.readAll(), &err);
    if (!doc || !doc->is_object()) {
        qWarning() << "Preferences: unreadable file, starting empty:" << m_path << err;
        return;
    }
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        const Json &e = it.value();
        const QString key = QString::fromStdString(it.key());
        // An entry without a text "t" gets an empty tag, matches no branch below and is skipped
        // while the others load. contains() must come first: operator[] on a const object requires
        // the key to exist. Skipped entries disappear from the file at the next save(), which
        // writes only m_values.
        const std::string t = e.is_object() && e.contains("t") && e["t"].is_string()
                                  ? e["t"].get<std::string>() : std::string();
        const Json &v = tesmor::json::at(e, "v");
        // Tag and JSON kind must agree: {"t":"int","v":3.5} is skipped, but {"t":"double","v":3}
        // loads as 3.0, since is_number() accepts integers too.
        if (t == "bool" && v.is_boolean())
            m_values.insert(key, {Type::Bool, v.get<bool>()});
        else if (t == "int" && v.is_number_integer())
            m_values.insert(key, {Type::Int, QVariant::fromValue<qint64>(v.get<qint64>())});
        else if (t == "double" && v.is_number())
            m_values.insert(key, {Type::Double, v.get<double>()});
        else if (t == "string" && v.is_string())
            m_values.insert(key, {Type::String, QString::fromStdString(v.get<std::string>())});
        else if (t == "list" && v.is_array())
            m_values.insert(key, {Type::StringList, tesmor::json::textList(v)});
    }
}

QStringList Preferences::keys() const
{
    // A QHash has no fixed order; sorting gives callers and save() a stable one.
    QStringList k = m_values.keys();
    k.sort();
    return k;
}

std::optional<Preferences::Type> Preferences::typeOf(const QString &key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return it->type;
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    auto it = m_values.constFind(key);
    // Without the type check QVariant would convert: the string "yes" would read as true.
    if (it == m_values.cend() || it->type != Type::Bool)
        return std::nullopt;
    return it->v.toBool();
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->type != Type::Int)
        return std::nullopt;
    return it->v.toLongLong();
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    auto it = m_values.constFind(key);
    // An Int is widened to double, which is exact up to 2^53; 9007199254740993 reads as
    // 9007199254740992.
    if (it == m_values.cend() || (it->type != Type::Double && it->type != Type::Int))
        return std::nullopt;
    return it->v.toDouble();
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->type != Type::String)
        return std::nullopt;
    return it->v.toString();
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->type != Type::StringList)
        return std::nullopt;
    return it->v.toStringList();
}

bool Preferences::set(const QString &key, Type type, QVariant v)
{
    auto it = m_values.find(key);
    // An equal value costs no write and no signal. The type is compared as well because QVariant
    // finds integer 3 equal to real 3.0, and a change of type alone would be lost.
    if (it != m_values.end() && it->type == type && it->v == v)
        return true;
    m_values.insert(key, {type, std::move(v)});
    const bool ok = save();
    emit changed(key);
    return ok;
}

bool Preferences::setBool(const QString &key, bool value) { return set(key, Type::Bool, value); }
bool Preferences::setInt(const QString &key, qint64 value)
{
    return set(key, Type::Int, QVariant::fromValue<qint64>(value));
}
bool Preferences::setDouble(const QString &key, double value)
{
    // JSON has no NaN or infinity: dump() would write null, and reload() would skip the entry.
    if (!std::isfinite(value))
        return false; // a non-finite number never enters the store
    return set(key, Type::Double, value);
}
bool Preferences::setString(const QString &key, const QString &value)
{
    return set(key, Type::String, value);
}
bool Preferences::setStringList(const QString &key, const QStringList &value)
{
    return set(key, Type::StringList, value);
}

bool Preferences::remove(const QString &key)
{
    // Removing a key that is not there counts as success, without a write or a signal.
    if (!m_values.remove(key))
        return true;
    const bool ok = save();
    emit changed(key);
    return ok;
}

bool Preferences::removeAll(const QStringList &keys)
{
    bool any = false;
    // remove() stands left of || so that it runs for every key; the other way round, the first hit
    // would stop the removals.
    for (const auto &k : keys)
        any = m_values.remove(k) || any;
    if (!any)
        return true;
    const bool ok = save();
    for (const auto &k : keys)
        emit changed(k);
    return ok;
}

bool Preferences::setAll(const QList<Entry> &entries)
{
    QHash<QString, std::optional<Value>> before;
    QStringList changedKeys;
    for (const Entry &e : entries) {
        if (e.type == Type::StringList && !e.value.canConvert<QStringList>())
            return false;
        if (e.type == Type::Double && !std::isfinite(e.value.toDouble()))
            return false; // a non-finite number never enters the store
        auto it = m_values.constFind(e.key);
        if (it != m_values.cend() && it->type == e.type && it->v == e.value)
            continue;
        // Keeps only the value from before the batch: if a key goes 1, 2, 3 within one call, the 1
        // is kept. nullopt marks a key that did not exist, which the rollback removes again. This
        // must come before the insert, which overwrites the old value and may invalidate `it`.
        if (!before.contains(e.key))
            before.insert(e.key, it == m_values.cend() ? std::nullopt : std::optional<Value>(*it));
        m_values.insert(e.key, {e.type, e.value});
        if (!changedKeys.contains(e.key))
            changedKeys << e.key;
    }
    if (changedKeys.isEmpty())
        return true;
    if (!save()) {
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.value())
                m_values.insert(it.key(), *it.value());
            else
                m_values.remove(it.key());
        }
        return false;
    }
    // Signals wait for the successful write, so listeners never see a value that is then rolled
    // back. A key listed twice is announced once.
    for (const QString &k : changedKeys)
        emit changed(k);
    return true;
}

bool Preferences::clear()
{
    // The keys are copied first because the signals need them after the hash is empty.
    const QStringList k = m_values.keys();
    m_values.clear();
    const bool ok = save();
    for (const auto &key : k)
        emit changed(key);
    return ok;
}

bool Preferences::save()
{
    Json doc = Json::object();
    for (const QString &key : keys()) {
        const Value &val = m_values[key];
        Json e = Json::object();
        e["t"] = typeName(val.type);
        switch (val.type) {
        case Type::Bool: e["v"] = val.v.toBool(); break;
        case Type::Int: e["v"] = val.v.toLongLong(); break;
        case Type::Double: e["v"] = val.v.toDouble(); break;
        case Type::String: e["v"] = val.v.toString().toStdString(); break;
        case Type::StringList: {
            Json a = Json::array();
            for (const auto &s : val.v.toStringList())
                a.push_back(s.toStdString());
            e["v"] = std::move(a);
            break;
        }
        }
        doc[key.toStdString()] = std::move(e);
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    QDir().mkpath(folder);
    // mkpath() creates folders with the umask's mode, so the last one is narrowed here on each
    // save.
    restrict(folder, kOwnerFolder);
    // The data goes to a temporary file that commit() renames over the target; a failure before
    // that leaves the old file whole.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        qWarning() << "Preferences: cannot write" << m_path << f.errorString();
        return false;
    }
    // QSaveFile gives a new file the umask's mode and an existing one its old
    // mode; either may be readable by others.
    f.setPermissions(kOwnerFile);
    // The `replace` handler puts U+FFFD in place of broken UTF-8, where the default would throw.
    // JSON escapes control characters, so the text has no NUL byte at which c_str() would be cut
    // short. The result of write() needs no check: QSaveFile remembers a write error and commit()
    // then fails.
    f.write(QByteArray(doc.dump(1, ' ', false, Json::error_handler_t::replace).c_str()));
    if (!f.commit()) {
        qWarning() << "Preferences: cannot commit" << m_path << f.errorString();
        return false;
    }
    return true;
}

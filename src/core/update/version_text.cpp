/*
 * Splits version texts into a base and a build number, and compares them to tell a newer version
 * from an older one or to recognise the same one. Missing or unreadable numbers become 0 instead
 * of an error, so the comparisons accept any text.
 */
#include "core/update/version_text.h"

#include "utils/text_utils.h"

#include <QStringList>

namespace {

qint64 parseIntOr0(const QString &s)
{
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok, 10);
    return ok ? v : 0;
}

} // namespace

QString _fullPackageVersion(const QString &version, const QString &buildNumber)
{
    const QString v = tesmor::trim(version);
    const QString b = tesmor::trim(buildNumber);
    return b.isEmpty() ? v : v + QLatin1Char('+') + b;
}

QString runningAppVersion()
{
    return _fullPackageVersion(QStringLiteral(TESMOR_VERSION), QString::number(TESMOR_BUILD_NUMBER));
}

QString runningAppVersionWithoutBuild()
{
    return tesmor::trim(QStringLiteral(TESMOR_VERSION));
}

QString _baseVersion(const QString &v)
{
    QString s = tesmor::trim(v);
    const qsizetype plus = s.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        s = s.left(plus);
    s = tesmor::trim(s);
    if (s.startsWith(QLatin1Char('v')) || s.startsWith(QLatin1Char('V')))
        s = s.mid(1);
    return s;
}

qint64 _buildFromVersion(const QString &v)
{
    const QStringList pieces = tesmor::trim(v).split(QLatin1Char('+'));
    if (pieces.size() < 2)
        return 0;
    // The last piece counts: "1.0+5+7" gives 7.
    return parseIntOr0(tesmor::trim(pieces.last()));
}

bool _hasBuildPart(const QString &v)
{
    return tesmor::trim(v).contains(QLatin1Char('+'));
}

bool isNewerVersion(const QString &candidate, const QString &current)
{
    const QStringList a = _baseVersion(candidate).split(QLatin1Char('.'));
    const QStringList b = _baseVersion(current).split(QLatin1Char('.'));
    // Numbers are compared, not text: "1.10.0" beats "1.9.9" since 10 > 9 at the second place. A
    // missing or unreadable place counts as 0, so "1.4" and "1.4.0" are level here.
    for (int i = 0; i < 3; ++i) {
        const qint64 x = i < a.size() ? parseIntOr0(a[i]) : 0;
        const qint64 y = i < b.size() ? parseIntOr0(b[i]) : 0;
        if (x != y)
            return x > y;
    }
    return _buildFromVersion(candidate) > _buildFromVersion(current);
}

bool _isSameVersion(const QString &a, const QString &b)
{
    // The bases are compared as text: "v1.4.2" and "1.4.2+37" match, but "1.4" and "1.4.0" do not.
    if (_baseVersion(a) != _baseVersion(b))
        return false;
    if (!_hasBuildPart(a))
        return true;
    if (_hasBuildPart(b))
        return _buildFromVersion(a) == _buildFromVersion(b);
    return true;
}

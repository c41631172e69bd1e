#pragma once
#include <QString>

// Version texts look like "1.4.2+37": a base of dot-separated numbers (which
// may start with "v"), optionally "+" and a build number.

// The running application's version text: its version and, when known, "+build".
QString _fullPackageVersion(const QString &version, const QString &buildNumber);
// The version of this program as built ("1.0.0+1").
QString runningAppVersion();
// The same without the build number, as support requests carry it.
QString runningAppVersionWithoutBuild();

QString _baseVersion(const QString &v);
qint64 _buildFromVersion(const QString &v);
bool _hasBuildPart(const QString &v);

// True when `candidate` is a later release than `current`: the first three
// numbers decide, then the build number.
bool isNewerVersion(const QString &candidate, const QString &current);

// True when `a` (the version an update was started for) is the running
// version `b`; a build number missing on either side is not held against it.
bool _isSameVersion(const QString &a, const QString &b);

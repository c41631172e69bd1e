#pragma once
// The administration screens' rules without their widgets: who may change
// which user, the searches and filters, the log pager, the version links and
// upload messages, and the dashboard's shares and colours.
#include "core/api/state/field_refusal.h"
#include "core/update/self_update.h"
#include "db/user_service.h"
#include "models/user.h"
#include "models/user_log.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

namespace admin {

// ---- Users.

// The signed-in user as the administration sees them: the stored role
// ("user" when missing) and id (none when missing).
struct Viewer
{
    QString role = QStringLiteral("user");
    std::optional<qint64> id;
};

bool canEditUser(const Viewer &viewer, const User &row);
bool canDeleteUser(const Viewer &viewer, const User &row);
// The lock's tooltip of a row that cannot be deleted, empty when it can.
QString userLockTooltip(const Viewer &viewer, const User &row);

struct RoleChoice
{
    QString value;
    QString label;
};
// The dialog's roles: "Korisnik", "Menadžer" and, for an administrator,
// "Administrator". A stored role that none of them names is offered too, as
// itself, so that saving without a new choice keeps it.
QList<RoleChoice> roleChoices(const QString &viewerRole, const QString &currentRole = QString());
// "Administrator", "Menadžer" or "Korisnik".
QString roleLabel(const QString &role);
// The query as the search field gives it: trimmed and lower-cased.
QString userQuery(const QString &text);
// Users whose id, user name, full name or stored role contains the query.
QList<User> filterUsers(const QList<User> &users, const QString &query);
// The table's "Kreiran" text: "dd.MM.yyyy. HH:mm", "-" when missing.
QString createdText(const std::optional<QDateTime> &at);

// What the add and edit dialog gives back.
struct UserDraft
{
    std::optional<qint64> id; // set when editing
    QString username;
    QString imePrezime;
    QString password;
    QString role = QStringLiteral("user");
};
// The refusal of a draft before anything is sent, empty when it may go, and
// the field it names ("username", "password").
tesmor::FieldRefusal draftProblem(const UserDraft &draft);
inline QString draftRefusal(const UserDraft &draft) { return draftProblem(draft).text; }
// The audit details (never the password).
QString userAuditDetails(const UserDraft &draft);

// ---- Versions.

// A file-sharing link made to download at once: on a configured host "dl" is
// set to 1 (in its place, else added last), everything else kept; any other
// link or text only trimmed.
QString _normalizeDropboxLink(const QString &link, const FileShareRules &rules);
// 1023 B, 1.0 KB, 1.5 KB, ... up to GB.
QString _humanFileSize(qint64 bytes);
// The text shown for a failed installer upload; `fileSize` is the chosen
// file's length now, 0 or less when unknown.
QString _uploadInstallerErrorMessage(const std::exception &error, qint64 fileSize, const QString &platform);
// An installer over the server's limit: its size and the smaller of the
// server's two limits (file and request, as its settings write them) in
// Croatian, or that the server takes no file that large when neither reads.
QString _tooLargeInstallerText(qint64 fileSize, const QString &fileLimit, const QString &requestLimit);
// The platform's chooser title and file extension.
QString uploadChooserTitle(const QString &platform);
QString uploadExtension(const QString &platform);

// ---- Activity log.

inline constexpr int kLogPageSize = UserService::kLogPageSize;

struct LogFilters
{
    QString action = QStringLiteral("Sve"); // "Sve", "Prijave" or "Odjave"
    std::optional<QString> type;           // an action type; none for all
    std::optional<QString> user;           // a full name; none for all
    QString search;                        // trimmed
    bool active() const;
};

// The request of a page with the filters from `offset`.
UserLogQuery logQueryOf(const LogFilters &filters, qint64 offset);
QString rowName(const UserLog &row);
QList<UserLog> _filterLogs(const QList<UserLog> &rows, const LogFilters &filters);
// Distinct names of the rows, sorted by character codes.
QStringList _korisnici(const QList<UserLog> &rows);

struct LogPager
{
    qint64 totalCount = 0; // the server's total, else the rows loaded
    qint64 page = 1;
    qint64 pageCount = 1;
    bool hasNext = false;
    bool hasPrevious = false;
    bool visible = false;
    qint64 previousOffset = 0;
    qint64 nextOffset = 0;
};
LogPager logPager(qint64 total, qint64 loadedRows, qint64 offset);

enum class LogColour { secondary, green, orange, red, teal, purple, amber, muted };
struct LogMeta
{
    QString typeLabel;
    QString typeIcon;
    LogColour colour = LogColour::muted;
    QString actionLabel;
    QString actionIcon;
};
LogMeta _logMeta(const QString &actionType, const QString &action);
// "dd.MM.yyyy. HH:mm" of the time as written, without a change of zone.
QString logTimeText(const QDateTime &at);
// A log entry's details as a person reads them: the screens the programs name
// by their class when they open ("Otvoren ekran ServisFormScreen") by their
// title ("Otvoren ekran Servisni obrazac"); other texts as they are.
QString readableDetails(const QString &details);
// A recent activity's time as the administration writes times ("02.01.2026.
// 10:00", a day alone "02.01.2026."), else as the server wrote it.
QString activityTimeText(const QString &written, const std::optional<QDateTime> &at);

// ---- Dashboard.

// "Pon" .. "Ned" of the day 7 - x days before today (x = 7 is today).
QString chartDayLabel(const QDate &today, int x);

// Palette places: the user at position i takes colour i mod 6.
enum class PaletteColour { secondary, tertiary, primary, secondaryFaint, tertiaryFaint, primaryFaint };
PaletteColour paletteColour(int index);
// Users of all types in order of first appearance.
QStringList userColourOrder(const QList<QPair<QString, QList<QPair<QString, qint64>>>> &types);

struct BarSegment
{
    QString user;
    qint64 count = 0;
    int flex = 1;        // 1 .. 1000
    int colourIndex = 0; // position in the users' colour order, -1 when unknown
    QString tooltip;     // "name: count (66.7%)"
};
// A type's segments, largest count first; empty when the sum is 0 or below
// (the bar is an empty track then).
QList<BarSegment> _buildSegments(const QList<QPair<QString, qint64>> &counts, const QStringList &colourOrder);
qint64 countSum(const QList<QPair<QString, qint64>> &counts);

enum class ActivityKind { login, logout, access, info };
ActivityKind activityKind(const QString &type);
QString activityLabel(ActivityKind kind);
inline constexpr int kRecentShown = 5;

} // namespace admin

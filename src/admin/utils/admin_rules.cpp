/*
 * Decides, filters and formats for the administration screens through free functions that take
 * values and return new ones, with no changing state kept between calls. The user rules build on
 * canEditUser. A failed upload goes through _uploadInstallerErrorMessage, which hands a file over
 * the limit to _tooLargeInstallerText, and that reads both server limits with sizeLimit. Log rows
 * get their name from rowName in the filter and in the user choices alike, so a chosen name finds
 * its rows again. For the dashboard, userColourOrder comes first, because _buildSegments looks up
 * colour positions in its result.
 */
#include "admin/utils/admin_rules.h"
#include "core/text/search_query.h"

#include "core/api/api_exception.h"
#include "utils/hr_format.h"
#include "utils/json_utils.h"
#include "utils/text_utils.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>

namespace admin {

namespace {

const QString kAdmin = QStringLiteral("admin");
const QString kManager = QStringLiteral("manager");
// Stands in for a missing full name and also serves as a filter value, so changing it in one place
// only would break the match in _filterLogs.
const QString kUnknownUser = QStringLiteral("Nepoznat korisnik");

} // namespace

// ---- Users.

bool canEditUser(const Viewer &viewer, const User &row)
{
    // An administrator may edit every row, a manager every row but an administrator's, and other
    // roles none. Roles are compared exactly, so "Admin" would give no rights.
    return viewer.role == kAdmin || (viewer.role == kManager && row.role != kAdmin);
}

bool canDeleteUser(const Viewer &viewer, const User &row)
{
    // A viewer without an id is compared as -1, which differs from any non-negative row id, so the
    // own-account check then blocks nothing.
    return canEditUser(viewer, row) && row.id != viewer.id.value_or(-1);
}

QString userLockTooltip(const Viewer &viewer, const User &row)
{
    // The order matters: canDeleteUser also fails for lack of rights, so asking about editing
    // first leaves the viewer's own row as the one reason for the second text.
    if (!canEditUser(viewer, row))
        return QStringLiteral("Nemaš ovlasti za uređivanje");
    if (!canDeleteUser(viewer, row))
        return QStringLiteral("Ne možeš obrisati vlastiti račun");
    return QString();
}

QList<RoleChoice> roleChoices(const QString &viewerRole, const QString &currentRole)
{
    QList<RoleChoice> out{{QStringLiteral("user"), QStringLiteral("Korisnik")},
                          {kManager, QStringLiteral("Menadžer")}};
    if (viewerRole == kAdmin)
        out.append({kAdmin, QStringLiteral("Administrator")});
    // Checked after the administrator entry may have been added, so an administrator looking at an
    // "admin" row gets no duplicate. An empty role counts as known, while a role such as "guest"
    // is added at the end with its raw value as the label.
    const bool known = currentRole.isEmpty()
        || std::any_of(out.cbegin(), out.cend(), [&](const RoleChoice &c) { return c.value == currentRole; });
    // "admin" is not offered to a manager even when the row holds it: a
    // manager cannot reach such a row, and must never hand the role out.
    if (!known && currentRole != kAdmin)
        out.append({currentRole, currentRole});
    return out;
}

// A role outside the two named ones reads as "Korisnik" here, while roleChoices shows such a role
// by its raw value.
QString roleLabel(const QString &role)
{
    if (role == kAdmin)
        return QStringLiteral("Administrator");
    if (role == kManager)
        return QStringLiteral("Menadžer");
    return QStringLiteral("Korisnik");
}

QString userQuery(const QString &text)
{
    return tesmor::trim(text).toLower();
}

QList<User> filterUsers(const QList<User> &users, const QString &query)
{
    const tesmor::SearchQuery q(query);
    if (q.isEmpty())
        return users;
    QList<User> out;
    // The stored role is searched, not its label, so "manager" can match through the role where
    // the text from roleLabel is not among the searched fields.
    for (const User &u : users)
        if (q.foundIn({QString::number(u.id), u.username, u.imePrezime, u.role}))
            out.append(u);
    return out;
}

QString createdText(const std::optional<QDateTime> &at)
{
    // An absent time and a present but invalid one give the same dash; without the second test,
    // QDateTime would format an invalid time as empty text.
    if (!at || !at->isValid())
        return QStringLiteral("-");
    return at->toString(QStringLiteral("dd.MM.yyyy. HH:mm"));
}

tesmor::FieldRefusal draftProblem(const UserDraft &draft)
{
    if (tesmor::isBlank(draft.username))
        return {QStringLiteral("Korisničko ime je obavezno!"), QStringLiteral("username")};
    // A draft with an id edits an existing user, and its blank password passes this check. The
    // user name is tested first, so a new draft with both fields blank reports the user name.
    if (!draft.id && tesmor::isBlank(draft.password))
        return {QStringLiteral("Lozinka je obavezna!"), QStringLiteral("password")};
    return {};
}

QString userAuditDetails(const UserDraft &draft)
{
    // Editing user 7 gives "ID: 7, Korisničko ime: ...", while a new user has no id yet and the
    // text starts at the user name.
    QString s;
    if (draft.id)
        s = QStringLiteral("ID: ") + QString::number(*draft.id) + QStringLiteral(", ");
    return s + QStringLiteral("Korisničko ime: ") + draft.username + QStringLiteral(", Ime i prezime: ")
        + draft.imePrezime + QStringLiteral(", Uloga: ") + draft.role;
}

// ---- Versions.

QString _normalizeDropboxLink(const QString &link, const FileShareRules &rules)
{
    const QString trimmed = tesmor::trim(link);
    if (trimmed.isEmpty())
        return QString();
    // Text typed without a scheme parses as a path with no host, so it comes back trimmed but
    // otherwise unchanged, as does a host the rules do not match.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !rules.matches(url.host()))
        return trimmed;
    return _normalizeDownloadUrl(trimmed, QString(), QString(), rules);
}

QString _humanFileSize(qint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB"};
    double n = double(bytes);
    int i = 0;
    // Stops after three divisions so that the index stays inside the four units: 1536 becomes 1.5
    // with KB, while 5120 GB stays in GB. Plain bytes get no decimals, and a negative count is
    // left in B.
    while (n >= 1024 && i < 3) {
        n /= 1024;
        ++i;
    }
    return tesmor::formatDecimalHr(n, i == 0 ? 0 : 1) + QLatin1Char(' ') + QLatin1String(units[i]);
}

namespace {

// A server's size limit as its settings write it ("2M", "512K", "1G", or
// bytes): the bytes and the text a user reads ("2 MB"); none when it reads
// as no limit.
std::optional<std::pair<qint64, QString>> sizeLimit(const QString &limit)
{
    // Nine digits at most keep the later multiplication within qint64: 999999999 times 1024 three
    // times is about 1.07e18. Text such as "-1" or "2MB" does not match and counts as no limit.
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,9})\\s*([KMGkmg]?)$"));
    const QRegularExpressionMatch m = shape.match(tesmor::trim(limit));
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 n = m.captured(1).toLongLong();
    // Without a suffix the unit is a null character, which equals none of K, M and G, so the
    // number falls through to the last return as bytes.
    const QChar unit = m.captured(2).isEmpty() ? QChar() : m.captured(2).at(0).toUpper();
    if (n <= 0)
        return std::nullopt;
    if (unit == u'K')
        return std::pair{n * 1024, tesmor::formatIntHr(n) + QStringLiteral(" KB")};
    if (unit == u'M')
        return std::pair{n * 1024 * 1024, tesmor::formatIntHr(n) + QStringLiteral(" MB")};
    if (unit == u'G')
        return std::pair{n * 1024 * 1024 * 1024, tesmor::formatIntHr(n) + QStringLiteral(" GB")};
    return std::pair{n, _humanFileSize(n)};
}

} // namespace

QString _tooLargeInstallerText(qint64 fileSize, const QString &fileLimit, const QString &requestLimit)
{
    // The smaller of the two limits is the one the file meets first.
    std::optional<std::pair<qint64, QString>> limit = sizeLimit(fileLimit);
    // With "64M" for files and "8M" for requests the second replaces the first and the text names
    // 8 MB. When just one of them reads as a limit, that one is used; equal limits keep the
    // file's.
    if (const auto other = sizeLimit(requestLimit); other && (!limit || other->first < limit->first))
        limit = other;
    QString text = QStringLiteral("Datoteka je prevelika za slanje");
    // An unknown length, 0 or less, leaves the size out of the sentence.
    if (fileSize >= 1)
        text += QStringLiteral(" (") + _humanFileSize(fileSize) + u')';
    if (limit)
        return text + QStringLiteral(": poslužitelj prima instalacijske datoteke do ") + limit->second + u'.';
    return text + QStringLiteral(": poslužitelj ne prima tako veliku datoteku.");
}

// Turns the exception into text by trying the most specific reading first: a file over the limit,
// then an answer without an error text, then a refused platform, then the server's own words.
QString _uploadInstallerErrorMessage(const std::exception &error, qint64 fileSize, const QString &platform)
{
    const auto *api = dynamic_cast<const ApiException *>(&error);
    if (!api)
        return QStringLiteral("Greska pri uploadu: ") + exceptionText(error);

    QString e, u, p;
    std::optional<qint64> c;
    const QString body = tesmor::trim(api->body().value_or(QString()));
    // The body is parsed only when it looks like an object. Parsing runs with exceptions off, so
    // malformed JSON yields a value that is not an object and the fields below stay empty instead
    // of an exception escaping from the error handler.
    if (body.startsWith(QLatin1Char('{')) && body.endsWith(QLatin1Char('}'))) {
        const Json j = Json::parse(body.toStdString(), nullptr, false);
        if (j.is_object()) {
            using tesmor::json::at;
            e = tesmor::trim(tesmor::json::text(at(j, "error")));
            c = tesmor::json::intFromText(at(j, "upload_error_code"));
            u = tesmor::trim(tesmor::json::text(at(j, "php_upload_max_filesize")));
            p = tesmor::trim(tesmor::json::text(at(j, "php_post_max_size")));
        }
    }
    const QString size = fileSize >= 1 ? _humanFileSize(fileSize) : QStringLiteral("nepoznata velicina");
    // An empty optional does not equal 1, so without a code the error text decides. This test
    // comes before the one for an empty text, because code 1 alone is enough to pick the size
    // message.
    if (c == 1 || e.contains(QLatin1String("upload_max_filesize")))
        return _tooLargeInstallerText(fileSize, u, p);
    if (e.isEmpty())
        return QStringLiteral("Upload nije uspio: ") + exceptionText(*api);
    // Lower-casing applies to the comparison alone; the message quotes the server's text as it
    // came, followed by the platform and size that were sent.
    if (e.toLower().contains(QLatin1String("invalid platform")))
        return QStringLiteral("Upload nije uspio: ") + e + QStringLiteral(". Poslano: platform=") + platform
            + QStringLiteral(", datoteka=") + size
            + QStringLiteral(". Najcesci uzrok je da server ne primi multipart polja kad je datoteka prevelika "
                             "(provjeri upload_max_filesize, post_max_size i web-server body limit).");
    return QStringLiteral("Upload nije uspio: ") + e;
}

QString uploadChooserTitle(const QString &platform)
{
    // Anything other than exactly "apk" is treated as the Windows installer, and uploadExtension
    // splits the same way, so a new platform has to be added in both.
    return platform == QLatin1String("apk") ? QStringLiteral("Odaberi Android APK (.apk)")
                                            : QStringLiteral("Odaberi Windows installer (.exe)");
}

QString uploadExtension(const QString &platform)
{
    return platform == QLatin1String("apk") ? QStringLiteral("apk") : QStringLiteral("exe");
}

// ---- Activity log.

bool LogFilters::active() const
{
    return action != QLatin1String("Sve") || type.has_value() || user.has_value() || !search.isEmpty();
}

UserLogQuery logQueryOf(const LogFilters &filters, qint64 offset)
{
    // Filters that are not set go out as empty strings, and an action other than the two named
    // ones leaves the query's default action.
    UserLogQuery q;
    if (filters.action == QLatin1String("Prijave"))
        q.action = QStringLiteral("login");
    else if (filters.action == QLatin1String("Odjave"))
        q.action = QStringLiteral("logout");
    q.actionType = filters.type.value_or(QString());
    q.user = filters.user.value_or(QString());
    q.q = filters.search;
    q.offset = offset;
    return q;
}

QString rowName(const UserLog &row)
{
    return row.imePrezime.isEmpty() ? kUnknownUser : row.imePrezime;
}

QList<UserLog> _filterLogs(const QList<UserLog> &rows, const LogFilters &filters)
{
    const tesmor::SearchQuery term(filters.search);
    const QString wantedAction = filters.action == QLatin1String("Prijave")  ? QStringLiteral("login")
                                 : filters.action == QLatin1String("Odjave") ? QStringLiteral("logout")
                                                                             : QString();
    // "Sve" is accepted here as well as an unset type. Below, the row's type is lower-cased but
    // the filter's is not, so callers have to pass the type in lower case.
    const bool anyType = !filters.type || *filters.type == QLatin1String("Sve");
    QList<UserLog> out;
    for (const UserLog &r : rows) {
        // Uses the displayed name, so choosing the placeholder for unknown users finds the rows
        // that have no full name.
        const QString name = rowName(r);
        if (!wantedAction.isEmpty() && r.action.toLower() != wantedAction)
            continue;
        if (!anyType && r.actionType.toLower() != *filters.type)
            continue;
        if (filters.user && name != *filters.user)
            continue;
        if (!term.foundIn({name, r.module, r.documentType, r.action, r.actionType, r.details}))
            continue;
        out.append(r);
    }
    return out;
}

QStringList _korisnici(const QList<UserLog> &rows)
{
    QStringList names;
    for (const UserLog &r : rows)
        names.append(rowName(r));
    // Rows without a full name share one placeholder, so they collapse into a single entry here.
    names.removeDuplicates();
    // Character codes, as stored: no locale collation.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a < b; });
    return names;
}

LogPager logPager(qint64 total, qint64 loadedRows, qint64 offset)
{
    LogPager p;
    // A total below 1 falls back to the number of loaded rows. With pages of 50, a total of 120
    // and offset 50 give page 2 of 3, with offsets 0 and 100 for the neighbours.
    p.totalCount = total >= 1 ? total : loadedRows;
    p.page = offset / kLogPageSize + 1;
    // Adding the page size less one rounds up, so 101 rows need 3 pages of 50 and 100 rows need 2.
    // An empty log still counts as one page.
    p.pageCount = p.totalCount <= 0 ? 1 : (p.totalCount + kLogPageSize - 1) / kLogPageSize;
    p.hasNext = offset + kLogPageSize < p.totalCount;
    p.hasPrevious = offset > 0;
    // Hidden only when everything fits on the first page and the offset is 0. At a later offset
    // the pager stays, so the user can get back even if the total has shrunk to one page.
    p.visible = !(p.totalCount <= kLogPageSize && offset == 0);
    p.previousOffset = std::max<qint64>(0, offset - kLogPageSize);
    p.nextOffset = offset + kLogPageSize;
    return p;
}

LogMeta _logMeta(const QString &actionType, const QString &action)
{
    struct Type
    {
        const char *value, *label, *icon;
        LogColour colour;
    };
    static const Type types[] = {
        {"access", "Pristup", "visibility", LogColour::secondary},
        {"create", "Kreiranje", "add_circle", LogColour::green},
        {"update", "Ažuriranje", "edit", LogColour::orange},
        {"delete", "Brisanje", "delete", LogColour::red},
        {"export", "Izvoz", "download", LogColour::teal},
        {"lock", "Zaključavanje", "lock", LogColour::purple},
        {"unlock", "Otključavanje", "lock_open", LogColour::amber},
    };
    // These values remain when no type in the table matches, so an unknown type shows as "Ostalo"
    // in the muted colour.
    LogMeta m{QStringLiteral("Ostalo"), QStringLiteral("info"), LogColour::muted, QString(), QString()};
    for (const Type &t : types)
        if (actionType == QLatin1String(t.value)) {
            // Labels contain letters such as "ž" and need UTF-8 decoding, while the icon names are
            // plain ASCII.
            m.typeLabel = QString::fromUtf8(t.label);
            m.typeIcon = QString::fromLatin1(t.icon);
            m.colour = t.colour;
        }
    const QString a = action.toLower();
    if (a == QLatin1String("login")) {
        m.actionLabel = QStringLiteral("Prijava");
        m.actionIcon = QStringLiteral("login");
    } else if (a == QLatin1String("logout")) {
        m.actionLabel = QStringLiteral("Odjava");
        m.actionIcon = QStringLiteral("logout");
    } else {
        // An unknown action is shown in its original case; the lower-cased copy serves the
        // comparison only.
        m.actionLabel = action.isEmpty() ? QStringLiteral("-") : action;
        m.actionIcon = QStringLiteral("bolt");
    }
    return m;
}

QString logTimeText(const QDateTime &at)
{
    return at.toString(QStringLiteral("dd.MM.yyyy. HH:mm"));
}

QString readableDetails(const QString &details)
{
    // The opening entries every client writes, stored by their class names.
    static const QList<std::pair<QString, QString>> screens{
        {QStringLiteral("CustomLabelTypeScreen (prilagođene naljepnice)"), QStringLiteral("Prilagođene naljepnice")},
        {QStringLiteral("PregledServisDokumenataScreen"), QStringLiteral("Pregled servisa")},
        {QStringLiteral("NaljepnicePreviewScreen"), QStringLiteral("Izrada naljepnica")},
        {QStringLiteral("ArtikliCijeneScreen"), QStringLiteral("Artikli i cijene")},
        {QStringLiteral("PregledPovrataScreen"), QStringLiteral("Pregled povrata")},
        {QStringLiteral("PregledPonudaScreen"), QStringLiteral("Pregled ponuda")},
        {QStringLiteral("DeklaracijeScreen"), QStringLiteral("Izrada deklaracija")},
        {QStringLiteral("NovaPonudaScreen"), QStringLiteral("Nova ponuda")},
        {QStringLiteral("DobavljaciScreen"), QStringLiteral("Dobavljači")},
        {QStringLiteral("PovratRobeScreen"), QStringLiteral("Povrat robe")},
        {QStringLiteral("ServisFormScreen"), QStringLiteral("Servisni obrazac")},
        {QStringLiteral("KupciScreen"), QStringLiteral("Kupci")},
    };
    static const QString opened = QStringLiteral("Otvoren ekran ");
    // Trimming helps the match, but text that is not translated is returned with its own spacing.
    const QString t = tesmor::trim(details);
    if (!t.startsWith(opened))
        return details;
    const QString name = t.mid(opened.size());
    // The rest of the text must equal a listed name in full, so "Otvoren ekran KupciScreen"
    // becomes "Otvoren ekran Kupci", while the same name with words after it stays as written.
    for (const auto &[cls, title] : screens)
        if (name == cls)
            return opened + title;
    return details;
}

QString activityTimeText(const QString &written, const std::optional<QDateTime> &at)
{
    if (!at || !at->isValid())
        return written;
    // Ten characters are taken as a day without a time, so no hour is shown that the server did
    // not write.
    if (tesmor::trim(written).size() == 10)
        return at->date().toString(QStringLiteral("dd.MM.yyyy."));
    return logTimeText(*at);
}

// ---- Dashboard.

QString chartDayLabel(const QDate &today, int x)
{
    // If today is a Wednesday, x = 5 goes back two days and gives Monday's label.
    return tesmor::weekdayShortHr(today.addDays(-(7 - x)));
}

PaletteColour paletteColour(int index)
{
    // The remainder of a negative number is negative in C++, so 6 is added before the second
    // remainder: -1, the index of an unknown user, gives 5, and 7 gives 1. The 6 must match the
    // number of PaletteColour values.
    return PaletteColour(((index % 6) + 6) % 6);
}

// One order across the types lets a user keep the same colour in each bar built with it.
QStringList userColourOrder(const QList<QPair<QString, QList<QPair<QString, qint64>>>> &types)
{
    QStringList users;
    for (const auto &t : types)
        for (const auto &u : t.second)
            if (!users.contains(u.first))
                users.append(u.first);
    return users;
}

qint64 countSum(const QList<QPair<QString, qint64>> &counts)
{
    qint64 sum = 0;
    for (const auto &c : counts)
        sum += c.second;
    return sum;
}

QList<BarSegment> _buildSegments(const QList<QPair<QString, qint64>> &counts, const QStringList &colourOrder)
{
    const qint64 sum = countSum(counts);
    // Also keeps the divisions below from dividing by zero.
    if (sum <= 0)
        return {};
    QList<QPair<QString, qint64>> sorted = counts;
    // Equal counts keep the answer's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QList<BarSegment> out;
    for (const auto &[user, count] : sorted) {
        BarSegment s;
        s.user = user;
        s.count = count;
        // Shares are thousandths rounded down: 2 of 3 gives 666, and 1 of 5000 gives 0, raised to
        // 1 so the segment keeps some width. The parts need not add up to 1000; three equal ones
        // make 999.
        s.flex = int(std::clamp<qint64>(qint64(std::floor(1000.0 * double(count) / double(sum))), 1, 1000));
        s.colourIndex = int(colourOrder.indexOf(user));
        s.tooltip = user + QStringLiteral(": ") + tesmor::formatIntHr(count) + QStringLiteral(" (")
            + tesmor::formatPercentHr(100.0 * double(count) / double(sum), 1) + QStringLiteral(")");
        out.append(s);
    }
    return out;
}

ActivityKind activityKind(const QString &type)
{
    // Compared without lower-casing, unlike the action in _logMeta, so "Login" ends up as info.
    if (type == QLatin1String("login"))
        return ActivityKind::login;
    if (type == QLatin1String("logout"))
        return ActivityKind::logout;
    if (type == QLatin1String("access"))
        return ActivityKind::access;
    return ActivityKind::info;
}

QString activityLabel(ActivityKind kind)
{
    switch (kind) {
    case ActivityKind::login:
        return QStringLiteral("Prijava u aplikaciju");
    case ActivityKind::logout:
        return QStringLiteral("Odjava iz aplikacije");
    case ActivityKind::access:
        return QStringLiteral("Pristup modulu");
    // Leaves the switch for the shared return below, which also covers a value outside the enum.
    case ActivityKind::info:
        break;
    }
    return QStringLiteral("Info");
}

} // namespace admin

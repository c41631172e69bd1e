#pragma once
#include "core/api/api_exception.h"

#include <QList>
#include <QString>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Why a pattern could not be run: it does not compile (the engine's own
// message), or a run hit a limit (too many steps, too deep, out of time) or
// was cancelled. The text is fit to show.
class BoundedRegexError : public TesmorException
{
public:
    enum class Kind { compile, limit, cancelled };
    BoundedRegexError(Kind kind, QString message) : TesmorException(std::move(message)), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// What a whole run of patterns (one test, one scan) may spend: a time budget
// and a cancel flag, checked between the engine's calls. Each single call is
// bounded by the engine's match and depth limits.
class RegexBudget
{
public:
    explicit RegexBudget(std::chrono::milliseconds limit = std::chrono::seconds(2),
                         std::shared_ptr<const std::atomic_bool> cancel = {});
    // Throws BoundedRegexError (limit or cancelled) once the budget is spent.
    void check() const;

private:
    std::chrono::milliseconds m_limit;
    std::shared_ptr<const std::atomic_bool> m_cancel;
    QElapsedTimer m_clock;
};

// A pattern typed by a user, run so that it never hangs the program: PCRE2
// (16-bit, over QString's UTF-16) in UTF mode without Unicode properties, so
// \b, \w and \d know the ASCII letters and digits only, while letters such
// as Č still match their other case when case is ignored. Lookbehind and
// "(?<name>" groups are supported. Every call may throw BoundedRegexError.
class BoundedRegex
{
public:
    enum Option { none = 0, multiLine = 1, caseless = 2, dotAll = 4 };

    // Text shown when a run stops at a limit.
    static QString limitText();

    // Compiles at once; a pattern that does not compile throws (compile).
    BoundedRegex(const QString &pattern, int options);
    ~BoundedRegex();
    BoundedRegex(BoundedRegex &&) noexcept;
    BoundedRegex &operator=(BoundedRegex &&) noexcept;

    int captureCount() const;
    // The number of the group named `name` ("(?<qty>"), or -1 when the
    // pattern has none of that name.
    int groupNumber(const QString &name) const;

    struct Match
    {
        // Start and end of the whole match (index 0) and of each group; -1
        // for a group that took no part.
        QList<qsizetype> starts, ends;
        qsizetype start() const { return starts.value(0, -1); }
        qsizetype end() const { return ends.value(0, -1); }
        bool hasGroup(int i) const { return i < starts.size() && starts[i] >= 0; }
        QString captured(const QString &subject, int i) const;
    };

    // The first match at or after `from`.
    std::optional<Match> match(const QString &subject, RegexBudget &budget, qsizetype from = 0) const;
    // Non-overlapping matches, left to right.
    qsizetype count(const QString &subject, RegexBudget &budget) const;
    // Every non-overlapping match replaced by what `with` makes of it.
    QString replaceAll(const QString &subject, RegexBudget &budget,
                       const std::function<QString(const QString &subject, const Match &)> &with) const;
    // Every non-overlapping match, left to right.
    QList<Match> all(const QString &subject, RegexBudget &budget) const;

private:
    // `checked`: the subject's UTF-16 was validated by an earlier call, so
    // the engine does not read all of it again for each match.
    std::optional<Match> matchAt(const QString &subject, RegexBudget &budget, qsizetype from, bool checked) const;
    // Walks the matches; `visit` gets each one.
    void each(const QString &subject, RegexBudget &budget, const std::function<void(const Match &)> &visit) const;

    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};

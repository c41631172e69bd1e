/*
 * Compiles a pattern with PCRE2 and runs it over a QString within engine limits, a time budget and
 * a cancel flag. Each search goes through matchAt(), which checks the budget, calls the engine and
 * turns its result codes into a Match, no match or a BoundedRegexError. each() repeats that from
 * the end of the previous match; count(), all() and replaceAll() are visitors on top of it. One
 * RegexBudget can be passed through several calls, which then share its clock.
 */
#include "core/text/bounded_regex.h"

// Must stand before the include: it makes the unsuffixed PCRE2 names mean the 16-bit library,
// whose code units are as wide as QString's.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {
// Steps and nesting one call may take: a plain pattern over a long document
// needs a small share of these; a pattern that backtracks without end stops
// in a few milliseconds.
constexpr uint32_t kMatchLimit = 2'000'000;
constexpr uint32_t kDepthLimit = 20'000;
// In kibibytes, as PCRE2 counts it: 64 * 1024 KiB is 64 MiB.
constexpr uint32_t kHeapLimitKib = 64 * 1024;

QString engineMessage(int code)
{
    PCRE2_UCHAR16 buffer[256];
    // The size is passed in code units, not bytes. A negative result means no complete text, so
    // the bare number is shown instead.
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    return n < 0 ? QStringLiteral("greška %1").arg(code) : QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), n);
}
} // namespace

RegexBudget::RegexBudget(std::chrono::milliseconds limit, std::shared_ptr<const std::atomic_bool> cancel)
    : m_limit(limit), m_cancel(std::move(cancel))
{
    // Time runs from construction, so work between the engine's calls spends the budget too.
    m_clock.start();
}

void RegexBudget::check() const
{
    // Tested before the clock, so a cancelled run that is also late reports cancelled. Without a
    // flag only time counts.
    if (m_cancel && m_cancel->load())
        throw BoundedRegexError(BoundedRegexError::Kind::cancelled, QStringLiteral("Provjera je prekinuta."));
    if (m_clock.elapsed() > m_limit.count())
        throw BoundedRegexError(BoundedRegexError::Kind::limit, BoundedRegex::limitText());
}

QString BoundedRegex::limitText() { return QString::fromUtf8("Provjera prekinuta: uzorak je presložen."); }

struct BoundedRegex::Compiled
{
    pcre2_code *code = nullptr;
    pcre2_match_context *context = nullptr;
    ~Compiled()
    {
        // Both free functions accept null, which is what they get when compiling failed and the
        // constructor throws.
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

BoundedRegex::BoundedRegex(const QString &pattern, int options) : m_compiled(std::make_unique<Compiled>())
{
    uint32_t flags = PCRE2_UTF;
    if (options & multiLine)
        flags |= PCRE2_MULTILINE;
    if (options & caseless)
        flags |= PCRE2_CASELESS;
    if (options & dotAll)
        flags |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    m_compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                                     flags, &error, &offset, nullptr);
    if (!m_compiled->code)
        throw BoundedRegexError(BoundedRegexError::Kind::compile,
                                QStringLiteral("%1 (mjesto %2)").arg(engineMessage(error)).arg(qulonglong(offset)));
    m_compiled->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(m_compiled->context, kMatchLimit);
    pcre2_set_depth_limit(m_compiled->context, kDepthLimit);
    pcre2_set_heap_limit(m_compiled->context, kHeapLimitKib);
}

// Defaulted here, where Compiled is complete, since unique_ptr needs the full type to delete it. A
// moved-from object holds no Compiled and may only be assigned to or destroyed.
BoundedRegex::~BoundedRegex() = default;
BoundedRegex::BoundedRegex(BoundedRegex &&) noexcept = default;
BoundedRegex &BoundedRegex::operator=(BoundedRegex &&) noexcept = default;

int BoundedRegex::captureCount() const
{
    uint32_t n = 0;
    pcre2_pattern_info(m_compiled->code, PCRE2_INFO_CAPTURECOUNT, &n);
    return int(n);
}

int BoundedRegex::groupNumber(const QString &name) const
{
    const int n = pcre2_substring_number_from_name(m_compiled->code, reinterpret_cast<PCRE2_SPTR>(name.utf16()));
    // Named groups are numbered from 1 and the engine's errors are negative.
    return n > 0 ? n : -1;
}

QString BoundedRegex::Match::captured(const QString &subject, int i) const
{
    // A group that matched empty text also gives an empty string; hasGroup() tells the two apart.
    if (!hasGroup(i))
        return {};
    return subject.mid(starts[i], ends[i] - starts[i]);
}

std::optional<BoundedRegex::Match> BoundedRegex::match(const QString &subject, RegexBudget &budget,
                                                       qsizetype from) const
{
    return matchAt(subject, budget, from, false);
}

std::optional<BoundedRegex::Match> BoundedRegex::matchAt(const QString &subject, RegexBudget &budget, qsizetype from,
                                                         bool checked) const
{
    budget.check();
    // Sized from the pattern, so there is a pair for each group. Owned here, so it is freed on the
    // throws below too.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(m_compiled->code, nullptr), &pcre2_match_data_free);
    const int rc = pcre2_match(m_compiled->code, reinterpret_cast<PCRE2_SPTR16>(subject.utf16()),
                               PCRE2_SIZE(subject.size()), PCRE2_SIZE(from), checked ? PCRE2_NO_UTF_CHECK : 0,
                               data.get(), m_compiled->context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return std::nullopt;
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT
        || rc == PCRE2_ERROR_NOMEMORY)
        throw BoundedRegexError(BoundedRegexError::Kind::limit, limitText());
    if (rc < 0)
        throw BoundedRegexError(BoundedRegexError::Kind::compile, engineMessage(rc));
    const uint32_t pairs = pcre2_get_ovector_count(data.get());
    const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(data.get());
    Match m;
    const int groups = captureCount() + 1;
    for (int i = 0; i < groups && uint32_t(i) < pairs; ++i) {
        // rc is one more than the highest group that was set. For (a)|(b)|(c) on "b", rc is 3:
        // group 1 is unset, group 3 lies beyond rc, and starts becomes 0, -1, 0, -1.
        const bool set = i < rc && ov[2 * i] != PCRE2_UNSET;
        m.starts << (set ? qsizetype(ov[2 * i]) : -1);
        m.ends << (set ? qsizetype(ov[2 * i + 1]) : -1);
    }
    return m;
}

void BoundedRegex::each(const QString &subject, RegexBudget &budget,
                        const std::function<void(const Match &)> &visit) const
{
    qsizetype from = 0;
    bool checked = false;
    // Equality is allowed so that a pattern can still match empty at the very end.
    while (from <= subject.size()) {
        const auto m = matchAt(subject, budget, from, checked);
        // The first search starts at 0, so it has validated the whole subject for the later ones.
        checked = true;
        if (!m)
            return;
        visit(*m);
        // With a* on "ab" the matches are 0-1, then empty at 1 and at 2. Without the extra step
        // after an empty match the loop would never move on.
        if (m->end() > m->start()) {
            from = m->end();
            continue;
        }
        // An empty match: the next search starts one character on (a
        // surrogate pair counts as one).
        from = m->end() + 1;
        // Starting between the halves of a pair would break the promise made by skipping the UTF
        // check.
        if (from < subject.size() && subject.at(from - 1).isHighSurrogate() && subject.at(from).isLowSurrogate())
            ++from;
    }
}

qsizetype BoundedRegex::count(const QString &subject, RegexBudget &budget) const
{
    qsizetype n = 0;
    each(subject, budget, [&n](const Match &) { ++n; });
    return n;
}

QList<BoundedRegex::Match> BoundedRegex::all(const QString &subject, RegexBudget &budget) const
{
    QList<Match> out;
    each(subject, budget, [&out](const Match &m) { out << m; });
    return out;
}

QString BoundedRegex::replaceAll(const QString &subject, RegexBudget &budget,
                                 const std::function<QString(const QString &, const Match &)> &with) const
{
    QString out;
    out.reserve(subject.size() + 16);
    qsizetype copied = 0;
    // With \d+ replaced by "#", "a1b22" gives "a" and "#", then "b" and "#". Replacements go only
    // to the output, so they are not searched again.
    each(subject, budget, [&](const Match &m) {
        out += QStringView(subject).mid(copied, m.start() - copied);
        out += with(subject, m);
        copied = m.end();
    });
    out += QStringView(subject).mid(copied);
    return out;
}

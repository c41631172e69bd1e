#pragma once
#include <QHashFunctions>
#include <QString>
#include <atomic>
#include <optional>
#include <utility>

// Texts of records that come by the hundred thousand (imported lines): one
// pointer in the record instead of QString's three words, and every line
// that names the same article, unit or customer points at one shared copy.
//
// `SharedText` reads like a `const QString` (it converts to `const QString &`
// and offers QString's reading members); `OptionalText` reads like a
// `std::optional<QString>`. Both are immutable: assigning replaces the text.
// Copies count references atomically, so records may move between threads
// like QStrings.

namespace tesmor::detail {

struct SharedTextNode
{
    std::atomic<int> ref; // -1: lives for the whole program, never counted
    QString text;
};

// Owns one reference to a node (or none).
class SharedTextRef
{
public:
    SharedTextRef() noexcept = default;
    explicit SharedTextRef(SharedTextNode *n) noexcept : m_node(n) {}
    SharedTextRef(const SharedTextRef &o) noexcept : m_node(o.m_node) { retain(); }
    SharedTextRef(SharedTextRef &&o) noexcept : m_node(std::exchange(o.m_node, nullptr)) {}
    SharedTextRef &operator=(const SharedTextRef &o) noexcept
    {
        if (m_node != o.m_node) {
            SharedTextRef copy(o);
            std::swap(m_node, copy.m_node);
        }
        return *this;
    }
    SharedTextRef &operator=(SharedTextRef &&o) noexcept
    {
        std::swap(m_node, o.m_node);
        return *this;
    }
    ~SharedTextRef() { release(); }

    SharedTextNode *node() const noexcept { return m_node; }
    static SharedTextRef make(QString text);
    // A node that is never freed, for texts that every record starts with.
    static SharedTextRef immortal(QString text);

private:
    void retain() const noexcept
    {
        if (m_node && m_node->ref.load(std::memory_order_relaxed) >= 0)
            m_node->ref.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept;

    SharedTextNode *m_node = nullptr;
};

const QString &nullString() noexcept;

} // namespace tesmor::detail

class SharedText
{
public:
    SharedText() noexcept = default;
    SharedText(const QString &text) : m_ref(fromString(text)) {}
    SharedText(QString &&text) : m_ref(fromString(std::move(text))) {}
    SharedText(const char *utf8) : SharedText(QString::fromUtf8(utf8)) {}
    SharedText(QLatin1StringView text) : SharedText(QString(text)) {}
    SharedText(const char16_t *text) : SharedText(QString::fromUtf16(text)) {}
    // An immortal text (no counting on copies), for defaults such as "KOM".
    static SharedText immortal(const QString &text)
    {
        SharedText t;
        t.m_ref = tesmor::detail::SharedTextRef::immortal(text);
        return t;
    }

    const QString &str() const noexcept
    {
        return m_ref.node() ? m_ref.node()->text : tesmor::detail::nullString();
    }
    operator const QString &() const noexcept { return str(); }
    // Whether two handles share one copy (what the import pools promise).
    bool sharesWith(const SharedText &o) const noexcept { return m_ref.node() == o.m_ref.node(); }

    // QString's reading members.
#define TESMOR_SHARED_TEXT_FORWARD(name)                                                                      \
    template <typename... A>                                                                                   \
    decltype(auto) name(A &&...a) const                                                                        \
    {                                                                                                          \
        return str().name(std::forward<A>(a)...);                                                              \
    }
    TESMOR_SHARED_TEXT_FORWARD(isEmpty)
    TESMOR_SHARED_TEXT_FORWARD(isNull)
    TESMOR_SHARED_TEXT_FORWARD(size)
    TESMOR_SHARED_TEXT_FORWARD(length)
    TESMOR_SHARED_TEXT_FORWARD(count)
    TESMOR_SHARED_TEXT_FORWARD(at)
    TESMOR_SHARED_TEXT_FORWARD(front)
    TESMOR_SHARED_TEXT_FORWARD(back)
    TESMOR_SHARED_TEXT_FORWARD(first)
    TESMOR_SHARED_TEXT_FORWARD(last)
    TESMOR_SHARED_TEXT_FORWARD(left)
    TESMOR_SHARED_TEXT_FORWARD(right)
    TESMOR_SHARED_TEXT_FORWARD(mid)
    TESMOR_SHARED_TEXT_FORWARD(sliced)
    TESMOR_SHARED_TEXT_FORWARD(chopped)
    TESMOR_SHARED_TEXT_FORWARD(startsWith)
    TESMOR_SHARED_TEXT_FORWARD(endsWith)
    TESMOR_SHARED_TEXT_FORWARD(contains)
    TESMOR_SHARED_TEXT_FORWARD(indexOf)
    TESMOR_SHARED_TEXT_FORWARD(lastIndexOf)
    TESMOR_SHARED_TEXT_FORWARD(compare)
    TESMOR_SHARED_TEXT_FORWARD(localeAwareCompare)
    TESMOR_SHARED_TEXT_FORWARD(trimmed)
    TESMOR_SHARED_TEXT_FORWARD(simplified)
    TESMOR_SHARED_TEXT_FORWARD(toUpper)
    TESMOR_SHARED_TEXT_FORWARD(toLower)
    TESMOR_SHARED_TEXT_FORWARD(toCaseFolded)
    TESMOR_SHARED_TEXT_FORWARD(split)
    TESMOR_SHARED_TEXT_FORWARD(section)
    TESMOR_SHARED_TEXT_FORWARD(arg)
    TESMOR_SHARED_TEXT_FORWARD(leftJustified)
    TESMOR_SHARED_TEXT_FORWARD(rightJustified)
    TESMOR_SHARED_TEXT_FORWARD(repeated)
    TESMOR_SHARED_TEXT_FORWARD(toHtmlEscaped)
    TESMOR_SHARED_TEXT_FORWARD(toUtf8)
    TESMOR_SHARED_TEXT_FORWARD(toLatin1)
    TESMOR_SHARED_TEXT_FORWARD(toLocal8Bit)
    TESMOR_SHARED_TEXT_FORWARD(toStdString)
    TESMOR_SHARED_TEXT_FORWARD(toStdU16String)
    TESMOR_SHARED_TEXT_FORWARD(toInt)
    TESMOR_SHARED_TEXT_FORWARD(toLongLong)
    TESMOR_SHARED_TEXT_FORWARD(toDouble)
    TESMOR_SHARED_TEXT_FORWARD(constData)
    TESMOR_SHARED_TEXT_FORWARD(unicode)
    TESMOR_SHARED_TEXT_FORWARD(utf16)
    TESMOR_SHARED_TEXT_FORWARD(begin)
    TESMOR_SHARED_TEXT_FORWARD(end)
    TESMOR_SHARED_TEXT_FORWARD(cbegin)
    TESMOR_SHARED_TEXT_FORWARD(cend)
#undef TESMOR_SHARED_TEXT_FORWARD
    QChar operator[](qsizetype i) const { return str()[i]; }

    friend bool operator==(const SharedText &a, const SharedText &b) noexcept
    {
        return a.sharesWith(b) || a.str() == b.str();
    }
    friend bool operator==(const SharedText &a, const QString &b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedText &a, QStringView b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedText &a, QLatin1StringView b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedText &a, const char *b) { return a.str() == QString::fromUtf8(b); }
#define TESMOR_SHARED_TEXT_ORDER(op)                                                                          \
    friend bool operator op(const SharedText &a, const SharedText &b) noexcept { return a.str() op b.str(); } \
    friend bool operator op(const SharedText &a, const QString &b) noexcept { return a.str() op b; }          \
    friend bool operator op(const QString &a, const SharedText &b) noexcept { return a op b.str(); }
    TESMOR_SHARED_TEXT_ORDER(<)
    TESMOR_SHARED_TEXT_ORDER(<=)
    TESMOR_SHARED_TEXT_ORDER(>)
    TESMOR_SHARED_TEXT_ORDER(>=)
#undef TESMOR_SHARED_TEXT_ORDER

    friend size_t qHash(const SharedText &t, size_t seed = 0) noexcept { return ::qHash(QStringView(t.str()), seed); }

private:
    friend class OptionalText;
    static tesmor::detail::SharedTextRef fromString(QString text)
    {
        // A null text needs no node: an empty handle reads as a null QString.
        return text.isNull() ? tesmor::detail::SharedTextRef() : tesmor::detail::SharedTextRef::make(std::move(text));
    }

    tesmor::detail::SharedTextRef m_ref;
};

// An optional text in one pointer: no node is "no value".
class OptionalText
{
public:
    using value_type = QString;

    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(const QString &text) : m_ref(tesmor::detail::SharedTextRef::make(text)) {}
    OptionalText(QString &&text) : m_ref(tesmor::detail::SharedTextRef::make(std::move(text))) {}
    OptionalText(const char *utf8) : OptionalText(QString::fromUtf8(utf8)) {}
    OptionalText(const std::optional<QString> &text)
    {
        if (text)
            m_ref = tesmor::detail::SharedTextRef::make(*text);
    }
    OptionalText(std::optional<QString> &&text)
    {
        if (text)
            m_ref = tesmor::detail::SharedTextRef::make(std::move(*text));
    }
    // Shares the text's copy; a text without one (a null QString) still
    // counts as a value.
    OptionalText(const SharedText &text)
        : m_ref(text.m_ref.node() ? text.m_ref : tesmor::detail::SharedTextRef::make(QString()))
    {
    }

    bool has_value() const noexcept { return m_ref.node() != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    const QString &operator*() const noexcept { return m_ref.node()->text; }
    const QString *operator->() const noexcept { return &m_ref.node()->text; }
    const QString &value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return **this;
    }
    template <typename U>
    QString value_or(U &&fallback) const
    {
        return has_value() ? **this : QString(std::forward<U>(fallback));
    }
    void reset() noexcept { m_ref = {}; }
    template <typename... A>
    const QString &emplace(A &&...a)
    {
        m_ref = tesmor::detail::SharedTextRef::make(QString(std::forward<A>(a)...));
        return **this;
    }
    operator std::optional<QString>() const
    {
        return has_value() ? std::optional<QString>(**this) : std::nullopt;
    }
    // The text as a shared handle (null when there is none).
    SharedText shared() const
    {
        SharedText t;
        t.m_ref = m_ref;
        return t;
    }

    friend bool operator==(const OptionalText &a, const OptionalText &b) noexcept
    {
        if (a.has_value() != b.has_value())
            return false;
        return !a.has_value() || a.m_ref.node() == b.m_ref.node() || *a == *b;
    }
    friend bool operator==(const OptionalText &a, const std::optional<QString> &b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const OptionalText &a, std::nullopt_t) noexcept { return !a.has_value(); }
    // Ordered as std::optional orders: no value before every value.
    friend bool operator<(const OptionalText &a, const OptionalText &b) noexcept
    {
        return b.has_value() && (!a.has_value() || *a < *b);
    }
    friend bool operator>(const OptionalText &a, const OptionalText &b) noexcept { return b < a; }
    friend bool operator<=(const OptionalText &a, const OptionalText &b) noexcept { return !(b < a); }
    friend bool operator>=(const OptionalText &a, const OptionalText &b) noexcept { return !(a < b); }
    friend bool operator==(const OptionalText &a, const QString &b) noexcept { return a.has_value() && *a == b; }

private:
    tesmor::detail::SharedTextRef m_ref;
};

// Readable values in test failures.
char *toString(const SharedText &t);
char *toString(const OptionalText &t);

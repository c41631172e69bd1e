#pragma once
// A quick reader of the JSON text that clients usually send, handing each
// value to the same SAX handler that nlohmann's sax_parse takes. It knows the
// whole grammar but only the plain forms of it: strings without \u escapes,
// whole numbers of up to 18 digits, reals that fit a double, nesting up to 32
// levels. Anything else, including every error, answers "unsure" and the
// caller reads the text again with the full parser from a clean start; so a
// text is read either here, exactly as the full parser reads it, or there.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quick_json {

enum class Result { Read, Unsure };

namespace detail {

template <typename Handler> class Scanner
{
public:
    Scanner(std::string_view text, Handler &handler)
        : m_p(text.data()), m_end(text.data() + text.size()), m_handler(handler)
    {
    }

    bool run()
    {
        skipSpace();
        if (!value(0))
            return false;
        skipSpace();
        return m_p == m_end;
    }

private:
    static constexpr int kMaxDepth = 32;

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool value(int depth)
    {
        if (m_p >= m_end)
            return false;
        switch (*m_p) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"':
            if (!string())
                return false;
            return m_handler.string(m_text);
        case 't': return literal("true") && m_handler.boolean(true);
        case 'f': return literal("false") && m_handler.boolean(false);
        case 'n': return literal("null") && m_handler.null();
        default: return number();
        }
    }

    bool literal(std::string_view word)
    {
        if (size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    bool object(int depth)
    {
        if (depth > kMaxDepth || !m_handler.start_object(std::size_t(-1)))
            return false;
        return sequence('}', [&] {
            if (m_p >= m_end || *m_p != '"' || !string() || !m_handler.key(m_text))
                return false;
            skipSpace();
            if (m_p >= m_end || *m_p != ':')
                return false;
            ++m_p;
            skipSpace();
            return value(depth);
        }) && m_handler.end_object();
    }

    bool array(int depth)
    {
        if (depth > kMaxDepth || !m_handler.start_array(std::size_t(-1)))
            return false;
        return sequence(']', [&] { return value(depth); }) && m_handler.end_array();
    }

    // The items of an object or a list from its opening bracket at m_p to
    // `close`, read by `item`, separated by commas.
    template <typename Item> bool sequence(char close, Item item)
    {
        ++m_p;
        skipSpace();
        if (m_p < m_end && *m_p == close) {
            ++m_p;
            return true;
        }
        for (;;) {
            if (!item())
                return false;
            skipSpace();
            if (m_p >= m_end)
                return false;
            if (*m_p == close) {
                ++m_p;
                return true;
            }
            if (*m_p != ',')
                return false;
            ++m_p;
            skipSpace();
        }
    }

    // The length of the well-formed UTF-8 sequence at p (RFC 3629: no
    // overlong forms, no surrogates, nothing beyond U+10FFFF), 0 if none.
    size_t utf8Length(const unsigned char *p) const
    {
        const size_t left = size_t(reinterpret_cast<const unsigned char *>(m_end) - p);
        auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
            return i < left && p[i] >= lo && p[i] <= hi;
        };
        const unsigned char c = p[0];
        if (c >= 0xC2 && c <= 0xDF)
            return cont(1) ? 2 : 0;
        if (c == 0xE0)
            return cont(1, 0xA0) && cont(2) ? 3 : 0;
        if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            return cont(1) && cont(2) ? 3 : 0;
        if (c == 0xED)
            return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        if (c == 0xF0)
            return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        if (c >= 0xF1 && c <= 0xF3)
            return cont(1) && cont(2) && cont(3) ? 4 : 0;
        if (c == 0xF4)
            return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        return 0;
    }

    // The string at m_p (its opening quote) into m_text.
    bool string()
    {
        ++m_p;
        m_text.clear();
        for (;;) {
            const char *run = m_p;
            while (m_p < m_end) {
                const auto c = static_cast<unsigned char>(*m_p);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                if (c < 0x80) {
                    ++m_p;
                    continue;
                }
                const size_t n = utf8Length(reinterpret_cast<const unsigned char *>(m_p));
                if (!n)
                    return false;
                m_p += n;
            }
            m_text.append(run, size_t(m_p - run));
            if (m_p >= m_end || static_cast<unsigned char>(*m_p) < 0x20)
                return false;
            if (*m_p == '"') {
                ++m_p;
                return true;
            }
            // A backslash: the short escapes here, \u to the full parser.
            if (++m_p >= m_end)
                return false;
            switch (*m_p) {
            case '"': m_text += '"'; break;
            case '\\': m_text += '\\'; break;
            case '/': m_text += '/'; break;
            case 'b': m_text += '\b'; break;
            case 'f': m_text += '\f'; break;
            case 'n': m_text += '\n'; break;
            case 'r': m_text += '\r'; break;
            case 't': m_text += '\t'; break;
            default: return false;
            }
            ++m_p;
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool number()
    {
        const char *start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p >= m_end || !digit(*m_p))
            return false;
        if (*m_p == '0') {
            ++m_p;
        } else {
            while (m_p < m_end && digit(*m_p))
                ++m_p;
        }
        const char *digitsEnd = m_p;
        bool real = false;
        if (m_p < m_end && *m_p == '.') {
            real = true;
            ++m_p;
            if (m_p >= m_end || !digit(*m_p))
                return false;
            while (m_p < m_end && digit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            real = true;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p >= m_end || !digit(*m_p))
                return false;
            while (m_p < m_end && digit(*m_p))
                ++m_p;
        }
        if (!real) {
            const char *d = negative ? start + 1 : start;
            if (digitsEnd - d > 18)
                return false; // might not fit: the full parser decides
            std::int64_t v = 0;
            for (; d < digitsEnd; ++d)
                v = v * 10 + (*d - '0');
            if (negative)
                return m_handler.number_integer(-v);
            return m_handler.number_unsigned(std::uint64_t(v));
        }
        double v = 0;
        const auto [end, ec] = std::from_chars(start, m_p, v);
        // Beyond a double's range, or a tail left unread: the full parser decides.
        if (ec != std::errc() || end != m_p)
            return false;
        m_text.assign(start, m_p);
        return m_handler.number_float(v, m_text);
    }

    const char *m_p;
    const char *const m_end;
    Handler &m_handler;
    std::string m_text;
};

} // namespace detail

// Reads `text` into `handler`. Unsure: the handler may have taken part of the
// text (or refused a value); start again with a fresh one and the full parser.
template <typename Handler> Result scan(std::string_view text, Handler &handler)
{
    detail::Scanner<Handler> scanner(text, handler);
    return scanner.run() ? Result::Read : Result::Unsure;
}

} // namespace quick_json

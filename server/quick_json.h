#pragma once
// A quick reader of the JSON text that clients usually send, handing each
// value to the same SAX handler that nlohmann's sax_parse takes (the full
// parser took half of a chunk's time). simdjson parses the text and the values
// are walked in order. Wherever the two parsers could see a text differently
// it answers "unsure": a \u escape, a whole number simdjson will not read as
// the same kind, a real of more than 19 digits, a scalar alone at the top,
// nesting beyond 32 levels, and every error. The caller then reads the text
// again with the full parser from a clean start; so a text is read either
// here, exactly as the full parser reads it, or there.
#include <simdjson.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quick_json {

enum class Result { Read, Unsure };

namespace detail {

namespace od = simdjson::ondemand;

template <typename Handler> class Walker
{
public:
    explicit Walker(Handler &handler) : m_handler(handler) {}

    bool value(od::value &v, int depth)
    {
        od::json_type type;
        if (v.type().get(type))
            return false;
        switch (type) {
        case od::json_type::object: return object(v, depth + 1);
        case od::json_type::array: return array(v, depth + 1);
        case od::json_type::number: return number(v);
        case od::json_type::string: {
            std::string_view s;
            if (v.get_string().get(s))
                return false;
            m_text.assign(s);
            return m_handler.string(m_text);
        }
        case od::json_type::boolean: {
            bool b = false;
            return !v.get_bool().get(b) && m_handler.boolean(b);
        }
        case od::json_type::null: {
            bool isNull = false;
            return !v.is_null().get(isNull) && isNull && m_handler.null();
        }
        }
        return false;
    }

private:
    static constexpr int kMaxDepth = 32;

    bool object(od::value &v, int depth)
    {
        od::object members;
        if (depth > kMaxDepth || v.get_object().get(members) || !m_handler.start_object(std::size_t(-1)))
            return false;
        for (auto member : members) {
            od::field field;
            std::string_view key;
            if (std::move(member).get(field) || field.unescaped_key().get(key))
                return false;
            m_text.assign(key);
            if (!m_handler.key(m_text) || !value(field.value(), depth))
                return false;
        }
        return m_handler.end_object();
    }

    bool array(od::value &v, int depth)
    {
        od::array items;
        if (depth > kMaxDepth || v.get_array().get(items) || !m_handler.start_array(std::size_t(-1)))
            return false;
        for (auto item : items) {
            od::value child;
            if (std::move(item).get(child) || !value(child, depth))
                return false;
        }
        return m_handler.end_array();
    }

    // The kind comes from the number's text, as the full parser judges it:
    // without a fraction or an exponent it is whole, signed when it starts
    // with a minus. A whole number beyond 64 bits is a real there; here it
    // fails to read and the full parser takes the text.
    bool number(od::value &v)
    {
        std::string_view text = v.raw_json_token();
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
            text.remove_suffix(1);
        if (text.empty())
            return false;
        if (text.find_first_of(".eE") == std::string_view::npos) {
            if (text.front() == '-') {
                std::int64_t n = 0;
                return !v.get_int64().get(n) && m_handler.number_integer(n);
            }
            std::uint64_t n = 0;
            return !v.get_uint64().get(n) && m_handler.number_unsigned(n);
        }
        // More than 19 significant digits take simdjson's slow path, whose
        // inline form in this release rounds some of them wrongly.
        int digits = 0;
        for (const char c : text) {
            if (c == 'e' || c == 'E')
                break;
            if ((c >= '1' && c <= '9') || (c == '0' && digits > 0))
                ++digits;
        }
        if (digits > 19)
            return false;
        double d = 0;
        if (v.get_double().get(d) || !std::isfinite(d))
            return false;
        m_text.assign(text);
        return m_handler.number_float(d, m_text);
    }

    Handler &m_handler;
    std::string m_text;
};

} // namespace detail

// Reads `text` into `handler`. Unsure: the handler may have taken part of the
// text (or refused a value); start again with a fresh one and the full parser.
template <typename Handler> Result scan(std::string_view text, Handler &handler)
{
    // simdjson's handling of \u escapes (lone surrogates) is not the full
    // parser's; such texts are rare, so they all go there.
    if (text.find("\\u") != std::string_view::npos)
        return Result::Unsure;
    // One parser and one padded copy of the text per thread, kept between
    // requests so that their buffers are allocated once.
    thread_local simdjson::ondemand::parser parser;
    thread_local std::string padded;
    padded.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    padded.assign(text);
    simdjson::ondemand::document doc;
    if (parser.iterate(simdjson::padded_string_view(padded.data(), padded.size(), padded.capacity())).get(doc))
        return Result::Unsure;
    // A scalar at the top cannot be walked as a value: the full parser reads it.
    simdjson::ondemand::value root;
    if (doc.get_value().get(root))
        return Result::Unsure;
    detail::Walker<Handler> walker(handler);
    if (!walker.value(root, 0))
        return Result::Unsure;
    // Anything after the value: the location is past the end only when none.
    return doc.current_location().error() == simdjson::OUT_OF_BOUNDS ? Result::Read : Result::Unsure;
}

} // namespace quick_json

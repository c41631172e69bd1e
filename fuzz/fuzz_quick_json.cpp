// libFuzzer target: the stand-in server's quick JSON reader against the full
// parser. Whatever the quick reader reads must reach the handler exactly as
// the full parser hands it over (same values in the same order); what it is
// unsure of is not judged. Built by fuzz/run.sh only.
#include "quick_json.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Writes down every value it is handed.
struct Recorder
{
    std::vector<std::string> events;

    bool null() { return add("null"); }
    bool boolean(bool v) { return add(v ? "true" : "false"); }
    bool number_integer(Json::number_integer_t v) { return add("i" + std::to_string(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return add("u" + std::to_string(v)); }
    bool number_float(Json::number_float_t v, const std::string &text)
    {
        std::string bits(sizeof v, '\0');
        std::memcpy(bits.data(), &v, sizeof v);
        return add("f" + bits + "|" + text);
    }
    bool string(std::string &v) { return add("s" + v); }
    bool binary(Json::binary_t &) { return add("binary"); }
    bool start_object(std::size_t) { return add("{"); }
    bool end_object() { return add("}"); }
    bool start_array(std::size_t) { return add("["); }
    bool end_array() { return add("]"); }
    bool key(std::string &k) { return add("k" + k); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    bool add(std::string e)
    {
        events.push_back(std::move(e));
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    Recorder quick;
    if (quick_json::scan(text, quick) != quick_json::Result::Read)
        return 0;
    Recorder full;
    if (!Json::sax_parse(text, &full) || full.events != quick.events)
        std::abort();
    return 0;
}

#pragma once
// An answer of the stand-in server to a plain HTTP request (DemoServer::http),
// read as its status and its JSON body (null when the body is no JSON; status
// 0 when no answer came).
#include <httplib.h>
#include <nlohmann/json.hpp>

struct DemoAnswer
{
    int status = 0;
    nlohmann::ordered_json body;
};

inline DemoAnswer answerOf(const httplib::Result &res)
{
    if (!res)
        return {};
    DemoAnswer a{res->status, nullptr};
    try {
        a.body = nlohmann::ordered_json::parse(res->body);
    } catch (...) {
    }
    return a;
}

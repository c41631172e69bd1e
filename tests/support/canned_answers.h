#pragma once
// Fixed answers per path on a TestServer, changeable during a test: the
// server keeps the first handler of a path, so a later answer() replaces the
// body that handler sends instead of registering a second one.
#include "test_server.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class CannedAnswers
{
public:
    explicit CannedAnswers(TestServer &server, std::string prefix = "/public")
        : m_server(server), m_prefix(std::move(prefix))
    {
    }

    // GET, POST and DELETE on `path` answer `body` from now on.
    void answer(const std::string &path, const Json &body)
    {
        std::lock_guard g(*m_lock);
        const bool known = m_answers->count(path) > 0;
        (*m_answers)[path] = body;
        if (known)
            return;
        auto h = [a = m_answers, l = m_lock, path](const httplib::Request &, httplib::Response &res) {
            std::lock_guard g(*l);
            TestServer::json(res, a->at(path));
        };
        m_server.get(m_prefix + path, h);
        m_server.post(m_prefix + path, h);
        m_server.del(m_prefix + path, h);
    }

private:
    TestServer &m_server;
    std::string m_prefix;
    std::shared_ptr<std::map<std::string, Json>> m_answers = std::make_shared<std::map<std::string, Json>>();
    std::shared_ptr<std::mutex> m_lock = std::make_shared<std::mutex>();
};

#pragma once
// Reads the database of a DemoServer directly, to see what a request left
// behind (or did not). Only server tests include it; they link SQLite.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

class DemoDb
{
public:
    explicit DemoDb(const std::string &path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~DemoDb() { sqlite3_close(m_db); }
    DemoDb(const DemoDb &) = delete;
    DemoDb &operator=(const DemoDb &) = delete;

    bool isOpen() const { return m_db != nullptr; }

    // The first column of every row, as text (null as nullopt).
    std::vector<std::optional<std::string>> column(const std::string &sql, const std::vector<std::string> &args = {})
    {
        std::vector<std::optional<std::string>> out;
        sqlite3_stmt *st = nullptr;
        if (!m_db || sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return out;
        for (size_t i = 0; i < args.size(); ++i)
            sqlite3_bind_text(st, int(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            out.push_back(t ? std::optional<std::string>(t) : std::nullopt);
        }
        sqlite3_finalize(st);
        return out;
    }
    // The first column of the first row; empty when there is none.
    std::string text(const std::string &sql, const std::vector<std::string> &args = {})
    {
        const auto c = column(sql, args);
        return c.empty() || !c.front() ? std::string() : *c.front();
    }
    long long number(const std::string &sql, const std::vector<std::string> &args = {})
    {
        const std::string t = text(sql, args);
        return t.empty() ? -1 : std::stoll(t);
    }

private:
    sqlite3 *m_db = nullptr;
};

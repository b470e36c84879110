#pragma once
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/coredata/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace coredata {

// An SQLite failure; code is SQLite's result code.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// One connection to the store file. Values always reach SQL as bound
// parameters; statements are built only from names the model declares.
class SqliteConnection {
public:
    explicit SqliteConnection(const std::filesystem::path& file);  // throws SqliteError
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    void exec(const std::string& sql);
    sqlite3* handle() const { return db_; }

    class Statement {
    public:
        Statement(SqliteConnection& connection, const std::string& sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        // Binds values to the ?s, counting from 1.
        Statement& bind(int index, const Value& value);
        // Advances to the next row; false when done.
        bool step();
        void run();  // steps to the end
        void reset();

        bool isNull(int column) const;
        int64_t integer(int column) const;
        std::string text(int column) const;
        // The column read as an attribute of this type; nil for SQL NULL.
        Value value(int column, AttributeType type) const;

    private:
        SqliteConnection& connection_;
        sqlite3_stmt* statement_ = nullptr;
    };

    // Runs the work in one transaction; rolls back and rethrows on failure.
    template <class Work>
    void transaction(Work&& work) {
        exec("BEGIN IMMEDIATE");
        try {
            work();
            exec("COMMIT");
        } catch (...) {
            rollbackQuietly();
            throw;
        }
    }

    [[noreturn]] void fail(int code) const;

    static std::string quote(const std::string& identifier) { return "\"" + identifier + "\""; }

private:
    void rollbackQuietly() noexcept;
    sqlite3* db_ = nullptr;
};

}  // namespace coredata

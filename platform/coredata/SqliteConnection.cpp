#include "platform/coredata/SqliteConnection.h"

#include <sqlite3.h>

#include "platform/coredata/PredicateNode.h"

namespace coredata {
namespace {

// wn_like(pattern, text, caseInsensitive): the predicate LIKE with * and ?
// wildcards, evaluated by the same matcher as in memory.
void likeFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    auto text = [](sqlite3_value* v) {
        const unsigned char* bytes = sqlite3_value_text(v);
        return std::string_view(reinterpret_cast<const char*>(bytes), sqlite3_value_bytes(v));
    };
    bool caseInsensitive = sqlite3_value_int(arguments[2]) != 0;
    sqlite3_result_int(context, likeMatches(text(arguments[0]), text(arguments[1]), caseInsensitive) ? 1 : 0);
}

}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "cannot open store";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(rc, message + ": " + file.string());
    }
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_create_function_v2(db_, "wn_like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFunction, nullptr,
                               nullptr, nullptr);
    try {
        // Write-ahead logging lets the main context read while the writer commits.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        // Freed cells are zeroed, so a value overwritten or deleted (a
        // signed-out user's tokens) leaves no copy in the file.
        exec("PRAGMA secure_delete=ON");
    } catch (...) {
        // A file that is not a database opens and then fails here; the
        // destructor will not run, so the handle is closed now, without the
        // checkpoint that would fold away or delete the journal files a
        // caller may want to keep with the damaged file.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteConnection::~SqliteConnection() { sqlite3_close_v2(db_); }

void SqliteConnection::fail(int code) const { throw SqliteError(code, sqlite3_errmsg(db_)); }

void SqliteConnection::exec(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw SqliteError(rc, text);
    }
}

void SqliteConnection::rollbackQuietly() noexcept {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

SqliteConnection::Statement::Statement(SqliteConnection& connection, const std::string& sql) : connection_(connection) {
    int rc = sqlite3_prepare_v2(connection.db_, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (rc != SQLITE_OK) connection.fail(rc);
}

SqliteConnection::Statement::~Statement() { sqlite3_finalize(statement_); }

SqliteConnection::Statement& SqliteConnection::Statement::bind(int index, const Value& value) {
    int rc = SQLITE_OK;
    const auto& v = value.storage();
    if (std::holds_alternative<std::monostate>(v)) {
        rc = sqlite3_bind_null(statement_, index);
    } else if (auto b = std::get_if<bool>(&v)) {
        rc = sqlite3_bind_int64(statement_, index, *b ? 1 : 0);
    } else if (auto i = std::get_if<int64_t>(&v)) {
        rc = sqlite3_bind_int64(statement_, index, *i);
    } else if (auto d = std::get_if<double>(&v)) {
        rc = sqlite3_bind_double(statement_, index, *d);
    } else if (auto s = std::get_if<std::string>(&v)) {
        rc = sqlite3_bind_text64(statement_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (auto date = std::get_if<Date>(&v)) {
        rc = sqlite3_bind_double(statement_, index, date->secondsSince1970);
    } else if (auto bytes = std::get_if<Bytes>(&v)) {
        rc = sqlite3_bind_blob64(statement_, index, bytes->data(), bytes->size(), SQLITE_TRANSIENT);
    } else if (auto t = std::get_if<Transformable>(&v)) {
        rc = sqlite3_bind_text64(statement_, index, t->json.data(), t->json.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    if (rc != SQLITE_OK) connection_.fail(rc);
    return *this;
}

bool SqliteConnection::Statement::step() {
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    connection_.fail(rc);
}

void SqliteConnection::Statement::run() {
    while (step()) {}
}

void SqliteConnection::Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqliteConnection::Statement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int64_t SqliteConnection::Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string SqliteConnection::Statement::text(int column) const {
    const unsigned char* bytes = sqlite3_column_text(statement_, column);
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes), sqlite3_column_bytes(statement_, column));
}

Value SqliteConnection::Statement::value(int column, AttributeType type) const {
    if (isNull(column)) return {};
    switch (type) {
        case AttributeType::String: return text(column);
        case AttributeType::Integer: return integer(column);
        case AttributeType::Boolean: return integer(column) != 0;
        case AttributeType::Double: return sqlite3_column_double(statement_, column);
        case AttributeType::Date: return Date{sqlite3_column_double(statement_, column)};
        case AttributeType::Data: {
            auto data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
            return Bytes(data, data + sqlite3_column_bytes(statement_, column));
        }
        case AttributeType::Transformable: return Transformable{text(column)};
    }
    return {};
}

}  // namespace coredata

#pragma once
#include <memory>

#include "platform/coredata/Model.h"
#include "platform/coredata/Stack.h"
#include "tests/support/TestSupport.h"

namespace coredatatest {

// A small model shaped like the application's: menu entries with ordered
// sub-entries, matches with ordered teams and live streams, and users.
std::shared_ptr<coredata::Model> makeModel(int version = 1);

// A stack on a store in a fresh folder, closed when the fixture goes.
struct StoreFixture {
    explicit StoreFixture(std::shared_ptr<coredata::Model> model = makeModel());
    ~StoreFixture();

    testsupport::TempDir dir;
    std::filesystem::path file;
    coredata::Stack stack;
};

// Runs a query with the sqlite3 command-line tool and returns its output.
std::string sqliteQuery(const std::filesystem::path& file, const std::string& sql);

}  // namespace coredatatest

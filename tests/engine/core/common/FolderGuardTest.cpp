#include "engine/core/common/FolderGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace core::common {
namespace {

namespace fs = std::filesystem;

// A folder counts only as a whole path part: a sibling whose name merely
// starts with the folder's is outside, whatever the resolved texts share.
TEST(FolderGuardTest, ContainsWholePathPartsOnly) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "www" / "sub");
    fs::create_directories(dir / "www2");
    const std::string root = fs::canonical(dir.path()).string();
    const FolderGuard guard({root + "/www"});
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {root + "/www", true},
        {root + "/www/a.ts", true},
        {root + "/www/sub/b.ts", true},
        {root + "/www2/a.ts", false},
        {root + "/ww", false},
        {root + "/wwwa.ts", false},
        {root, false},
        {"/", false},
        {"www/a.ts", false},
        {"", false},
    };
    for (const auto& item : cases) EXPECT_EQ(guard.Contains(item.path), item.inside) << item.path;
    EXPECT_TRUE(FolderGuard({"/"}).Contains(root + "/www2/a.ts"));
}

}  // namespace
}  // namespace core::common

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/foundation/Sandbox.h"
#include "platform/security/Keychain.h"
#include "tests/support/TestSupport.h"

using security::Keychain;

namespace {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

}  // namespace

TEST(Keychain, ItemsPersistAndTheFileIsReadableByItsOwnerOnly) {
    // A permissive umask must not widen the file's mode.
    mode_t previous = ::umask(0);
    Keychain& keychain = Keychain::shared();
    EXPECT_TRUE(keychain.setPassword("3F2504E0-4F89-11D3-9A0C-0305E82C3301", "com.korvanta.ludovex", "uuid"));
    ::umask(previous);
    EXPECT_EQ(keychain.filePath().parent_path().parent_path(), foundation::Sandbox::libraryDirectory());
    EXPECT_EQ(modeOf(keychain.filePath()), 0600u);
    EXPECT_EQ(modeOf(keychain.filePath().parent_path()), 0700u);

    Keychain reopened(keychain.filePath());
    EXPECT_EQ(reopened.passwordForService("com.korvanta.ludovex", "uuid"), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_FALSE(reopened.passwordForService("com.korvanta.ludovex", "other"));
    EXPECT_FALSE(reopened.passwordForService("other", "uuid"));
}

TEST(Keychain, ReplaceDeleteAndBinaryItems) {
    testsupport::TempDir dir;
    Keychain keychain(dir / "k" / "keychain.plist");
    Keychain::Bytes binary{0, 1, 0xff, '<', '&'};
    EXPECT_TRUE(keychain.setPasswordData(binary, "svc", "bin"));
    EXPECT_TRUE(keychain.setPassword("first", "svc", "text"));
    EXPECT_TRUE(keychain.setPassword("second", "svc", "text"));
    EXPECT_EQ(keychain.passwordDataForService("svc", "bin"), binary);
    EXPECT_EQ(keychain.passwordForService("svc", "text"), "second");
    EXPECT_TRUE(keychain.deletePassword("svc", "text"));
    EXPECT_FALSE(keychain.deletePassword("svc", "text"));
    EXPECT_FALSE(keychain.passwordForService("svc", "text"));
    EXPECT_EQ(keychain.passwordDataForService("svc", "bin"), binary);
}

TEST(Keychain, ACorruptFileReadsAsEmptyAndIsReplacedOnWrite) {
    testsupport::TempDir dir;
    auto file = dir / "keychain.plist";
    testsupport::writeFile(file, "<plist><dict><key>x</key>");
    Keychain keychain(file);
    EXPECT_FALSE(keychain.passwordForService("x", "y"));
    EXPECT_TRUE(keychain.setPassword("p", "x", "y"));
    EXPECT_EQ(keychain.passwordForService("x", "y"), "p");
}

#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// A fresh directory under the system temp folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Runs the main loop until done() holds or timeout seconds of real time pass.
// The default waits for what a loopback exchange does at once, also on a
// machine loaded for seconds; a wait for something that must not happen
// names its own, short time.
bool runMainUntil(const std::function<bool()>& done, double timeout = 30.0);

// Runs a shell command and returns its exit status; its standard output goes
// to *output when given.
int runCommand(const std::string& command, std::string* output = nullptr);

// Reads and writes a whole file as bytes.
std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);

// The text, with the rest of its buffer past the string's end holding NUL and
// then tail: a reader that runs over the end of the text takes the tail.
std::string withStaleTail(const std::string& text, const std::string& tail);

// Root of the source tree (for testdata/).
std::filesystem::path sourceDir();
// Root of the build tree (for the programs the tests start).
std::filesystem::path buildDir();

}  // namespace testsupport

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AmfTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace rtmfplib::amf;
using namespace amftest;

namespace {

namespace fs = std::filesystem;

// The npm codecs of tests/rtmfp/npm-amf, installed into the build tree once.
struct NpmCodecs {
    fs::path sources = testsupport::sourceDir() / "tests/rtmfp/npm-amf";
    fs::path modules = testsupport::buildDir() / "npm-amf";

    int install() const {
        return testsupport::runCommand("sh " + (sources / "install.sh").string() + " " + modules.string());
    }
    int oracle(const std::string& mode, const fs::path& dir, std::string* output = nullptr) const {
        return testsupport::runCommand("NODE_PATH=" + (modules / "node_modules").string() + " node " +
                                           (sources / "oracle.js").string() + " " + mode + " " + dir.string() + " 2>&1",
                                       output);
    }
};

// Reads one value the way the stack reads a message's values, and writes it
// back with numbering that starts anew, as a new message does.
bytes read_and_write_back(const bytes& input, bool amf3) {
    pool_holder pool;
    auto reader = reader_of(input);
    amf_value_slot slot;
    if (amf3)
        amf3_deserialize_value(reader, *pool, slot);
    else
        amf0_deserialize_value(reader, *pool, slot);
    EXPECT_EQ(reader.remaining(), 0u);
    pool->object_table.clear();
    pool->string_table.clear();
    pool->traits_table.clear();
    return written([&](std::streambuf& out) {
        if (amf3)
            amf3_serialize_value(out, *pool, slot);
        else
            amf0_serialize_value(out, *pool, slot);
    });
}

void write_bytes(const fs::path& file, const bytes& data) {
    testsupport::writeFile(file, std::string(data.begin(), data.end()));
}

// An array built through our own interface: a dense element and a string key.
void write_built_arrays(const fs::path& dir) {
    pool_holder pool;
    amf_array array = array_with_a_string_key(*pool);
    write_bytes(dir / "built_array.amf3.built", written([&](std::streambuf& out) { array.amf3_serialize(out); }));
    pool->object_table.clear();
    write_bytes(dir / "built_array.amf0.built", written([&](std::streambuf& out) { array.amf0_serialize(out); }));
    const std::string expected = R"({"@items":{"0":"v"},"@keys":{"name":true}})";
    testsupport::writeFile(dir / "built_array.amf3.json", expected);
    testsupport::writeFile(dir / "built_array.amf0.json", expected);
}

// The npm codecs write string-keyed and ECMA arrays, shared objects and
// strings, typed objects and dates; we read each and write it back, and the
// npm codecs must read the same value from our bytes as from theirs.
TEST(AmfNpmOracle, AnIndependentCodecReadsTheSameValuesFromOurBytesAsFromItsOwn) {
    const NpmCodecs npm;
    ASSERT_EQ(npm.install(), 0) << "npm install of the AMF codecs failed";
    testsupport::TempDir dir;
    std::string made;
    ASSERT_EQ(npm.oracle("make", dir.path(), &made), 0) << made;
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string kind = entry.path().extension().string();
        if (kind != ".amf0" && kind != ".amf3") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string input = testsupport::readFile(entry.path());
        bytes ours;
        ASSERT_NO_THROW(ours = read_and_write_back(bytes(input.begin(), input.end()), kind == ".amf3"));
        write_bytes(entry.path().string() + ".ours", ours);
        ++cases;
    }
    EXPECT_GE(cases, 10);
    write_built_arrays(dir.path());
    std::string verdict;
    EXPECT_EQ(npm.oracle("compare", dir.path(), &verdict), 0) << verdict;
}

}  // namespace

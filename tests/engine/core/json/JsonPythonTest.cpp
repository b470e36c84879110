// Differential checks against python3's json module, an independent reader
// and writer: our compact text must read back equal there, and python's text
// must read back equal here.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <sstream>

#include "engine/core/json/Json.h"
#include "engine/core/json/Reader.h"
#include "tests/support/TestSupport.h"

namespace json {
namespace {

using testsupport::readFile;
using testsupport::runCommand;
using testsupport::TempDir;
using testsupport::writeFile;

// Compares two decoded documents; numbers compare by value, reals within the
// ten significant digits our writer keeps.
constexpr const char* kCompare = R"(
import json, math, sys
def same(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b or math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-300)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    return type(a) is type(b) and a == b
)";

class RandomDocument {
public:
    explicit RandomDocument(uint64_t seed) : random_(seed) {}

    // Builds a value and, alongside, a python expression of the same data.
    Value make(int depth, std::string& python) {
        int kind = pick(depth > 0 ? 8 : 6);
        switch (kind) {
            case 0: python += "None"; return Value();
            case 1: {
                bool flag = pick(2) == 1;
                python += flag ? "True" : "False";
                return Value(flag);
            }
            case 2: {
                int64_t number = static_cast<int64_t>(random_()) >> pick(64);
                python += std::to_string(number);
                return Value(static_cast<Int64>(number));
            }
            case 3: {
                double real =
                    std::uniform_real_distribution<double>(-1e6, 1e6)(random_) * std::pow(10.0, pick(40) - 20);
                char hex[64];
                snprintf(hex, sizeof(hex), "float.fromhex('%a')", real);
                python += hex;
                return Value(real);
            }
            case 4:
            case 5: {
                std::string text = makeText();
                python += pythonText(text);
                return Value(text);
            }
            case 6: {
                Value array(arrayValue);
                python += "[";
                for (int i = 0, n = pick(5); i < n; ++i) {
                    array.append(make(depth - 1, python));
                    python += ",";
                }
                python += "]";
                return array;
            }
            default: {
                Value object(objectValue);
                python += "{";
                for (int i = 0, n = pick(5); i < n; ++i) {
                    std::string key = makeText();
                    if (object.isMember(key)) continue;
                    python += pythonText(key) + ":";
                    object[key] = make(depth - 1, python);
                    python += ",";
                }
                python += "}";
                return object;
            }
        }
    }

private:
    int pick(int count) { return static_cast<int>(random_() % static_cast<uint64_t>(count)); }

    // Printable ASCII, every control byte, quotes, backslashes and multi-byte
    // UTF-8 (Chinese and an emoji).
    std::string makeText() {
        // clang-format off: packed, not one element a line
        static const char* const kPieces[] = {"a",
                                              "Z",
                                              "0",
                                              " ",
                                              "\"",
                                              "\\",
                                              "/",
                                              "\t",
                                              "\n",
                                              "\x01",
                                              "\x1f",
                                              "\x7f",
                                              "\xE4\xB8\xAD",
                                              "\xC3\xA9",
                                              "\xF0\x9F\x98\x80",
                                              "{",
                                              "]"};
        // clang-format on
        std::string text;
        for (int i = 0, n = pick(12); i < n; ++i) {
            text += kPieces[pick(static_cast<int>(std::size(kPieces)))];
            if (pick(4) == 0) text.push_back(static_cast<char>(1 + pick(31)));
        }
        return text;
    }

    static std::string pythonText(const std::string& text) {
        std::string literal = "b'";
        char escaped[8];
        for (unsigned char byte : text) {
            snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
            literal += escaped;
        }
        return literal + "'.decode('utf-8')";
    }

    std::mt19937_64 random_;
};

TEST(JsonPythonTest, PythonReadsOurCompactTextBackEqual) {
    TempDir dir;
    std::string ours;
    std::string expected;
    RandomDocument generator(2024);
    const int kDocuments = 400;
    for (int i = 0; i < kDocuments; ++i) {
        std::string python;
        Value document = generator.make(4, python);
        ours += toCompactString(document) + "\n";
        expected += python + "\n";
    }
    writeFile(dir / "ours.jsonl", ours);
    writeFile(dir / "expected.py", expected);
    writeFile(dir / "check.py", std::string(kCompare) + R"(
ours = open(sys.argv[1], encoding='utf-8').read().split('\n')[:-1]
expected = open(sys.argv[2], encoding='utf-8').read().split('\n')[:-1]
bad = [i for i, (o, e) in enumerate(zip(ours, expected)) if not same(json.loads(o), eval(e))]
print(len(ours), 'documents', len(bad), 'different', bad[:5])
sys.exit(1 if bad or len(ours) != len(expected) else 0)
)");
    std::string output;
    int status = runCommand("python3 " + (dir / "check.py").string() + " " + (dir / "ours.jsonl").string() + " " +
                                (dir / "expected.py").string(),
                            &output);
    EXPECT_EQ(status, 0) << output;
}

TEST(JsonPythonTest, WeReadPythonTextBackEqual) {
    TempDir dir;
    writeFile(dir / "make.py", R"(
import json, random, sys
random.seed(11)
pieces = ['a', 'Z', ' ', '"', '\\', '/', '\t', '\x01', '\x1f', '\u00e9', '\u4e2d', '\U0001F600', '\ud7ff', '\ue000']
def text():
    return ''.join(random.choice(pieces) for _ in range(random.randrange(10)))
def make(depth):
    kind = random.randrange(8 if depth else 6)
    if kind == 0: return None
    if kind == 1: return random.random() < 0.5
    if kind == 2: return random.randrange(-2**63, 2**63) >> random.randrange(64)
    if kind == 3: return random.uniform(-1e6, 1e6) * 10.0 ** random.randrange(-20, 20)
    if kind in (4, 5): return text()
    if kind == 6: return [make(depth - 1) for _ in range(random.randrange(5))]
    return {text(): make(depth - 1) for _ in range(random.randrange(5))}
with open(sys.argv[1], 'w') as out:
    for i in range(400):
        out.write(json.dumps(make(4), ensure_ascii=(i % 2 == 0), indent=(2 if i % 3 == 0 else None)).replace('\n', ' ') + '\n')
)");
    ASSERT_EQ(runCommand("python3 " + (dir / "make.py").string() + " " + (dir / "theirs.jsonl").string()), 0);

    std::istringstream theirs(readFile(dir / "theirs.jsonl"));
    std::string line;
    std::string ours;
    Reader reader;
    while (std::getline(theirs, line)) {
        Value document;
        ASSERT_TRUE(reader.parse(line, document)) << line << "\n" << reader.getFormatedErrorMessages();
        ours += toCompactString(document) + "\n";
    }
    writeFile(dir / "ours.jsonl", ours);
    writeFile(dir / "check.py", std::string(kCompare) + R"(
theirs = open(sys.argv[1], encoding='utf-8').read().split('\n')[:-1]
ours = open(sys.argv[2], encoding='utf-8').read().split('\n')[:-1]
bad = [i for i, (t, o) in enumerate(zip(theirs, ours)) if not same(json.loads(t), json.loads(o))]
print(len(ours), 'documents', len(bad), 'different', bad[:5])
sys.exit(1 if bad or len(ours) != len(theirs) else 0)
)");
    std::string output;
    int status = runCommand("python3 " + (dir / "check.py").string() + " " + (dir / "theirs.jsonl").string() + " " +
                                (dir / "ours.jsonl").string(),
                            &output);
    EXPECT_EQ(status, 0) << output;
}

}  // namespace
}  // namespace json

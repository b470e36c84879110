// A fuzz target outside the fuzzing build: it reads each seed it is given
// once, so the normal build compiles every target and the suite fails when
// one no longer builds or breaks on an input it was seeded with. Arguments
// are seed files or folders of them; a folder's files run in name order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Defined only by the targets that set something up once (a network of
// their own, a log); libFuzzer calls it first when it is there, and so do we.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> seedFiles(int argc, char** argv) {
    std::vector<fs::path> seeds;
    for (int i = 1; i < argc; ++i) {
        const fs::path given = argv[i];
        if (!fs::is_directory(given)) {
            seeds.push_back(given);
            continue;
        }
        std::vector<fs::path> folder;
        for (const auto& entry : fs::directory_iterator(given))
            if (entry.is_regular_file()) folder.push_back(entry.path());
        std::sort(folder.begin(), folder.end());
        seeds.insert(seeds.end(), folder.begin(), folder.end());
    }
    return seeds;
}

// The seed in a buffer of exactly its size, as libFuzzer hands an input, so
// a read past its end is one past an allocation for AddressSanitizer.
bool runSeed(const fs::path& seed) {
    std::ifstream file(seed, std::ios::binary);
    if (!file) return false;
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto input = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), input.get());
    LLVMFuzzerTestOneInput(input.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    const std::vector<fs::path> seeds = seedFiles(argc, argv);
    // A target with nothing to read would pass without having run.
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds given\n");
        return 1;
    }
    for (const fs::path& seed : seeds) {
        if (!runSeed(seed)) {
            std::fprintf(stderr, "cannot read seed %s\n", seed.c_str());
            return 1;
        }
        std::printf("read %s\n", seed.c_str());
    }
    std::printf("%zu seeds read\n", seeds.size());
    return 0;
}

// Our CRC-32, MD5 and SHA-1 against zlib and OpenSSL on a 1 MB buffer.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <random>
#include <string>

#include "engine/core/common/Crc32.h"
#include "engine/core/common/MD5.h"
#include "engine/core/common/SHA1.h"

namespace {

const std::string& Buffer() {
    static const std::string buffer = [] {
        std::mt19937_64 random(3);
        std::string bytes(1 << 20, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        return bytes;
    }();
    return buffer;
}

template <typename Hash>
void Run(benchmark::State& state, Hash hash) {
    const std::string& buffer = Buffer();
    for (auto _ : state) benchmark::DoNotOptimize(hash(buffer));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
}

unsigned char OpenSsl(const EVP_MD* type, const std::string& buffer) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    EVP_Digest(buffer.data(), buffer.size(), digest, nullptr, type, nullptr);
    return digest[0];
}

void BM_Crc32Ours(benchmark::State& state) {
    Run(state, [](const std::string& b) { return core::common::Crc32(b.data(), static_cast<int32_t>(b.size())); });
}
void BM_Crc32Zlib(benchmark::State& state) {
    Run(state, [](const std::string& b) {
        return crc32(0L, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size()));
    });
}
void BM_Md5Ours(benchmark::State& state) {
    core::common::MD5 md5;
    Run(state, [&](const std::string& b) { return md5.Compute(b)[0]; });
}
void BM_Md5OpenSsl(benchmark::State& state) {
    Run(state, [](const std::string& b) { return OpenSsl(EVP_md5(), b); });
}
void BM_Sha1Ours(benchmark::State& state) {
    core::common::SHA1 sha1;
    Run(state, [&](const std::string& b) { return sha1.Compute(b)[0]; });
}
void BM_Sha1OpenSsl(benchmark::State& state) {
    Run(state, [](const std::string& b) { return OpenSsl(EVP_sha1(), b); });
}

}  // namespace

BENCHMARK(BM_Crc32Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Md5Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Md5OpenSsl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sha1Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sha1OpenSsl)->Unit(benchmark::kMicrosecond);

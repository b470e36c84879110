// Our JSON reader and compact writer against nlohmann-json on a 1 MB document.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "engine/core/json/FastWriter.h"
#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"

namespace {

// A state-file-like document: channels with ids, texts, counters, speeds and
// piece lists, about 1 MB of compact text.
const std::string& Document() {
    static const std::string document = [] {
        std::mt19937_64 random(1);
        std::string text = "{\"channels\":[";
        for (int i = 0; text.size() < 1000000; ++i) {
            if (i > 0) text += ",";
            text += "{\"id\":\"" + std::to_string(random()) + "\",\"name\":\"channel \\\"" + std::to_string(i) +
                    "\\\" \\u4e2d\",\"url\":\"http://cdn.example/live/" + std::to_string(i) +
                    "/index.m3u8?sign=abcdef\",\"segment\":" + std::to_string(random() % 100000) +
                    ",\"speed\":" + std::to_string((random() % 1000000) / 7.0) +
                    ",\"active\":" + (random() % 2 ? "true" : "false") + ",\"pieces\":[";
            for (int p = 0; p < 8; ++p) text += (p ? "," : "") + std::to_string(random() % 4096);
            text += "],\"peer\":null}";
        }
        text += "]}";
        return text;
    }();
    return document;
}

void BM_JsonParseOurs(benchmark::State& state) {
    const std::string& text = Document();
    json::Reader reader;
    for (auto _ : state) {
        json::Value root;
        bool ok = reader.parse(text.data(), text.data() + text.size(), root, false);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_JsonParseNlohmann(benchmark::State& state) {
    const std::string& text = Document();
    for (auto _ : state) {
        nlohmann::json root = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_JsonWriteOurs(benchmark::State& state) {
    json::Value root;
    json::Reader().parse(Document(), root, false);
    json::FastWriter writer;
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = writer.write(root);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_JsonWriteNlohmann(benchmark::State& state) {
    nlohmann::json root = nlohmann::json::parse(Document());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = root.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

}  // namespace

BENCHMARK(BM_JsonParseOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParseNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWriteOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWriteNlohmann)->Unit(benchmark::kMillisecond);

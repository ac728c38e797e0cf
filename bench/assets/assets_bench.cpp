// Each embedded asset answered as the web view asks for it (lookup, decompression, headers),
// against copying the same plain bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "declaration/asset_handler.h"
#include "declaration/asset_table.h"

namespace {

const declaration::AssetTable& table() {
    static const declaration::AssetTable t(declaration::embedded_asset_descriptor());
    return t;
}

void BM_AssetAnswer(benchmark::State& state, std::string key) {
    const std::string url = "app://localhost" + key;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto answer = declaration::answer_asset_request(table(), url, "app://localhost",
                                                        "app://localhost");
        bytes = answer.body.size();
        benchmark::DoNotOptimize(answer.body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_PlainCopy(benchmark::State& state, std::string key) {
    const std::vector<std::uint8_t> plain = *table().get(key);
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(plain.size());
        std::memcpy(copy.data(), plain.data(), plain.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

int register_all() {
    for (const auto& record : table().iter()) {
        const std::string key(record.key);
        benchmark::RegisterBenchmark(("BM_AssetAnswer" + key).c_str(), BM_AssetAnswer, key);
        benchmark::RegisterBenchmark(("BM_PlainCopy" + key).c_str(), BM_PlainCopy, key);
    }
    return 0;
}
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();

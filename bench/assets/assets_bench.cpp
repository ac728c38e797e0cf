// Each embedded asset answered as the web view asks for it (lookup, decompression, headers),
// against copying the same plain bytes into a new buffer. The decode rows split the answer's
// time: the table's streaming decode alone, and the library's one-shot decode of the same stream.
// Nothing is decoded before the rows run: the allocator's thresholds move with the first large
// blocks it frees, so the rows meet the heap in the order the page asks for the files.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <memory>
#include <span>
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

// What an answer from plain stored bytes would do: a new vector of exactly the size, filled by
// one copy (no zero fill first) and freed at the end of the iteration, as the answer's body is.
// Both sides therefore get the same reuse from the allocator.
void BM_PlainCopy(benchmark::State& state, std::string key) {
    const std::vector<std::uint8_t> plain = *table().get(key);
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(plain.begin(), plain.end());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

void BM_Decode(benchmark::State& state, std::string key) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto plain = table().get(key);
        bytes = plain->size();
        benchmark::DoNotOptimize(plain->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The decoder's own speed: the whole stream in, a new buffer of the known plain size out.
void BM_OneShotDecode(benchmark::State& state, std::string key) {
    std::span<const std::uint8_t> stream;
    for (const auto& record : table().iter())
        if (record.key == key) stream = record.data;
    const std::size_t plain_size = table().get(key)->size();
    for (auto _ : state) {
        auto out = std::make_unique_for_overwrite<std::uint8_t[]>(plain_size);
        std::size_t size = plain_size;
        if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, out.get()) !=
                BROTLI_DECODER_RESULT_SUCCESS ||
            size != plain_size) {
            state.SkipWithError("one-shot decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain_size));
}

int register_all() {
    for (const auto& record : table().iter()) {
        const std::string key(record.key);
        benchmark::RegisterBenchmark(("BM_AssetAnswer" + key).c_str(), BM_AssetAnswer, key);
        benchmark::RegisterBenchmark(("BM_PlainCopy" + key).c_str(), BM_PlainCopy, key);
        benchmark::RegisterBenchmark(("BM_Decode" + key).c_str(), BM_Decode, key);
        benchmark::RegisterBenchmark(("BM_OneShotDecode" + key).c_str(), BM_OneShotDecode, key);
    }
    return 0;
}
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();

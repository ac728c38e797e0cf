// 10,000 task records: a set answered through the service and saved to disk, against
// serialising the same data with nlohmann's dump and writing it the same way.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "shell/services/store/store_file_writer.h"
#include "shell/services/store/store_format.h"
#include "shell/services/store/store_service.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace shell;
using namespace shell::store;

constexpr int kTasks = 10000;

// Fills 36 characters of the 40-byte buffer. The first group is the index times the fixed
// multiplier, cut to 32 bits, in hex; the last group is the index in 12 decimal digits, so uuid(7)
// ends in -000000000007.
std::string uuid(int i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-4b1c-4d2e-8f3a-%012d", i * 2654435761u, i);
    return buf;
}

// Every fifth task (i = 0, 5, 10, ...) carries one attachment keyed by uuid(i + 1000000), which
// cannot equal a task id below 1,000,000. The other fields cycle with i: i = 13 gives the date
// 2026-2-14, the subject Mathématiques and done false.
json task(int i) {
    json attachments = json::object();
    if (i % 5 == 0)
        attachments[uuid(i + 1000000)] = {{"uuid", uuid(i + 1000000)}, {"name", "énoncé exercice.pdf"},
                                          {"type", "application/pdf"}};
    return {{"uuid", uuid(i)},
            {"date", "2026-" + std::to_string(1 + i % 12) + "-" + std::to_string(1 + i % 28)},
            {"content", "Exercices " + std::to_string(i) + " p. 42 : réviser le chapitre sur les fractions"},
            {"subject", i % 2 ? "Mathématiques" : "Histoire-géographie"},
            {"done", i % 3 == 0},
            {"attachments", attachments}};
}

// mkdtemp replaces the XXXXXX of the template in place and creates the directory, so each
// benchmark writes into a fresh directory.
fs::path bench_dir() {
    std::string tmpl = (fs::temp_directory_path() / "velquist-store-bench-XXXXXX").string();
    return ::mkdtemp(tmpl.data());
}

// Every base directory resolves to the one temporary directory, so the store's relative path lands
// there.
class BenchDirs final : public platform::Dirs {
public:
    explicit BenchDirs(fs::path p) : path_(std::move(p)) {}
    std::optional<fs::path> resolve(platform::BaseDirectory) const override { return path_; }

private:
    fs::path path_;
};

class NullSink final : public PageSink {
public:
    void channel_message(std::uint32_t, const nlohmann::ordered_json&) override {}
    void emit_event(const std::string&, const json&) override {}
};

// Turns the asynchronous command into a blocking call. The responder fulfils the promise with the
// parsed body and get() waits for it, so the promise on this frame outlives the callback.
json call(StoreService& service, const std::string& command, json args) {
    std::promise<json> promise;
    InvokeRequest request;
    request.body = std::move(args);
    service.handle(command, request, Responder([&](Answer a) {
                       promise.set_value(json::parse(std::string(a.body.begin(), a.body.end())));
                   }),
                   {});
    return promise.get_future().get();
}

// One edited task, then the store on disk (the explicit save stands for the end of the wait).
void BM_StoreSetToDisk(benchmark::State& state) {
    const fs::path dir = bench_dir();
    BenchDirs dirs(dir);
    Runtime runtime(2);
    ResourceTable resources;
    NullSink sink;
    StoreServiceDeps deps;
    deps.dirs = &dirs;
    deps.runtime = &runtime;
    deps.resources = &resources;
    deps.page = &sink;
    StoreService service(std::move(deps));
    // The rid returned by load names the store in every later command. The 10,000 sets fill the
    // store before timing starts.
    const json rid = call(service, "load", {{"path", "tasks.json"}});
    for (int i = 0; i < kTasks; ++i) call(service, "set", {{"rid", rid}, {"key", uuid(i)}, {"value", task(i)}});
    int n = 0;
    for (auto _ : state) {
        json t = task(n % kTasks);
        // done follows the iteration's parity rather than the task's own rule, so on some
        // iterations the stored value changes; for example, n = 2 stores done true where task(2)
        // has false.
        t["done"] = n % 2 == 0;
        call(service, "set", {{"rid", rid}, {"key", uuid(n % kTasks)}, {"value", t}});
        call(service, "save", {{"rid", rid}});
        ++n;
    }
    resources.clear();
    fs::remove_all(dir);
}
// The save runs on a worker: wall time is what counts.
BENCHMARK(BM_StoreSetToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

// The service's own writing path without the commands around it.
void BM_StoreFormatAndWrite(benchmark::State& state) {
    const fs::path dir = bench_dir();
    StoreEntries entries;
    for (int i = 0; i < kTasks; ++i) entries.set(uuid(i), task(i));
    AtomicFileWriter writer;
    std::string text;
    for (auto _ : state) {
        // text is reused across iterations, as in BM_StoreFormat, whereas the nlohmann rows build
        // a new string each time.
        format_store_file(entries, text);
        benchmark::DoNotOptimize(writer.write(dir / "tasks.json", text));
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_StoreFormatAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NlohmannDumpAndWrite(benchmark::State& state) {
    const fs::path dir = bench_dir();
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (int i = 0; i < kTasks; ++i) doc[uuid(i)] = task(i);
    AtomicFileWriter writer;
    for (auto _ : state) {
        // Indents 2 spaces per nesting level. ordered_json keeps keys in insertion order, so they
        // come out as uuid(0), uuid(1), and so on.
        std::string text = doc.dump(2);
        benchmark::DoNotOptimize(writer.write(dir / "tasks.json", text));
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_NlohmannDumpAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// Serialising alone, both ways.
void BM_StoreFormat(benchmark::State& state) {
    StoreEntries entries;
    for (int i = 0; i < kTasks; ++i) entries.set(uuid(i), task(i));
    std::string text;  // kept between saves, as each store keeps its own
    for (auto _ : state) {
        format_store_file(entries, text);
        benchmark::DoNotOptimize(text);
    }
}
// Measured in CPU time, unlike the rows that write files, which use wall time.
BENCHMARK(BM_StoreFormat)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (int i = 0; i < kTasks; ++i) doc[uuid(i)] = task(i);
    for (auto _ : state) benchmark::DoNotOptimize(doc.dump(2));
}
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

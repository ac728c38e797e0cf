#pragma once
// The key-value store service ("plugin:store|..."): JSON store files in the app data directory,
// kept in memory, written 100 ms after the last of a burst of changes and once more at the end.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "shell/bridge/page_sink.h"
#include "shell/bridge/resource_table.h"
#include "shell/bridge/service.h"
#include "shell/platform/dirs.h"
#include "shell/runtime/runtime.h"
#include "shell/services/store/save_wait.h"
#include "shell/services/store/store.h"
#include "shell/services/store/store_file_writer.h"

namespace shell::store {

struct StoreServiceDeps {
    // Left null, these four are taken from the Host at init.
    const platform::Dirs* dirs = nullptr;
    Runtime* runtime = nullptr;
    ResourceTable* resources = nullptr;
    PageSink* page = nullptr;
    SaveWaitFactory save_wait;                 // default: an Asio timer of 100 ms
    std::shared_ptr<StoreFileWriter> writer;   // default: AtomicFileWriter
    WallClock now;                             // default: the system clock
    std::chrono::milliseconds lock_patience = kLockPatience;  // a save's wait for the lock
    std::chrono::milliseconds end_patience = kEndPatience;    // the end of the run's
    Report report;                                            // default: a line on the error stream
};

class StoreService final : public Service {
public:
    explicit StoreService(StoreServiceDeps deps = {});
    ~StoreService() override;

    std::string name() const override { return "store"; }
    void init(Host& host, const nlohmann::json& settings) override;
    bool handle(const std::string& command, InvokeRequest& request, Responder responder,
                const CallContext& ctx) override;
    // Exit: every store opened during the run is written once more, all of them together.
    void on_event(const RunEvent& event) override;
    // The clean-up before an installer starts: every open store with a pending change writes it,
    // all of them together; the stores stay open.
    void write_pending();

  private:
    struct Registry;
    void load(const nlohmann::json& args, Responder responder);
    void get_store(const nlohmann::json& args, Responder responder);
    void write_all_at_exit();

    StoreServiceDeps deps_;
    std::shared_ptr<Registry> registry_;
};

}  // namespace shell::store

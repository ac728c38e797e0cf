/*
 * Routes the page's store commands to Store objects. load turns a name into a file under the app
 * data directory, then creates or reuses one Store per resolved file, registers it as a resource
 * and answers with its resource id. Every later command names that id. Each command is posted to
 * that store's strand, so the commands of one store run one at a time in arrival order. A shared
 * Registry, guarded by its mutex, maps resolved files to open stores and lists every store of the
 * run. A store's close callback removes its own entry through a weak pointer, and the exit and
 * installer passes hand the stores to write_before_ending together.
 */
#include "shell/services/store/store_service.h"

#include <asio/post.hpp>
#include <iostream>
#include <map>
#include <mutex>
#include <vector>

#include "shell/bridge/host.h"
#include "shell/services/store/store_args.h"
#include "shell/services/store/store_file_reader.h"
#include "shell/services/store/store_path.h"

namespace shell::store {
namespace fs = std::filesystem;

// Shared with the stores' close callbacks, which may outlive the service inside the resource
// table.
struct StoreService::Registry {
    std::mutex mutex;
    // The key is the path from resolve_store_file, so two names that lead to one file share a
    // Store. The close callback erases an entry only while it still points at the store that is
    // closing.
    std::map<fs::path, std::shared_ptr<Store>> open;  // one store per resolved file
    // Closed stores stay in this list, which is how the exit pass still finds a closed store whose
    // last save failed.
    std::vector<std::shared_ptr<Store>> opened;       // every store of the run, in opening order
};

namespace {

using Op = std::function<StoreResult(Store&)>;

// Resolves the page's call with the operation's value, or rejects it with the error text.
void settle(Responder& responder, const StoreResult& result) {
    if (result) responder.resolve(*result);
    else responder.reject(result.error());
}

// The command's operation on a store, or the argument error.
std::expected<Op, std::string> store_op(const std::string& command, const nlohmann::json& args) {
    // A lambda, so that the key argument is read, and its error text made, only by the commands
    // that take a key.
    auto key = [&] { return string_arg(args, "key", command); };
    if (command == "get" || command == "has" || command == "delete") {
        auto k = key();
        if (!k) return std::unexpected(k.error());
        // Each Op captures its own copy of the key, because it runs later on the strand, after the
        // request's arguments are gone.
        if (command == "get") return Op([k = *k](Store& s) { return s.get(k); });
        if (command == "has") return Op([k = *k](Store& s) { return s.has(k); });
        return Op([k = *k](Store& s) { return s.erase(k); });
    }
    if (command == "set") {
        auto k = key();
        if (!k) return std::unexpected(k.error());
        auto v = value_arg(args, "value", command);
        if (!v) return std::unexpected(v.error());
        // One level goes to the file's own top-level object.
        if (nesting_depth(*v) >= kMaxStoreDepth)
            return std::unexpected(invalid_arg("value", command,
                                               "nested deeper than " +
                                                   std::to_string(kMaxStoreDepth - 1) + " levels"));
        // mutable so the key and value can be moved into set. handle calls each Op exactly once,
        // so nothing is needed from them afterwards.
        return Op([k = std::move(*k), v = std::move(*v)](Store& s) mutable {
            return s.set(std::move(k), std::move(v));
        });
    }
    // These commands take no argument beyond the resource id and call a Store member directly;
    // reset and clear call the same member.
    static const std::map<std::string, StoreResult (Store::*)()> whole_store = {
        {"keys", &Store::keys},     {"values", &Store::values}, {"entries", &Store::entries},
        {"length", &Store::length}, {"clear", &Store::clear},   {"reset", &Store::clear},
        {"reload", &Store::reload},
    };
    auto it = whole_store.find(command);
    if (it == whole_store.end()) return std::unexpected("unknown store command " + command);
    return Op([m = it->second](Store& s) { return (s.*m)(); });
}

// Every command the service answers. handle returns false for any other name and does nothing else
// with it.
bool known_command(const std::string& command) {
    static const char* const commands[] = {"load",   "get_store", "get",    "set",   "has",
                                           "delete", "keys",      "values", "entries", "length",
                                           "clear",  "reset",     "reload", "save"};
    for (const char* c : commands)
        if (command == c) return true;
    return false;
}

}  // namespace

// Each empty dependency gets its default here. dirs, runtime, resources and page are left for
// init, which takes them from the host.
StoreService::StoreService(StoreServiceDeps deps)
    : deps_(std::move(deps)), registry_(std::make_shared<Registry>()) {
    if (!deps_.save_wait) deps_.save_wait = timer_save_wait();
    if (!deps_.writer) deps_.writer = std::make_shared<AtomicFileWriter>();
    if (!deps_.now) deps_.now = [] { return std::chrono::system_clock::now(); };
    if (!deps_.report)
        deps_.report = [](const std::string& line) { std::cerr << line << std::endl; };
}

StoreService::~StoreService() = default;

void StoreService::init(Host& host, const nlohmann::json& settings) {
    (void)settings;
    // Only empty fields are filled, so dependencies given to the constructor take precedence over
    // the host's.
    if (!deps_.dirs) deps_.dirs = host.dirs;
    if (!deps_.runtime) deps_.runtime = host.runtime;
    if (!deps_.resources) deps_.resources = host.resources;
    if (!deps_.page) deps_.page = host.page;
}

// Returns true for every known command, including the ones it refuses. Each of those answers
// through the responder, either at once or later from the store's strand.
bool StoreService::handle(const std::string& command, InvokeRequest& request, Responder responder,
                          const CallContext& ctx) {
    (void)ctx;
    if (!known_command(command)) return false;
    // page is not checked: it may stay null and is passed to each new Store unchanged.
    if (!deps_.dirs || !deps_.runtime || !deps_.resources) {
        responder.reject("the store service is not initialised");
        return true;
    }
    auto args = args_object(request, command);
    if (!args) {
        responder.reject(args.error());
        return true;
    }
    if (command == "load") {
        load(**args, std::move(responder));
        return true;
    }
    if (command == "get_store") {
        get_store(**args, std::move(responder));
        return true;
    }
    auto rid = rid_arg(**args, command);
    if (!rid) {
        responder.reject(rid.error());
        return true;
    }
    // A resource id that does not name a Store is refused, and the refusal quotes the id.
    auto store = deps_.resources->get_as<Store>(*rid);
    if (!store) {
        responder.reject("no open store has the resource id " + std::to_string(*rid));
        return true;
    }
    // save reports through a callback, so the page is answered when the write ends, not when the
    // posted task returns.
    if (command == "save") {
        asio::post(store->strand(), [store, responder]() mutable {
            store->save([responder](StoreResult r) mutable { settle(responder, r); });
        });
        return true;
    }
    auto op = store_op(command, **args);
    if (!op) {
        responder.reject(op.error());
        return true;
    }
    // Posted from here, in arrival order, so the strand runs them in the order they were sent.
    asio::post(store->strand(), [store, op = std::move(*op), responder]() mutable {
        settle(responder, op(*store));
    });
    return true;
}

// Checks the path and the shape of options, resolves the file under the link rules, then reuses or
// creates the Store under the registry lock. The file's first read happens afterwards, on the
// strand.
void StoreService::load(const nlohmann::json& args, Responder responder) {
    auto name = string_arg(args, "path", "load");
    if (!name) return responder.reject(name.error());
    if (auto o = args.find("options"); o != args.end() && !o->is_null() && !o->is_object())
        return responder.reject(invalid_arg("options", "load",
                                            std::string("expected an object, found ") + o->type_name()));
    // Asked again on every load. When no directory is known, the refusal comes from
    // resolve_store_file.
    const auto data_dir = deps_.dirs->resolve(platform::BaseDirectory::AppData);
    auto file = resolve_store_file(data_dir, *name);
    if (!file) return responder.reject(file.error());

    std::shared_ptr<Store> store;
    bool is_new = false;
    {
        std::lock_guard lock(registry_->mutex);
        // A second load of a name that leads to an open file gets the same Store and resource id,
        // and the file is not read again.
        if (auto it = registry_->open.find(*file); it != registry_->open.end()) {
            store = it->second;
        } else {
            // The callback holds only a weak reference: once the Registry is gone, a late close
            // does nothing and does not keep the Registry alive.
            std::weak_ptr<Registry> registry = registry_;
            Store::Deps deps{deps_.page,
                             deps_.writer,
                             deps_.now,
                             [registry](Store& closed) {
                                 auto r = registry.lock();
                                 if (!r) return;
                                 std::lock_guard lock(r->mutex);
                                 auto it = r->open.find(closed.file());
                                 // The address check stops an old store that closes late from
                                 // removing a newer store opened for the same file.
                                 if (it != r->open.end() && it->second.get() == &closed)
                                     r->open.erase(it);
                             },
                             deps_.lock_patience,
                             deps_.end_patience,
                             deps_.report};
            // The store receives the data directory and the file's path relative to it; for
            // example, /data and /data/cfg/a.json give cfg/a.json.
            store = std::make_shared<Store>(data_dir, file->lexically_relative(*data_dir),
                                            deps_.runtime->make_strand(), deps_.save_wait,
                                            std::move(deps));
            // The resource is added and the entry recorded while the lock is held, so two loads of
            // one file at the same time cannot make two Stores.
            store->set_rid(deps_.resources->add(store));
            registry_->open.emplace(*file, store);
            registry_->opened.push_back(store);
            is_new = true;
        }
    }
    // The answer follows the first read on the strand, so every later command sees the file.
    asio::post(store->strand(), [store, is_new, responder]() mutable {
        // Only a newly created store reads its file. A reused store keeps what it holds in memory,
        // including unsaved changes.
        if (is_new) store->take_in_file();
        responder.resolve(store->rid());
    });
}

// Answers with the resource id of the store open for that file, or null when none is open. It
// never opens or creates a store.
void StoreService::get_store(const nlohmann::json& args, Responder responder) {
    auto name = string_arg(args, "path", "get_store");
    if (!name) return responder.reject(name.error());
    auto file = resolve_store_file(deps_.dirs->resolve(platform::BaseDirectory::AppData), *name);
    if (!file) return responder.reject(file.error());
    std::lock_guard lock(registry_->mutex);
    auto it = registry_->open.find(*file);
    responder.resolve(it == registry_->open.end() ? nlohmann::json() : nlohmann::json(it->second->rid()));
}

void StoreService::on_event(const RunEvent& event) {
    if (event.kind == RunEvent::Kind::Exit) write_all_at_exit();
}

// Both containers are copied under the lock, and the writes then run without holding the registry
// mutex.
void StoreService::write_all_at_exit() {
    std::vector<std::shared_ptr<Store>> stores, last;
    std::map<fs::path, std::shared_ptr<Store>> open;
    {
        std::lock_guard lock(registry_->mutex);
        stores = registry_->opened;
        open = registry_->open;
    }
    for (const auto& store : stores) {
        // Its close wrote a pending save; only a failed one is tried again, and never over a
        // store reopened under the same name since.
        if (store->closed() && (!store->dirty() || open.contains(store->file()))) continue;
        last.push_back(store);
    }
    // Both closed stores with a failed save and the stores still open are written in one pass,
    // under the end-of-run patience.
    write_before_ending(last, Ending::Run, deps_.end_patience, deps_.report);
}

// Only stores open at this moment are written. Stores that have already closed are left to the
// exit pass.
void StoreService::write_pending() {
    std::vector<std::shared_ptr<Store>> stores;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& [file, store] : registry_->open) stores.push_back(store);
    }
    write_before_ending(stores, Ending::Installer, deps_.end_patience, deps_.report);
}

}  // namespace shell::store

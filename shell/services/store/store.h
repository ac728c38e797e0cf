#pragma once
// One open store: its file, its entries in memory and its pending save. Commands run on the
// store's strand, one after the other in the order they were sent; the lock also keeps out the
// writes that come from other threads (the exit hook on the main thread, a clean-up on a worker).
// Another process may save the same file meanwhile: a write then takes in what it saved and
// lays this process's own sets and deletes since its last write over it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "shell/bridge/page_sink.h"
#include "shell/bridge/resource_table.h"
#include "shell/runtime/runtime.h"
#include "shell/services/store/save_wait.h"
#include "shell/services/store/store_entries.h"
#include "shell/services/store/store_file_lock.h"
#include "shell/services/store/store_file_writer.h"

namespace shell::store {

using StoreResult = std::expected<nlohmann::json, std::string>;
using WallClock = std::function<std::chrono::system_clock::time_point()>;

class Store final : public Resource, public std::enable_shared_from_this<Store> {
public:
    struct Deps {
        PageSink* page = nullptr;
        std::shared_ptr<StoreFileWriter> writer;
        WallClock now;
        std::function<void(Store&)> on_close;  // after the store has been closed
    };

    Store(std::filesystem::path file, Runtime::Strand strand, SaveWaitFactory& wait, Deps deps);

    const std::filesystem::path& file() const { return file_; }
    Runtime::Strand& strand() { return strand_; }
    std::uint32_t rid() const { return rid_; }
    void set_rid(std::uint32_t rid) { rid_ = rid; }

    // On the strand. take_in_file runs once, before any command.
    void take_in_file();
    StoreResult get(const std::string& key);  // [value, exists]
    StoreResult has(const std::string& key);
    StoreResult set(std::string key, nlohmann::json value);
    StoreResult erase(const std::string& key);  // true when the key was there
    StoreResult keys();
    StoreResult values();
    StoreResult entries();  // [[key, value], ...]
    StoreResult length();
    StoreResult clear();
    StoreResult reload();  // the file's content replaces the memory; an unreadable file fails
    StoreResult save();

    // Any thread. The exit hook's write: changed or not. Errors are the caller's to ignore.
    std::expected<void, std::string> write_now();
    // Writes only when a save is pending (or an earlier write failed), then refuses commands.
    void close() override;
    // The same write, and the store stays open.
    void save_pending() override;
    bool closed() const;
    bool dirty() const;

private:
    struct Change {
        std::string key;
        nlohmann::json value;
        bool exists;
    };
    template <class F>
    StoreResult locked(F&& f);
    void request_save();
    void wait_ended(std::uint64_t generation);
    std::expected<void, std::string> write_locked();
    void take_in_other_save();
    void emit(const Change& change) const;

    const std::filesystem::path file_;
    Runtime::Strand strand_;
    std::unique_ptr<SaveWait> wait_;
    Deps deps_;
    std::uint32_t rid_ = 0;

    StoreFileLock file_lock_;

    mutable std::mutex mutex_;
    StoreEntries entries_;
    std::unordered_set<std::string> touched_;  // keys set or deleted since the last good write
    FileStamp seen_;                           // the file as this process last read or wrote it
    std::string text_;            // the last file text; its memory serves the next write
    bool loaded_ = false;         // nothing may be written before the file was read
    bool dirty_ = false;          // memory differs from the last good write
    bool set_aside_due_ = false;  // an unreadable file waits to be moved aside
    bool closed_ = false;
    std::uint64_t generation_ = 0;  // which save wait is the current one
};

}  // namespace shell::store

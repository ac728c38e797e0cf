#pragma once
// One open store: its file, its entries in memory and its pending save. Commands run on the
// store's strand, one after the other in the order they were sent; the lock also keeps out the
// work that comes from other threads (a close on the main thread, the end of the run).
// Another process may save the same file meanwhile: a write then takes in what it saved and
// lays this process's own sets and deletes since its last write over it. Waiting for the other
// process to let go of the file's lock never holds a thread: the store tries again on its strand
// a little later, and its commands go on meanwhile.
#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "shell/bridge/page_sink.h"
#include "shell/bridge/resource_table.h"
#include "shell/runtime/runtime.h"
#include "shell/services/store/save_wait.h"
#include "shell/services/store/store_entries.h"
#include "shell/services/store/store_file_lock.h"
#include "shell/services/store/store_file_reader.h"
#include "shell/services/store/store_file_writer.h"

namespace shell::store {

using StoreResult = std::expected<nlohmann::json, std::string>;
using WriteResult = std::expected<void, std::string>;
using WallClock = std::function<std::chrono::system_clock::time_point()>;
using Report = std::function<void(const std::string&)>;

// At the end of the run the stores wait for their locks together, at most this long, so that
// closing the window ends the process promptly even while another process keeps a lock.
inline constexpr std::chrono::milliseconds kEndPatience{4000};

enum class Ending {
    Run,        // the last window has closed: every store is written, changed or not
    Installer,  // an installer is about to start: only pending changes are written
};

class Store final : public Resource, public std::enable_shared_from_this<Store> {
public:
    struct Deps {
        PageSink* page = nullptr;
        std::shared_ptr<StoreFileWriter> writer;
        WallClock now;
        std::function<void(Store&)> on_close;  // after the store has been closed
        std::chrono::milliseconds lock_patience = kLockPatience;
        std::chrono::milliseconds end_patience = kEndPatience;
        Report report;  // where the end of the run names what it could not write
    };

    // `name`: where the file lies inside the data directory, as the load's checks resolved it.
    Store(std::optional<std::filesystem::path> data_dir, std::filesystem::path name,
          Runtime::Strand strand, SaveWaitFactory& wait, Deps deps);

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
    // Answers once the store is written, or with the error when the lock could not be had in
    // time; the changes then stay in memory for the next save.
    void save(std::function<void(StoreResult)> done);

    // Any thread but the strand's own. A write by the deadline: for Ending::Run changed or not,
    // and the last one (no later save starts); for Ending::Installer only a pending change.
    std::future<WriteResult> write_by(std::chrono::steady_clock::time_point deadline,
                                      Ending ending);
    // When a change is pending, the memory goes to a new file beside the store file: its path,
    // nothing when no change was pending, or why it could not be written.
    std::expected<std::optional<std::filesystem::path>, std::string> keep_unsaved();

    // Refuses commands from now on; a pending save is still written.
    void close() override;
    // The clean-up before an installer starts: a pending save is written, and the store stays
    // open.
    void save_pending() override;
    bool closed() const;
    bool dirty() const;

private:
    struct Change {
        std::string key;
        nlohmann::json value;
        bool exists;
    };
    // Someone waiting for the store to be written.
    struct Waiter {
        std::chrono::steady_clock::time_point deadline;
        bool always;  // written even when nothing changed
        std::function<void(WriteResult)> done;
    };
    template <class F>
    StoreResult locked(F&& f);
    void request_save();
    void wait_ended(std::uint64_t generation);
    void want_write(Waiter waiter);
    void want_background_write();
    void attempt();
    void try_again_later();
    // true: written, or nothing to write; false: another process holds the lock.
    std::expected<bool, std::string> write_locked();
    void take_in_other_save(const StoreFileText& file);
    void emit(const Change& change) const;

    const std::optional<std::filesystem::path> data_dir_;
    const std::filesystem::path name_;
    const std::filesystem::path file_;
    Runtime::Strand strand_;
    std::unique_ptr<SaveWait> wait_;
    Deps deps_;
    std::uint32_t rid_ = 0;

    // On the strand only: who waits for a write, and the next try while the lock is held.
    std::vector<Waiter> waiters_;
    std::optional<std::chrono::steady_clock::time_point> background_until_;
    asio::steady_timer retry_;
    bool retry_armed_ = false;
    std::chrono::milliseconds retry_delay_;

    mutable std::mutex mutex_;
    StoreFileLock file_lock_;
    StoreEntries entries_;
    std::unordered_set<std::string> touched_;  // keys set or deleted since the last good write
    StoreFileText seen_;                       // the file as this process last read or wrote it
    std::string text_;            // the last file text; its memory serves the next write
    bool loaded_ = false;         // nothing may be written before the file was read
    bool dirty_ = false;          // memory differs from the last good write
    bool set_aside_due_ = false;  // an unreadable file waits to be moved aside
    bool closed_ = false;
    bool ended_ = false;            // the end of the run has written it for the last time
    std::uint64_t generation_ = 0;  // which save wait is the current one
};

// The end of the run, or the clean-up before an installer starts: every store is written by one
// deadline, all at once. A store whose changes could not be written keeps them beside its file,
// and `report` says where. Never called on a store's strand.
void write_before_ending(const std::vector<std::shared_ptr<Store>>& stores, Ending ending,
                         std::chrono::milliseconds patience, const Report& report);

}  // namespace shell::store

#include "shell/services/store/store.h"

#include <algorithm>
#include <asio/post.hpp>

#include "shell/services/store/set_aside.h"
#include "shell/services/store/store_format.h"
#include "shell/services/store/store_path.h"

namespace shell::store {
namespace fs = std::filesystem;
using std::chrono::steady_clock;

namespace {
// Between two tries for a lock that another process holds: short at first, since it holds it
// only while it reads and writes one file, and never so long that a let-go waits much.
constexpr std::chrono::milliseconds kFirstRetry{1};
constexpr std::chrono::milliseconds kLongestRetry{25};
// What the end of the run still waits for a write that has given up on the lock at the deadline.
constexpr std::chrono::milliseconds kEndGrace{500};
}  // namespace

Store::Store(std::optional<fs::path> data_dir, fs::path name, Runtime::Strand strand,
             SaveWaitFactory& wait, Deps deps)
    : data_dir_(std::move(data_dir)),
      name_(std::move(name)),
      file_(data_dir_.value_or(fs::path()) / name_),
      strand_(std::move(strand)),
      wait_(wait(strand_)),
      deps_(std::move(deps)),
      retry_(strand_),
      retry_delay_(kFirstRetry) {}

template <class F>
StoreResult Store::locked(F&& f) {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected("store " + file_.string() + " is closed");
    return f();
}

void Store::take_in_file() {
    std::lock_guard lock(mutex_);
    loaded_ = true;
    // Read without the lock: every writer replaces the file whole, so it is never seen halfway.
    // A name refused since the load's check leaves the store empty and unseen: the first save
    // checks again and takes in whatever is there by then.
    auto folder = open_store_folder(data_dir_, name_.string(), /*create=*/false);
    if (!folder) return;
    if (folder->dir) remove_stale_temporaries(folder->dir.get(), folder->name);
    auto file = read_store_text(*folder);
    if (!file) return;
    seen_ = std::move(*file);
    StoreFileContent content = parse_store_file(seen_);
    entries_ = std::move(content.entries);
    set_aside_due_ = content.state == StoreFileState::Unreadable;
}

StoreResult Store::get(const std::string& key) {
    return locked([&]() -> StoreResult {
        const nlohmann::json* v = entries_.find(key);
        return nlohmann::json::array({v ? *v : nlohmann::json(), v != nullptr});
    });
}

StoreResult Store::has(const std::string& key) {
    return locked([&]() -> StoreResult { return entries_.find(key) != nullptr; });
}

StoreResult Store::set(std::string key, nlohmann::json value) {
    Change change{key, value, true};
    auto r = locked([&]() -> StoreResult {
        touched_.insert(key);
        entries_.set(std::move(key), std::move(value));
        request_save();
        return nullptr;
    });
    if (r) emit(change);
    return r;
}

StoreResult Store::erase(const std::string& key) {
    auto r = locked([&]() -> StoreResult {
        if (!entries_.erase(key)) return false;
        touched_.insert(key);
        request_save();
        return true;
    });
    if (r && r->get<bool>()) emit({key, nullptr, false});
    return r;
}

StoreResult Store::keys() {
    return locked([&]() -> StoreResult {
        auto out = nlohmann::json::array();
        for (const auto& [k, v] : entries_) out.push_back(k);
        return out;
    });
}

StoreResult Store::values() {
    return locked([&]() -> StoreResult {
        auto out = nlohmann::json::array();
        for (const auto& [k, v] : entries_) out.push_back(v);
        return out;
    });
}

StoreResult Store::entries() {
    return locked([&]() -> StoreResult {
        auto out = nlohmann::json::array();
        for (const auto& [k, v] : entries_) out.push_back(nlohmann::json::array({k, v}));
        return out;
    });
}

StoreResult Store::length() {
    return locked([&]() -> StoreResult { return entries_.size(); });
}

StoreResult Store::clear() {
    std::vector<std::string> removed;
    auto r = locked([&]() -> StoreResult {
        for (const auto& [k, v] : entries_) removed.push_back(k);
        if (removed.empty()) return nullptr;
        touched_.insert(removed.begin(), removed.end());
        entries_.clear();
        request_save();
        return nullptr;
    });
    for (auto& key : removed) emit({std::move(key), nullptr, false});
    return r;
}

StoreResult Store::reload() {
    return locked([&]() -> StoreResult {
        auto folder = open_store_folder(data_dir_, name_.string(), /*create=*/false);
        if (!folder) return std::unexpected(folder.error());
        auto file = read_store_text(*folder);
        if (!file) return std::unexpected(file.error());
        StoreFileContent content = parse_store_file(*file);
        if (content.state != StoreFileState::Loaded)
            return std::unexpected("cannot reload " + file_.string() + ": " +
                                   (content.state == StoreFileState::Missing
                                        ? "the file does not exist"
                                        : "the file does not hold a JSON object"));
        entries_ = std::move(content.entries);
        touched_.clear();
        seen_ = std::move(*file);
        dirty_ = false;
        set_aside_due_ = false;
        ++generation_;  // a running wait has nothing left to write
        return nullptr;
    });
}

void Store::save(std::function<void(StoreResult)> done) {
    if (closed()) {
        done(std::unexpected("store " + file_.string() + " is closed"));
        return;
    }
    want_write({steady_clock::now() + deps_.lock_patience, /*always=*/true,
                [done = std::move(done)](WriteResult r) {
                    done(r ? StoreResult(nullptr) : std::unexpected(r.error()));
                }});
}

std::future<WriteResult> Store::write_by(steady_clock::time_point deadline, Ending ending) {
    auto promise = std::make_shared<std::promise<WriteResult>>();
    auto future = promise->get_future();
    if (ending == Ending::Run) {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    asio::post(strand_, [self = shared_from_this(), deadline, ending, promise] {
        self->want_write({deadline, ending == Ending::Run,
                          [promise](WriteResult r) { promise->set_value(std::move(r)); }});
    });
    return future;
}

std::expected<std::optional<fs::path>, std::string> Store::keep_unsaved() {
    std::lock_guard lock(mutex_);
    if (!dirty_ || !loaded_) return std::nullopt;
    // Only the folder counts: what stands under the store's name may be why it was not written.
    auto folder = open_store_folder(data_dir_, name_.string(), /*create=*/true, /*file_too=*/false);
    if (!folder) return std::unexpected(folder.error());
    format_store_file(entries_, text_);
    auto copy = write_unsaved_beside(folder->dir.get(), folder->name, folder->file, text_,
                                     deps_.now ? deps_.now() : std::chrono::system_clock::now());
    if (!copy) return std::unexpected(copy.error());
    return *copy;
}

void Store::close() {
    bool pending = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        pending = dirty_ && !ended_;
    }
    // Written on the strand, never on the caller's thread: the lock may be held elsewhere.
    if (pending)
        asio::post(strand_, [self = shared_from_this()] { self->want_background_write(); });
    if (deps_.on_close) deps_.on_close(*this);
}

void Store::save_pending() {
    if (closed()) return;
    write_before_ending({shared_from_this()}, Ending::Installer, deps_.end_patience, deps_.report);
}

bool Store::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool Store::dirty() const {
    std::lock_guard lock(mutex_);
    return dirty_;
}

// Called with the lock held, on the strand (the only place the wait is touched).
void Store::request_save() {
    dirty_ = true;
    const std::uint64_t generation = ++generation_;
    wait_->restart([weak = weak_from_this(), generation] {
        if (auto self = weak.lock()) self->wait_ended(generation);
    });
}

void Store::wait_ended(std::uint64_t generation) {
    {
        std::lock_guard lock(mutex_);
        if (closed_ || ended_ || generation != generation_ || !dirty_) return;
    }
    want_background_write();
}

void Store::want_write(Waiter waiter) {
    waiters_.push_back(std::move(waiter));
    attempt();
}

// The save that a wait asks for has no one to answer; it gets the full patience from its latest
// request, and a failure keeps the changes for the next save or the end of the run.
void Store::want_background_write() {
    const auto until = steady_clock::now() + deps_.lock_patience;
    background_until_ = background_until_ ? std::max(*background_until_, until) : until;
    attempt();
}

void Store::attempt() {
    std::vector<Waiter> finished;
    WriteResult outcome;
    {
        std::lock_guard lock(mutex_);
        const bool needed = dirty_ || std::ranges::any_of(waiters_, &Waiter::always);
        const std::expected<bool, std::string> wrote = needed ? write_locked() : true;
        if (wrote && !*wrote) {
            const auto now = steady_clock::now();
            outcome = std::unexpected("cannot save " + file_.string() +
                                      ": another process holds the lock " +
                                      StoreFileLock::lock_path(file_).string());
            auto expired =
                std::ranges::partition(waiters_, [&](const Waiter& w) { return w.deadline > now; });
            finished.assign(std::make_move_iterator(expired.begin()),
                            std::make_move_iterator(expired.end()));
            waiters_.erase(expired.begin(), expired.end());
            if (background_until_ && *background_until_ <= now) background_until_.reset();
        } else {
            if (!wrote) outcome = std::unexpected(wrote.error());
            finished = std::exchange(waiters_, {});
            background_until_.reset();
        }
    }
    for (auto& w : finished) w.done(outcome);
    if (!waiters_.empty() || background_until_)
        try_again_later();
    else
        retry_delay_ = kFirstRetry;
}

void Store::try_again_later() {
    if (retry_armed_) return;
    retry_armed_ = true;
    retry_.expires_after(retry_delay_);
    retry_delay_ = std::min(retry_delay_ * 2, kLongestRetry);
    retry_.async_wait([weak = weak_from_this()](const std::error_code& ec) {
        auto self = weak.lock();
        if (!self) return;
        self->retry_armed_ = false;
        if (!ec) self->attempt();
    });
}

std::expected<bool, std::string> Store::write_locked() {
    if (!loaded_) return true;  // writing now would replace the file with an empty store
    // The load's checks again, on the folder as it is now; everything below goes through it.
    auto folder = open_store_folder(data_dir_, name_.string(), /*create=*/true);
    if (!folder) return std::unexpected(folder.error());
    auto held = file_lock_.try_hold(*folder);
    if (!held) return std::unexpected("cannot save " + folder->file.string() + ": " + held.error());
    if (!*held) return false;
    // Alone on the folder, the file still holds what this process last read or wrote, and the
    // write costs no more than reading it.
    auto now = read_store_text(*folder);
    if (!now) return std::unexpected(now.error());
    if (*now != seen_) take_in_other_save(*now);
    if (set_aside_due_) {
        auto moved = set_aside(folder->dir.get(), folder->name, folder->file,
                               deps_.now ? deps_.now() : std::chrono::system_clock::now());
        if (!moved) return std::unexpected(moved.error());
        set_aside_due_ = false;
    }
    format_store_file(entries_, text_);
    bool lost = false;
    auto still_held = [&] {
        lost = !(*held)->still_named();
        return !lost;
    };
    auto written =
        deps_.writer->write_in(folder->dir.get(), folder->name, folder->file, text_, still_held);
    if (lost) return false;  // the next try takes the lock file that stands there now
    if (!written) return std::unexpected(written.error());
    dirty_ = false;
    touched_.clear();
    seen_ = {true, true, text_};
    return true;
}

// Another process has written the file since this one last read or wrote it. Its content is
// the base, with this process's own changes over it; the memory then holds the result, so that
// a later write, changed or not, keeps what the other process saved. An unreadable file is set
// aside and this process's entries are written; one that is gone is simply written again.
void Store::take_in_other_save(const StoreFileText& file) {
    StoreFileContent content = parse_store_file(file);
    set_aside_due_ = content.state == StoreFileState::Unreadable;
    if (content.state != StoreFileState::Loaded) return;
    StoreEntries merged = std::move(content.entries);
    for (const auto& [key, value] : entries_)
        if (touched_.contains(key)) merged.set(key, value);
    for (const auto& key : touched_)
        if (!entries_.find(key)) merged.erase(key);
    entries_ = std::move(merged);
}

void Store::emit(const Change& change) const {
    if (!deps_.page) return;
    deps_.page->emit_event("store://change", {{"path", file_.string()},
                                              {"resourceId", rid_},
                                              {"key", change.key},
                                              {"value", change.value},
                                              {"exists", change.exists}});
}

void write_before_ending(const std::vector<std::shared_ptr<Store>>& stores, Ending ending,
                         std::chrono::milliseconds patience, const Report& report) {
    const auto deadline = steady_clock::now() + patience;
    std::vector<std::future<WriteResult>> outcomes;
    outcomes.reserve(stores.size());
    for (const auto& store : stores) outcomes.push_back(store->write_by(deadline, ending));
    for (std::size_t i = 0; i < stores.size(); ++i) {
        WriteResult outcome =
            std::unexpected("cannot save " + stores[i]->file().string() + ": no time was left");
        if (outcomes[i].wait_until(deadline + kEndGrace) == std::future_status::ready)
            outcome = outcomes[i].get();
        if (outcome) continue;
        auto kept = stores[i]->keep_unsaved();
        if (kept && !*kept) continue;  // nothing of this run was waiting to be written
        if (!report) continue;
        report(kept ? outcome.error() + "; the unsaved changes are in " + (*kept)->string()
                    : outcome.error() + "; the unsaved changes could not be kept: " + kept.error());
    }
}

}  // namespace shell::store

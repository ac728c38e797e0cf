#include "shell/services/store/store.h"

#include "shell/services/store/set_aside.h"
#include "shell/services/store/store_file_reader.h"
#include "shell/services/store/store_format.h"

namespace shell::store {

Store::Store(std::filesystem::path file, Runtime::Strand strand, SaveWaitFactory& wait, Deps deps)
    : file_(std::move(file)),
      strand_(std::move(strand)),
      wait_(wait(strand_)),
      deps_(std::move(deps)),
      file_lock_(file_) {}

template <class F>
StoreResult Store::locked(F&& f) {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected("store " + file_.string() + " is closed");
    return f();
}

void Store::take_in_file() {
    remove_stale_temporaries(file_);
    std::lock_guard lock(mutex_);
    auto held = file_lock_.hold(/*create_folder=*/false);
    seen_ = stamp_of(file_);
    StoreFileContent content = read_store_file(file_);
    entries_ = std::move(content.entries);
    set_aside_due_ = content.state == StoreFileState::Unreadable;
    loaded_ = true;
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
        auto held = file_lock_.hold(/*create_folder=*/false);
        const FileStamp stamp = stamp_of(file_);
        StoreFileContent content = read_store_file(file_);
        if (content.state != StoreFileState::Loaded)
            return std::unexpected("cannot reload " + file_.string() + ": " +
                                   (content.state == StoreFileState::Missing
                                        ? "the file does not exist"
                                        : "the file does not hold a JSON object"));
        entries_ = std::move(content.entries);
        touched_.clear();
        seen_ = stamp;
        dirty_ = false;
        set_aside_due_ = false;
        ++generation_;  // a running wait has nothing left to write
        return nullptr;
    });
}

StoreResult Store::save() {
    return locked([&]() -> StoreResult {
        if (auto w = write_locked(); !w) return std::unexpected(w.error());
        return nullptr;
    });
}

std::expected<void, std::string> Store::write_now() {
    std::lock_guard lock(mutex_);
    return write_locked();
}

void Store::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        if (dirty_) (void)write_locked();  // nobody is left to hear of a failure
        closed_ = true;
    }
    if (deps_.on_close) deps_.on_close(*this);
}

void Store::save_pending() {
    std::lock_guard lock(mutex_);
    if (!closed_ && dirty_) (void)write_locked();  // a failure keeps it dirty for the next save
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
    std::lock_guard lock(mutex_);
    if (closed_ || generation != generation_ || !dirty_) return;
    (void)write_locked();  // a failure keeps the store dirty; the next save or the end retries
}

std::expected<void, std::string> Store::write_locked() {
    if (!loaded_) return {};  // writing now would replace the file with an empty store
    auto held = file_lock_.hold(/*create_folder=*/true);
    // Alone on the folder, the file is still the one this process last read or wrote, and the
    // write costs no more than a look at it.
    if (stamp_of(file_) != seen_) take_in_other_save();
    if (set_aside_due_) {
        auto moved = set_aside(file_, deps_.now ? deps_.now() : std::chrono::system_clock::now());
        if (!moved) return moved;
        set_aside_due_ = false;
    }
    format_store_file(entries_, text_);
    auto written = deps_.writer->write(file_, text_);
    if (written) {
        dirty_ = false;
        touched_.clear();
        seen_ = stamp_of(file_);
    }
    return written;
}

// Another process has written the file since this one last read or wrote it. Its content is
// the base, with this process's own changes over it; the memory then holds the result, so that
// a later write, changed or not, keeps what the other process saved. An unreadable file is set
// aside and this process's entries are written; one that is gone is simply written again.
void Store::take_in_other_save() {
    StoreFileContent content = read_store_file(file_);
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

}  // namespace shell::store

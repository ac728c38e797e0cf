#include "shell/services/store/store_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "shell/platform/fd.h"

namespace shell::store {
namespace {

// Counts brackets outside strings; stops as soon as the limit is passed.
bool nesting_within(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '{':
            case '[':
                if (++depth > limit) return false;
                break;
            case '}':
            case ']':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return true;
}

// The keys of the top-level object in file order, from text the JSON parser has accepted.
// A parser callback could note them too, but nlohmann's callback parser rescans the parent
// object at the end of every member object, which is quadratic in the number of records.
std::vector<std::string> top_level_keys(std::string_view text) {
    std::vector<std::string> keys;
    std::size_t depth = 0;
    bool expect_key = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            if (depth == 1 && expect_key) {
                keys.push_back(nlohmann::json::parse(text.substr(i, end - i + 1)).get<std::string>());
                expect_key = false;
            }
            i = end;
            continue;
        }
        switch (c) {
            case '{':
            case '[':
                ++depth;
                expect_key = depth == 1;
                break;
            case '}':
            case ']': --depth; break;
            case ',': expect_key = depth == 1; break;
            default: break;
        }
    }
    return keys;
}

}  // namespace

std::optional<StoreEntries> parse_store_text(std::string_view text) {
    // The parser would skip a byte-order mark silently; the file format has none.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    // Valid JSON never holds a raw NUL, and the parser would take one as the end of the input.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    if (!nesting_within(text, kMaxStoreDepth)) return std::nullopt;

    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    // Top-level keys in file order, so that a file read and written again keeps its order.
    std::vector<std::string> order = top_level_keys(text);

    StoreEntries entries;
    for (auto& key : order) {
        auto it = doc.find(key);
        if (it == doc.end()) continue;  // a repeated key: the first place, the last value
        nlohmann::json value = std::move(*it);
        doc.erase(it);
        entries.set(std::move(key), std::move(value));
    }
    return entries;
}

StoreFileText read_store_text(int fd) {
    StoreFileText file;
    file.exists = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return file;
    try {
        file.text.reserve(static_cast<std::size_t>(st.st_size));
        char buf[1 << 16];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return {true, false, {}};
            if (n == 0) break;
            file.text.append(buf, static_cast<std::size_t>(n));
        }
        file.readable = true;
    } catch (const std::bad_alloc&) {
        // A file too big for memory is as unreadable as a broken one.
        return {true, false, {}};
    } catch (const std::length_error&) {
        return {true, false, {}};
    }
    return file;
}

StoreFileContent parse_store_file(const StoreFileText& file) {
    StoreFileContent result;
    if (!file.exists) return result;
    result.state = StoreFileState::Unreadable;
    if (!file.readable) return result;
    try {
        if (auto entries = parse_store_text(file.text)) {
            result.state = StoreFileState::Loaded;
            result.entries = std::move(*entries);
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return result;
}

StoreFileContent read_store_file(const std::filesystem::path& file) {
    // Non-blocking so that a FIFO under the store's name cannot hang the load.
    platform::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
        StoreFileContent result;
        result.state = (errno == ENOENT || errno == ENOTDIR) ? StoreFileState::Missing
                                                             : StoreFileState::Unreadable;
        return result;
    }
    return parse_store_file(read_store_text(fd.get()));
}

std::size_t nesting_depth(const nlohmann::json& value) {
    std::size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        auto [v, depth] = pending.back();
        pending.pop_back();
        if (!v->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *v) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

}  // namespace shell::store

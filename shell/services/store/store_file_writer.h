#pragma once
// Putting a store file on disk. The writer is an interface so that tests can make a write fail.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace shell::store {

class StoreFileWriter {
public:
    virtual ~StoreFileWriter() = default;
    // Puts `content` under `name` in the folder open as `dir`; `file` names it in messages.
    // may_replace, when given, is asked once the new content is on disk and just before it takes
    // the old one's place: false leaves the old file as it was and fails the write.
    virtual std::expected<void, std::string> write_in(int dir, const std::string& name,
                                                      const std::filesystem::path& file,
                                                      std::string_view content,
                                                      const std::function<bool()>& may_replace) = 0;
};

// Writes a temporary file beside the target, flushes it to disk, renames it over the target and
// flushes the directory: a crash at any moment leaves either the old content or the new one,
// never a mix.
class AtomicFileWriter final : public StoreFileWriter {
public:
  std::expected<void, std::string> write_in(int dir, const std::string& name,
                                            const std::filesystem::path& file,
                                            std::string_view content,
                                            const std::function<bool()>& may_replace) override;
  // By path: the directory is created with its parents first.
  std::expected<void, std::string> write(const std::filesystem::path& file,
                                         std::string_view content);
};

// Writes the whole of `content`, going on after short writes and interruptions.
bool write_all(int fd, std::string_view content);

// ".<name>.<pid>.<n>.tmp": unique within the process by the counter, across processes by the pid.
std::string temporary_name(const std::string& name);

// Removes the temporary files that writers killed mid-write left beside the file. Only files of
// processes that are gone are touched: another instance may be writing its own at this moment.
void remove_stale_temporaries(int dir, const std::string& name);
void remove_stale_temporaries(const std::filesystem::path& file);

}  // namespace shell::store

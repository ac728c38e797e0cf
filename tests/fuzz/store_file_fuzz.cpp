// A store file as found on disk: whatever reads as a store must be written back so that it
// reads the same again, and from the second writing on the text must not change. (The first
// writing may: "-0.0" is written "-0", which reads back as the integer 0.)
#include <string>

#include "shell/services/store/store_file_reader.h"
#include "shell/services/store/store_format.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool same_entries(const shell::store::StoreEntries& a, const shell::store::StoreEntries& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || i->second != j->second) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto entries = shell::store::parse_store_text(fuzz::as_text(data, size));
    if (!entries) return 0;
    std::string written = shell::store::format_store_file(*entries);
    auto reread = shell::store::parse_store_text(written);
    fuzz::check(reread.has_value(), "a written store file does not read back");
    fuzz::check(same_entries(*entries, *reread), "a written store file reads back different");
    std::string rewritten = shell::store::format_store_file(*reread);
    auto third = shell::store::parse_store_text(rewritten);
    fuzz::check(third && shell::store::format_store_file(*third) == rewritten, "writing is not stable");
    return 0;
}

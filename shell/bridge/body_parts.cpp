#include "shell/bridge/body_parts.h"

#include <unistd.h>

#include <charconv>

#include "shell/bridge/text.h"

namespace shell {
namespace {

// "<a> <b> <c>": three plain decimal numbers, one space between them.
bool three_numbers(std::string_view text, std::uint64_t (&out)[3]) {
    const char* p = text.data();
    const char* const end = p + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && (p == end || *p++ != ' ')) return false;
        auto [next, ec] = std::from_chars(p, end, out[i]);
        if (ec != std::errc() || next == p) return false;
        p = next;
    }
    return p == end;
}

std::uint64_t machine_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

}  // namespace

std::expected<std::optional<BodyPart>, std::string> body_part(
    const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [name, value] : headers) {
        if (ascii_lower(name) != kBodyPartHeader) continue;
        std::uint64_t n[3] = {};
        if (!three_numbers(value, n) || n[0] > UINT32_MAX || n[2] == 0 || n[1] >= n[2])
            return std::unexpected("header " + std::string(kBodyPartHeader) +
                                   " is not a body part: " + value);
        return BodyPart{static_cast<std::uint32_t>(n[0]), n[1], n[2]};
    }
    return std::nullopt;
}

PartedBodies::PartedBodies(std::uint64_t largest)
    : largest_(largest ? largest : machine_memory()) {}

std::expected<PartBuffer, std::string> PartedBodies::begin(const BodyPart& part,
                                                           Clock::time_point now) {
    std::erase_if(waiting_, [&](const auto& w) { return now - w.second.since > kPartPatience; });
    if (part.offset == 0) {
        waiting_.erase(part.upload);  // an upload begun again
        if (part.total > largest_)
            return std::unexpected("request body of " + std::to_string(part.total) +
                                   " bytes is larger than this computer's memory");
        return PartBuffer{Bytes(static_cast<std::size_t>(part.total)), 0};
    }
    auto it = waiting_.find(part.upload);
    if (it == waiting_.end() || it->second.buffer.bytes.size() != part.total ||
        it->second.buffer.filled != part.offset)
        return std::unexpected("request body part at " + std::to_string(part.offset) +
                               " does not follow the parts before it");
    PartBuffer buffer = std::move(it->second.buffer);
    waiting_.erase(it);
    return buffer;
}

void PartedBodies::keep(std::uint32_t upload, PartBuffer buffer, Clock::time_point now) {
    waiting_[upload] = Waiting{std::move(buffer), now};
}

}  // namespace shell

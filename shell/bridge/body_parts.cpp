/*
 * Parses the body-part header and keeps each upload's block between its parts. body_part finds the
 * header regardless of case and checks its three numbers. For each part, begin hands out the
 * upload's block: a new one at offset 0, the held one afterwards. The caller appends the part's
 * bytes and then returns the block with keep() or ends the upload with done(). An entry with no
 * bytes marks a part being read. Uploads idle past the patience are dropped on each begin() and at
 * the time next_deadline() reports.
 */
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
        // Each number after the first must follow exactly one space; "1  2 3" fails. from_chars on
        // unsigned values takes no sign.
        if (i > 0 && (p == end || *p++ != ' ')) return false;
        auto [next, ec] = std::from_chars(p, end, out[i]);
        if (ec != std::errc() || next == p) return false;
        p = next;
    }
    // Trailing text after the third number is rejected.
    return p == end;
}

std::uint64_t machine_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    // When the size is unknown, UINT64_MAX lets any total pass the memory check.
    if (pages <= 0 || size <= 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

}  // namespace

std::expected<std::optional<BodyPart>, std::string> body_part(
    const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [name, value] : headers) {
        // The first matching header decides; later ones are not looked at.
        if (ascii_lower(name) != kBodyPartHeader) continue;
        std::uint64_t n[3] = {};
        // The id must fit 32 bits, the total must not be zero, and the offset must lie below the
        // total, so "7 0 0" and "7 10 10" are errors.
        if (!three_numbers(value, n) || n[0] > UINT32_MAX || n[2] == 0 || n[1] >= n[2])
            return std::unexpected("header " + std::string(kBodyPartHeader) +
                                   " is not a body part: " + value);
        return BodyPart{static_cast<std::uint32_t>(n[0]), n[1], n[2]};
    }
    return std::nullopt;
}

PartedBodies::PartedBodies(std::uint64_t memory, std::chrono::milliseconds patience)
    : memory_(memory ? memory : machine_memory()), patience_(patience) {}

std::expected<ReservedBytes, std::string> PartedBodies::begin(const BodyPart& part,
                                                              Clock::time_point now) {
    // Abandoned uploads go first so their slots count as free below.
    drop_abandoned(now);
    auto it = waiting_.find(part.upload);
    const bool reading = it != waiting_.end() && !it->second.bytes;
    // Offset 0 on an upload that is not being read starts it over and discards its old block.
    // Offset 0 while a part is read falls to the order error.
    if (part.offset == 0 && !reading) {
        if (it != waiting_.end()) waiting_.erase(it);  // an upload begun again
        if (part.total > memory_)
            return std::unexpected("request body of " + std::to_string(part.total) +
                                   " bytes is larger than this computer's memory");
        // Checked after a restart's erase, so an upload begun again does not count twice.
        if (waiting_.size() >= kMostWaitingUploads)
            return std::unexpected("too many request bodies are arriving in parts at once (" +
                                   std::to_string(kMostWaitingUploads) + " at most)");
        auto bytes = ReservedBytes::reserve(static_cast<std::size_t>(part.total));
        if (!bytes)
            return std::unexpected("request body of " + std::to_string(part.total) +
                                   " bytes cannot be set aside: " + bytes.error());
        // Registered without bytes: the upload counts as waiting while its first part is read.
        waiting_[part.upload] = Waiting{std::nullopt, now};
        return std::move(*bytes);
    }
    // A later part must match the block's capacity and fill. With a 20 MiB total and one 8 MiB
    // part kept, the next offset must be 8388608.
    if (it == waiting_.end() || reading || it->second.bytes->capacity() != part.total ||
        it->second.bytes->size() != part.offset)
        return std::unexpected("request body part at " + std::to_string(part.offset) +
                               " does not follow the parts before it");
    ReservedBytes bytes = std::move(*it->second.bytes);
    // The entry stays, empty and with a fresh time, so keep() or done() can find it.
    it->second = Waiting{std::nullopt, now};
    return bytes;
}

void PartedBodies::keep(std::uint32_t upload, ReservedBytes bytes, Clock::time_point now) {
    // An upload dropped while its part was read stays dropped.
    auto it = waiting_.find(upload);
    // If the upload was dropped meanwhile, or already holds a block, the given block is freed when
    // this function returns.
    if (it == waiting_.end() || it->second.bytes) return;
    it->second = Waiting{std::move(bytes), now};
}

void PartedBodies::done(std::uint32_t upload) {
    auto it = waiting_.find(upload);
    // Only an upload with a part being read is removed; one holding its block stays.
    if (it != waiting_.end() && !it->second.bytes) waiting_.erase(it);
}

void PartedBodies::drop_abandoned(Clock::time_point now) {
    // since is refreshed by each begin() and keep(), so only idleness counts, and an upload whose
    // part is being read can be dropped too.
    std::erase_if(waiting_, [&](const auto& w) { return now - w.second.since >= patience_; });
}

std::optional<PartedBodies::Clock::time_point> PartedBodies::next_deadline() const {
    std::optional<Clock::time_point> first;
    for (const auto& [upload, w] : waiting_)
        if (!first || w.since < *first) first = w.since;
    // The earliest since plus the patience.
    if (first) *first += patience_;
    return first;
}

}  // namespace shell

#pragma once
// A byte body larger than one part travels in several requests, each carrying the header
// "X-Bridge-Body: <upload id> <offset> <total>" and the next piece of the body, in order. The
// host gathers them in one block set aside for the announced size; the request with the last
// piece is the call. WebKit keeps two copies of a request body in this process while it hands it
// over, so a big body sent whole needed three times its size here; in parts it needs its size and
// two parts more. The block's address space is set aside at the first part, but memory is only
// taken as the parts arrive, so an announcement alone costs next to nothing.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/bridge/reserved_bytes.h"

namespace shell {

inline constexpr std::string_view kBodyPartHeader = "x-bridge-body";
// What the bridge script puts in one part; the host takes any size.
inline constexpr std::size_t kBodyPartBytes = 8u << 20;
// An upload that gets no part for this long was abandoned (its page went away); a timer frees it.
inline constexpr std::chrono::seconds kPartPatience{30};
// Uploads between two parts at once. The bridge script sends at most two at a time, so a page
// reloaded in the middle of two still has room for its own.
inline constexpr std::size_t kMostWaitingUploads = 4;

struct BodyPart {
    std::uint32_t upload = 0;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
};

// Nothing when no such header is there; an error when it does not read.
std::expected<std::optional<BodyPart>, std::string> body_part(
    const std::vector<std::pair<std::string, std::string>>& headers);

// The uploads between two parts. Main thread only.
class PartedBodies {
  public:
    using Clock = std::chrono::steady_clock;
    // memory: the machine's memory, which no body may pass (default: ask the system).
    explicit PartedBodies(std::uint64_t memory = 0,
                          std::chrono::milliseconds patience = kPartPatience);

    // The block this part's bytes go after: the part at offset 0 sets a new one aside for the
    // announced total, a later part takes its upload's block out until keep() or done(). The
    // upload counts as waiting from its first part to done(), also while a part is read.
    std::expected<ReservedBytes, std::string> begin(const BodyPart& part, Clock::time_point now);
    // After a part that left the body short: the block waits for the next one.
    void keep(std::uint32_t upload, ReservedBytes bytes, Clock::time_point now);
    // The upload's last part was read, or a part failed: it no longer waits.
    void done(std::uint32_t upload);

    // Frees every upload that got no part for the patience.
    void drop_abandoned(Clock::time_point now);
    // When the first of the waiting uploads will count as abandoned.
    std::optional<Clock::time_point> next_deadline() const;
    std::size_t waiting() const { return waiting_.size(); }

  private:
    struct Waiting {
        std::optional<ReservedBytes> bytes;  // empty while one of its parts is being read
        Clock::time_point since;
    };
    std::uint64_t memory_;
    std::chrono::milliseconds patience_;
    std::map<std::uint32_t, Waiting> waiting_;
};

}  // namespace shell

#pragma once
// A byte body larger than one part travels in several requests, each carrying the header
// "X-Bridge-Body: <upload id> <offset> <total>" and the next piece of the body, in order. The
// host gathers them in one buffer of the announced size; the request with the last piece is
// the call. WebKit keeps two copies of a request body in this process while it hands it over,
// so a big body sent whole needed three times its size here; in parts it needs its size and
// two parts more.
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

#include "shell/bridge/invoke_request.h"

namespace shell {

inline constexpr std::string_view kBodyPartHeader = "x-bridge-body";
// What the bridge script puts in one part; the host takes any size.
inline constexpr std::size_t kBodyPartBytes = 8u << 20;
// An upload that gets no part for this long was abandoned (its page went away).
inline constexpr std::chrono::seconds kPartPatience{60};

struct BodyPart {
    std::uint32_t upload = 0;
    std::uint64_t offset = 0;
    std::uint64_t total = 0;
};

// Nothing when no such header is there; an error when it does not read.
std::expected<std::optional<BodyPart>, std::string> body_part(
    const std::vector<std::pair<std::string, std::string>>& headers);

// The gathering buffer: bytes has the body's full size, [0, filled) has arrived.
struct PartBuffer {
    Bytes bytes;
    std::size_t filled = 0;
};

// The uploads between two parts. Main thread only.
class PartedBodies {
public:
    using Clock = std::chrono::steady_clock;
    // largest: the biggest body taken at all (default: the machine's memory).
    explicit PartedBodies(std::uint64_t largest = 0);

    // The buffer this part's bytes go into, at bytes.data() + filled. The part at offset 0 makes
    // a new one; a later part takes its upload's buffer out until it is put back with keep().
    std::expected<PartBuffer, std::string> begin(const BodyPart& part, Clock::time_point now);
    // After a part that left the body short: the buffer waits for the next one.
    void keep(std::uint32_t upload, PartBuffer buffer, Clock::time_point now);
    std::size_t waiting() const { return waiting_.size(); }

private:
    struct Waiting {
        PartBuffer buffer;
        Clock::time_point since;
    };
    std::uint64_t largest_;
    std::map<std::uint32_t, Waiting> waiting_;
};

}  // namespace shell

#pragma once
// What the host does with a bridge request before it becomes a call, in this order:
// 1. the bridge key, from the headers alone: a request without it is dropped (403, no answer
//    text, one line on the error stream), whatever else it holds; nothing else is looked at;
// 2. the method (POST) and the body's content type: the bridge reads "application/json" and
//    "application/octet-stream" bodies only. WebKitGTK 2.50 ends the process when the body of a
//    scheme request holds a Blob (it has no blob registry in this process), and a Blob body
//    shows no sign of itself but its content type;
// 3. the body-part header and the size limits, before any memory is set aside;
// 4. the body: a JSON one into memory that grows with it, a byte body into a block set aside for
//    the most it may hold, where memory is only taken as bytes arrive;
// 5. the call: decoded (JSON parsed) and handed to the dispatcher.
// Kept free of WebKit so it can be tested and fuzzed; the platform wraps the web view's request.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/bridge/body_parts.h"
#include "shell/bridge/dispatcher.h"
#include "shell/bridge/reserved_bytes.h"
#include "shell/bridge/transport.h"

namespace shell {

// The largest raw body, whole or in parts: more than any document a pupil attaches.
inline constexpr std::size_t kLargestBody = std::size_t{1} << 30;
// The largest JSON body: the front end's largest JSON call is one task with its attachments'
// records, far below this; a JSON value takes many times its text's size once parsed.
inline constexpr std::size_t kLargestJsonBody = std::size_t{16} << 20;

struct RequestHead {
    std::string method;
    std::string url;
    std::string page_url;  // the page that sent the request
    RequestHeaders headers;
};

struct BodyReadError {
    std::string text;
    bool too_long = false;  // the body held more than the room it was given
};
using BodyRead = std::expected<ReservedBytes, BodyReadError>;
using BodyReadDone = std::move_only_function<void(BodyRead)>;
using SmallBodyRead = std::expected<Bytes, BodyReadError>;
using SmallBodyReadDone = std::move_only_function<void(SmallBodyRead)>;

// A request's body as the platform hands it over. Nothing is asked of the web view about the
// body until read() is called; the object may go away once the read has begun.
class RequestBody {
  public:
    virtual ~RequestBody() = default;
    // Reads the body to its end into `into`, after what it holds; a body that would pass its
    // capacity fails with too_long. done runs once, before this returns or later on the main
    // thread.
    virtual void read(ReservedBytes into, BodyReadDone done) = 0;
    // The same into memory that grows with the body, for a small one (a JSON call): setting a
    // block aside and giving it back costs more than such a body.
    virtual void read_small(std::size_t most, SmallBodyReadDone done) = 0;
};

// How a request is finished.
struct HttpReply {
    int status = 200;
    RequestHeaders headers;
    std::string content_type;
    Bytes body;
};
// May be called on any thread; only the first reply counts. Dropping every copy without a reply
// must still finish the request (the platform answers 403).
using ReplySink = std::function<void(HttpReply)>;

// Runs `fire` on the main thread after `delay`.
using MainTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;

class BridgeIntake : public std::enable_shared_from_this<BridgeIntake> {
  public:
    using Clock = PartedBodies::Clock;

    // page_origin: what the answers allow (the page's origin). The dispatcher must outlive this.
    BridgeIntake(Dispatcher& dispatcher, MainTimer timer, std::string page_origin,
                 std::function<Clock::time_point()> now = Clock::now,
                 std::chrono::milliseconds patience = kPartPatience);

    // Main thread.
    void take(RequestHead head, std::unique_ptr<RequestBody> body, ReplySink reply);
    std::size_t waiting_uploads() const { return parts_.waiting(); }

  private:
    void take_part(RequestHead head, std::unique_ptr<RequestBody> body, ReplySink reply,
                   const BodyPart& part, std::size_t largest, const std::string& too_large);
    void deliver(RequestHead head, RawBytes body, ReplySink reply);
    void refuse(const ReplySink& reply, const std::string& error) const;
    HttpReply empty(int status) const;
    void watch_abandoned();
    void drop_abandoned();

    Dispatcher& dispatcher_;
    MainTimer timer_;
    std::string page_origin_;
    std::function<Clock::time_point()> now_;
    PartedBodies parts_;
    bool watching_ = false;
};

}  // namespace shell

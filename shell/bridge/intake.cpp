/*
 * Turns one bridge request into a dispatched call or a refusal, on the main thread. take() checks
 * the key, the method and the content type, then either reads a whole body itself or hands a part
 * to take_part(), which keeps partial uploads in parts_ until the announced total has arrived.
 * Both paths end in deliver(), which decodes the request and dispatches it. Read callbacks hold
 * shared_from_this(), so the intake must be owned by a shared_ptr.
 */
#include "shell/bridge/intake.h"

#include <algorithm>
#include <utility>

#include "shell/bridge/responder.h"

namespace shell {
namespace {

constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kBytesType = "application/octet-stream";
// A body up to this size keeps small pages; only a larger one is worth huge pages.
constexpr std::size_t kSmallPagesUpTo = std::size_t{2} << 20;

// Names the limit for the body's kind, e.g. 16777216 bytes (16 << 20) for JSON and 1073741824
// bytes for raw bytes.
std::string too_large_text(bool json) {
    return json ? "JSON request body is larger than " + std::to_string(kLargestJsonBody) +
                      " bytes, the most the bridge parses"
                : "request body is larger than " + std::to_string(kLargestBody) +
                      " bytes, the most the bridge takes";
}

HttpReply answer_reply(const Answer& answer, std::string_view page_origin) {
    HttpReply out;
    out.headers = answer_headers(answer, page_origin);
    out.content_type = answer.content_type;
    out.body = answer.body;
    return out;
}

Responder responder_for(ReplySink reply, std::string page_origin) {
    return Responder([reply = std::move(reply), origin = std::move(page_origin)](Answer answer) {
        reply(answer_reply(answer, origin));
    });
}

}  // namespace

BridgeIntake::BridgeIntake(Dispatcher& dispatcher, MainTimer timer, std::string page_origin,
                           std::function<Clock::time_point()> now,
                           std::chrono::milliseconds patience)
    : dispatcher_(dispatcher),
      timer_(std::move(timer)),
      page_origin_(std::move(page_origin)),
      now_(std::move(now)),
      parts_(0, patience) {}

HttpReply BridgeIntake::empty(int status) const {
    HttpReply out;
    out.status = status;
    out.headers = {{"Access-Control-Allow-Origin", page_origin_}};
    return out;
}

// The call's promise rejects with this text.
void BridgeIntake::refuse(const ReplySink& reply, const std::string& error) const {
    responder_for(reply, page_origin_).reject(error);
}

void BridgeIntake::take(RequestHead head, std::unique_ptr<RequestBody> body, ReplySink reply) {
    const auto key = presented_key(head.headers);
    // A missing key and a wrong key end the same way: the log line names the command when the URL
    // yields one, else the whole URL, and the reply is a bare 403.
    if (!key || !dispatcher_.accepts_key(*key)) {
        auto cmd = command_from_url(head.url);
        report_dropped_call(cmd ? *cmd : head.url);
        return reply(empty(403));
    }
    if (head.method != "POST") return reply(empty(405));
    // A Blob body can only be told by its content type, and reading one would end the process.
    const auto type = body_media_type(head.headers);
    if (!type || (*type != kJsonType && *type != kBytesType))
        return refuse(reply, "request body must be application/json or application/octet-stream");
    // An error refuses the call, an empty value means a whole body, and a present value is one
    // part of a larger upload.
    auto part = body_part(head.headers);
    if (!part) return refuse(reply, part.error());
    const bool json = *type == kJsonType;
    const std::size_t largest = json ? kLargestJsonBody : kLargestBody;
    if (*part)
        return take_part(std::move(head), std::move(body), std::move(reply), **part, largest,
                         too_large_text(json));

    // Shared by both read paths: an overrun gets the usual too-large refusal, and any other read
    // failure gets a 500 whose plain-text body is the error text.
    auto fail = [self = shared_from_this(), reply, json](const BodyReadError& error) {
        if (error.too_long) return self->refuse(reply, too_large_text(json));
        HttpReply failed = self->empty(500);
        failed.content_type = "text/plain";
        failed.body.assign(error.text.begin(), error.text.end());
        reply(std::move(failed));
    };
    if (json) {
        body->read_small(largest, [self = shared_from_this(), head = std::move(head), reply,
                                   fail](SmallBodyRead got) mutable {
            if (!got) return fail(got.error());
            self->deliver(std::move(head), std::move(*got), std::move(reply));
        });
        return;
    }
    auto room = ReservedBytes::reserve(largest);
    if (!room) return refuse(reply, "request body cannot be set aside: " + room.error());
    // The range is mapped for the full 1 GiB but backed only as it is written; its first 2 MiB
    // stay on small pages.
    room->prefer_huge_pages_from(kSmallPagesUpTo);
    body->read(std::move(*room), [self = shared_from_this(), head = std::move(head), reply,
                                  fail](BodyRead got) mutable {
        if (!got) return fail(got.error());
        auto held = std::make_shared<const ReservedBytes>(std::move(*got));
        self->deliver(std::move(head), std::move(held), std::move(reply));
    });
}

void BridgeIntake::take_part(RequestHead head, std::unique_ptr<RequestBody> body, ReplySink reply,
                             const BodyPart& part, std::size_t largest,
                             const std::string& too_large) {
    // The announced total is checked before parts_ sets any memory aside.
    if (part.total > largest) return refuse(reply, too_large);
    // The block returned already holds the upload's earlier parts, so read() appends after them.
    auto bytes = parts_.begin(part, now_());
    if (!bytes) return refuse(reply, bytes.error());
    if (part.offset == 0) bytes->prefer_huge_pages_from(kSmallPagesUpTo);
    body->read(std::move(*bytes), [self = shared_from_this(), head = std::move(head), reply,
                                   part](BodyRead got) mutable {
        if (!got) {
            self->parts_.done(part.upload);
            return self->refuse(reply, got.error().too_long
                                           ? "request body part runs past the announced length"
                                           : got.error().text);
        }
        // A size still equal to the offset means this request added no bytes, which would leave
        // the upload pending without progress.
        if (got->size() == part.offset) {
            self->parts_.done(part.upload);
            return self->refuse(reply, "request body part without a body");
        }
        // Short of the total: the block goes back to parts_ and the page is told to send more;
        // e.g. with a total of 3000000 and this part ending at 2000000, the next part starts at
        // 2000000.
        if (got->size() < part.total) {
            self->parts_.keep(part.upload, std::move(*got), self->now_());
            self->watch_abandoned();
            // Taken: the page sends the next part.
            HttpReply taken = self->empty(200);
            taken.headers.emplace_back("Access-Control-Expose-Headers", kStatusHeader);
            taken.headers.emplace_back(kStatusHeader, "part");
            taken.content_type = "text/plain";
            return reply(std::move(taken));
        }
        self->parts_.done(part.upload);
        auto held = std::make_shared<const ReservedBytes>(std::move(*got));
        self->deliver(std::move(head), std::move(held), std::move(reply));
    });
}

void BridgeIntake::deliver(RequestHead head, RawBytes body, ReplySink reply) {
    auto decoded =
        decode_bridge_request(head.url, head.headers, std::move(body), std::move(head.page_url));
    if (!decoded) return refuse(reply, decoded.error());
    dispatcher_.dispatch(std::move(*decoded), responder_for(std::move(reply), page_origin_));
}

void BridgeIntake::watch_abandoned() {
    const auto deadline = parts_.next_deadline();
    // Only one timer runs at a time; when it fires, drop_abandoned() re-arms it for the next
    // deadline among the uploads still waiting.
    if (watching_ || !deadline) return;
    watching_ = true;
    // Rounded up and clamped at zero: a deadline 1.2 ms away waits 2 ms, and one already past
    // fires at once.
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now_());
    // The weak reference lets the intake go away while the timer is pending.
    timer_(std::max(delay, std::chrono::milliseconds(0)), [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->drop_abandoned();
    });
}

void BridgeIntake::drop_abandoned() {
    watching_ = false;
    parts_.drop_abandoned(now_());
    watch_abandoned();
}

}  // namespace shell

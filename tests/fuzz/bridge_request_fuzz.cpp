// A bridge request as the web view hands it over. The input reads like an HTTP request: the
// URL on the first line, "name: value" header lines up to an empty line, then the body. It goes
// through the intake (whose waiting uploads carry over from one input to the next) with the key
// "k3y", and through the decoding on its own.
#include <memory>
#include <string>

#include "shell/bridge/body_parts.h"
#include "shell/bridge/command_key.h"
#include "shell/bridge/intake.h"
#include "shell/bridge/transport.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

class FuzzBody final : public shell::RequestBody {
  public:
    FuzzBody(std::string_view bytes, int& reads) : bytes_(bytes), reads_(reads) {}
    void read(shell::ReservedBytes into, shell::BodyReadDone done) override {
        ++reads_;
        if (!into.append({reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()}))
            return done(std::unexpected(shell::BodyReadError{{}, true}));
        done(std::move(into));
    }
    void read_small(std::size_t most, shell::SmallBodyReadDone done) override {
        ++reads_;
        if (bytes_.size() > most) return done(std::unexpected(shell::BodyReadError{{}, true}));
        done(shell::Bytes(bytes_.begin(), bytes_.end()));
    }

  private:
    std::string_view bytes_;
    int& reads_;
};

struct Intake {
    shell::Host host;
    shell::Dispatcher dispatcher{host, "k3y", nullptr};
    std::shared_ptr<shell::BridgeIntake> intake;
    Intake() {
        dispatcher.set_command_handler([](shell::InvokeRequest&, shell::Responder& r) {
            r.resolve(nullptr);
            return true;
        });
        intake = std::make_shared<shell::BridgeIntake>(
            dispatcher, [](auto, auto) {}, "app://localhost");
    }
};

const std::string* reply_header(const shell::HttpReply& reply, std::string_view name) {
    for (const auto& [n, v] : reply.headers)
        if (n == name) return &v;
    return nullptr;
}

// The intake's order: without the one right key the body is never read and the request ends
// empty with 403; a body it does not read by type, or announced past the limit, is not read
// either; every request gets exactly one reply.
void take_in(std::string_view url, const shell::RequestHeaders& headers, std::string_view body) {
    static Intake in;
    int reads = 0, replies = 0;
    shell::HttpReply reply;
    in.intake->take(shell::RequestHead{"POST", std::string(url), "app://localhost/", headers},
                    std::make_unique<FuzzBody>(body, reads), [&](shell::HttpReply r) {
                        ++replies;
                        reply = std::move(r);
                    });
    fuzz::check(replies == 1, "a request without exactly one reply");
    const auto key = shell::presented_key(headers);
    if (!key || *key != "k3y") {
        fuzz::check(reply.status == 403 && reply.body.empty() && reads == 0,
                    "a request without the key was looked at");
        return;
    }
    const auto type = shell::body_media_type(headers);
    if (!type || (*type != "application/json" && *type != "application/octet-stream"))
        fuzz::check(reads == 0, "a body the bridge does not read was read");
    if (auto part = shell::body_part(headers); part && *part) {
        const bool json = type && *type == "application/json";
        if ((*part)->total > (json ? shell::kLargestJsonBody : shell::kLargestBody))
            fuzz::check(reads == 0, "a body announced past the limit was read");
    }
    if (reply.status == 200) {
        const std::string* status = reply_header(reply, shell::kStatusHeader);
        fuzz::check(status && (*status == "ok" || *status == "error" || *status == "part"),
                    "an answer without its status");
    }
    fuzz::check(in.intake->waiting_uploads() <= shell::kMostWaitingUploads,
                "more uploads wait than the bridge keeps");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    auto head_end = text.find("\n\n");
    std::string_view head = text.substr(0, head_end);
    std::string_view body_text = head_end == std::string_view::npos ? "" : text.substr(head_end + 2);

    auto lines = fuzz::split(head, '\n', 256);
    std::vector<std::pair<std::string, std::string>> headers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto colon = lines[i].find(':');
        std::string_view value = colon == std::string_view::npos ? "" : lines[i].substr(colon + 1);
        if (value.starts_with(' ')) value.remove_prefix(1);
        headers.emplace_back(lines[i].substr(0, colon), value);
    }
    if (auto part = shell::body_part(headers); part && *part) {
        fuzz::check((*part)->total > 0 && (*part)->offset < (*part)->total,
                    "a body part that starts past its body's end");
    }
    take_in(lines[0], headers, body_text);
    shell::Bytes body(body_text.begin(), body_text.end());
    auto request = shell::decode_bridge_request(lines[0], headers, std::move(body), "app://localhost/");
    if (!request) {
        fuzz::check(!request.error().empty(), "a refused request without a reason");
        return 0;
    }
    fuzz::check(!request->cmd.empty(), "a request without a command");
    for (const char* own : {"x-bridge-callback", "x-bridge-error", "x-bridge-key", "content-type"}) {
        fuzz::check(request->header(own) == nullptr, "a transport header left among the call's headers");
    }
    auto key = shell::parse_command_key(request->cmd);
    if (key.plugin) {
        auto inside = [&](std::string_view part) {
            return part.empty() || (part.data() >= request->cmd.data() &&
                                    part.data() + part.size() <= request->cmd.data() + request->cmd.size());
        };
        fuzz::check(inside(key.service) && inside(key.command), "command key parts outside the key");
    }
    return 0;
}

#pragma once
// A host service: answers the commands "plugin:<name>|<command>".
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "declaration/access_table.h"
#include "shell/bridge/invoke_request.h"
#include "shell/bridge/responder.h"

namespace shell {

struct Host;

struct RunEvent {
    enum class Kind { Ready, Exit, FilesDropped } kind;
    std::vector<std::string> paths;  // FilesDropped only
};

struct CallContext {
    std::vector<declaration::CommandGrant> grants;  // what `admit` let through for this call
};

class Service {
  public:
    virtual ~Service() = default;
    virtual std::string name() const = 0;
    // Once at start, with the service's entry of the declaration's service settings (null when
    // there is none). Throwing std::runtime_error fails the start.
    virtual void init(Host& host, const nlohmann::json& settings) {
        (void)host;
        (void)settings;
    }
    // Called on the main thread. Returns false, leaving the responder untouched, when the
    // service has no such command. Work that may wait goes to the runtime; the responder may be
    // settled from any thread.
    virtual bool handle(const std::string& command, InvokeRequest& request, Responder responder,
                        const CallContext& ctx) = 0;
    // Every event of the loop, in registration order, on the main thread.
    virtual void on_event(const RunEvent& event) { (void)event; }
    // Scripts the web view adds to every page at document start, before the page's own.
    virtual std::vector<std::string> page_scripts() const { return {}; }
};

}  // namespace shell

#pragma once
// Routes one page call: key check, admission, then the service or the own command handler.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "declaration/access_table.h"
#include "shell/bridge/host.h"
#include "shell/bridge/invoke_request.h"
#include "shell/bridge/responder.h"
#include "shell/bridge/service.h"

namespace shell {

// The program's own handler for keys without "plugin:". Returns false (leaving the responder
// untouched) when it does not answer the key.
using CommandHandler = std::function<bool(InvokeRequest&, Responder&)>;

// Decides whether a page URL is local content (the embedded front end's own origin).
using OriginClassifier = std::function<declaration::CallerOrigin(const std::string& page_url)>;

class Dispatcher {
  public:
    Dispatcher(Host& host, std::string bridge_key, OriginClassifier classify);

    void add_service(std::unique_ptr<Service> service);  // registration order is kept
    void set_command_handler(CommandHandler handler);
    Service* find_service(const std::string& name) const;
    const std::vector<std::unique_ptr<Service>>& services() const { return services_; }

    // Initialises every service in registration order with its settings entry; throws on the
    // first failure.
    void init_services();
    // Main thread. A call with a wrong key is dropped with one line on stderr and no answer.
    void dispatch(InvokeRequest request, Responder responder);
    // Passes a loop event to every service in registration order, under the service-list lock.
    void emit(const RunEvent& event);
    // Every service's page scripts, in registration order. The bridge script itself
    // (render_bridge_script) is not among them: inject it first.
    std::vector<std::string> page_scripts() const;

    const std::string& bridge_key() const { return key_; }
    // Compares in constant time.
    bool accepts_key(std::string_view key) const;

  private:
    Host& host_;
    std::string key_;
    OriginClassifier classify_;
    std::vector<std::unique_ptr<Service>> services_;
    CommandHandler handler_;
    mutable std::mutex services_mutex_;
};

// The one line on the error stream about a call dropped for its bridge key.
void report_dropped_call(std::string_view cmd);

// 16 random bytes as Z85 text (20 characters).
std::string make_bridge_key();
std::string z85_encode(const std::uint8_t* data, std::size_t len);  // len a multiple of 4

// The page-side bridge script with this process's key, injected at document start. It defines
// window.__HOST_BRIDGE__ (invoke, transformCallback, Channel, listen, and the entry points of
// page_messages.h).
std::string render_bridge_script(const std::string& key);

}  // namespace shell

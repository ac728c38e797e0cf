#include "shell/services/updater/kept_updates.h"

#include <sodium.h>

#include <chrono>
#include <string>
#include <string_view>

namespace updater {
namespace {

class Hasher {
  public:
    Hasher() { crypto_generichash_init(&state_, nullptr, 0, 32); }
    // Each text with its length first, so no two lists of texts hash alike by running together.
    void add(std::string_view text) {
        const std::uint64_t size = text.size();
        crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(&size),
                                  sizeof size);
        crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(text.data()),
                                  text.size());
    }
    std::array<unsigned char, 32> finish() {
        std::array<unsigned char, 32> out{};
        crypto_generichash_final(&state_, out.data(), out.size());
        return out;
    }

  private:
    crypto_generichash_state state_;
};

}  // namespace

std::shared_ptr<const Update> KeptUpdates::keep(Update update) {
    // The version, date and notes are read from the manifest; the transport settings and the
    // installer's are the service's own and the same for every offer.
    Hasher h;
    h.add(update.raw_json.dump());
    h.add(update.download_url);
    h.add(update.signature);
    h.add(update.current_version.to_string());
    h.add(update.app_name);
    h.add(std::to_string(update.program_args.size()));
    for (const auto& arg : update.program_args) h.add(arg);
    h.add(std::to_string(update.request.headers.size()));
    for (const auto& [name, value] : update.request.headers) {
        h.add(name);
        h.add(value);
    }
    h.add(update.request.timeout ? std::to_string(update.request.timeout->count()) : "");
    h.add(update.request.proxy ? "proxy " + *update.request.proxy : "");
    const auto digest = h.finish();

    std::lock_guard lock(mutex_);
    auto& slot = kept_[digest];
    if (auto kept = slot.lock()) return kept;
    auto kept = std::make_shared<const Update>(std::move(update));
    slot = kept;
    return kept;
}

}  // namespace updater

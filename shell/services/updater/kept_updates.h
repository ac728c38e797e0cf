#pragma once
// The updates that offers keep. Every settings visit checks, and the page never lets an offer
// go, so offers of the same manifest share one kept update instead of a copy each.
#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "shell/services/updater/update.h"

namespace updater {

class KeptUpdates {
  public:
    // The update already kept for an equal one, else this one, kept from now on.
    std::shared_ptr<const Update> keep(Update update);

  private:
    using Digest = std::array<unsigned char, 32>;
    std::mutex mutex_;
    std::map<Digest, std::weak_ptr<const Update>> kept_;
};

}  // namespace updater

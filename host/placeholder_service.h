#pragma once
// A service of the shell's list that this program registers by name but that has no commands
// (the window, image and menu services: the page calls none of them).
#include <string>

#include "shell/bridge/service.h"

namespace host {

class NamedEmptyService final : public shell::Service {
public:
    explicit NamedEmptyService(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    bool handle(const std::string&, shell::InvokeRequest&, shell::Responder,
                const shell::CallContext&) override {
        return false;
    }

private:
    std::string name_;
};

}  // namespace host

#pragma once
// A host for services that consult scopes: a temporary user, the shipped access table, workers.
#include <string>
#include <vector>

#include "declaration/access_table.h"
#include "shell/bridge/host.h"
#include "shell/runtime/runtime.h"
#include "tests/shell/services/support/service_call.h"

namespace testing_support {

struct ScopedHost {
    ScopedHost() {
        host.runtime = &runtime;
        host.access = &table;
        host.dirs = &dirs;
    }
    // What the access table admits for this key from the window "main", as the dispatcher passes
    // it.
    shell::CallContext grants(const std::string& key) const {
        auto g = table.admit(key, "main", "main", {true, ""});
        return {g.value_or(std::vector<declaration::CommandGrant>{})};
    }

    TempDir tmp;
    FakeDirs dirs{tmp.path()};
    std::filesystem::path appdata = tmp.path() / "dir14";
    declaration::AccessTable table{{}, declaration::shipped_grants()};
    shell::Runtime runtime{2};
    shell::Host host;
};

}  // namespace testing_support

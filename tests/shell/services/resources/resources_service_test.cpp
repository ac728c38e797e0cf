/*
 * Checks that the "close" command of the resources service closes a resource registered in a
 * shared table once, and answers repeated or malformed requests with error texts. A Host carries
 * the table into init. Each case then goes through handle, with a Responder that records the
 * answer's ok flag and parsed body. A command the service does not know makes handle return false.
 */
#include "shell/services/resources/resources_service.h"

#include <gtest/gtest.h>

#include "shell/bridge/host.h"

namespace services {
namespace {

// A resource whose close raises a counter owned by the test, so the test can count closes after
// the loop.
struct Counted : shell::Resource {
    int* closed;
    explicit Counted(int* c) : closed(c) {}
    void close() override { ++*closed; }
};

TEST(ResourcesService, ClosesKnownIdsAndRefusesOthers) {
    shell::ResourceTable table;
    shell::Host host;
    host.resources = &table;
    ResourcesService service;
    service.init(host, nullptr);
    int closed = 0;
    auto rid = table.add(std::make_shared<Counted>(&closed));
    const std::string bad = "invalid args `rid` for command `close`: ";
    // The cases run in order. The first close removes the resource, so the same rid in the second
    // case must fail. 4294967296 is 2^32, one past the largest u32.
    struct Case {
        nlohmann::json args;
        bool ok;
        nlohmann::json value;
    } cases[] = {
        {{{"rid", rid}}, true, nullptr},
        {{{"rid", rid}}, false, "resource id " + std::to_string(rid) + " is invalid"},
        {{{"rid", "1"}}, false, bad + "invalid type: string \"1\", expected u32"},
        {{{"rid", -1}}, false, bad + "invalid value: integer `-1`, expected u32"},
        {{{"rid", 4294967296}}, false, bad + "invalid value: integer `4294967296`, expected u32"},
        {{{"rid", 1.5}}, false, bad + "invalid type: floating point `1.5`, expected u32"},
        {nlohmann::json::object(), false, bad + "command close missing required key rid"},
    };
    for (const auto& c : cases) {
        shell::InvokeRequest req;
        req.body = c.args;
        bool ok = false;
        nlohmann::json value;
        // handle's return only says the command name was taken; the outcome of the call arrives in
        // the Answer.
        ASSERT_TRUE(service.handle("close", req, shell::Responder([&](shell::Answer a) {
                                       ok = a.ok;
                                       value = nlohmann::json::parse(a.body);
                                   }),
                                   {}));
        EXPECT_EQ(ok, c.ok) << c.args.dump();
        EXPECT_EQ(value, c.value) << c.args.dump();
    }
    // Exactly one close: the refused requests, including the repeated rid, never reached the
    // resource.
    EXPECT_EQ(closed, 1);
    shell::InvokeRequest req;
    EXPECT_FALSE(service.handle("open", req, shell::Responder([](shell::Answer) {}), {}));
}

}  // namespace
}  // namespace services

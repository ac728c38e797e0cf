/*
 * Exercises ResourceTable, which hands out ids for shared resources and closes them when they are
 * removed. Counted tallies close calls through a counter the caller owns, and it counts
 * save_pending calls itself. The tests cover ids drawn from a source the test injects, a single
 * close on removal, clear closing every entry, and save_pending leaving entries in place.
 */
#include "shell/bridge/resource_table.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

struct Counted : Resource {
    int* closed;
    int saved = 0;
    explicit Counted(int* c) : closed(c) {}
    void close() override { ++*closed; }
    void save_pending() override { ++saved; }
};

TEST(ResourceTable, IdsSkipZeroTakenOnesAndStayBelowTwoToThe31) {
    // The draws are consumed in order: 0 is refused, 0x80000005 loses its top bit and gives 5, the
    // next 5 collides, and 0xffffffff masks to 0x7fffffff.
    std::vector<std::uint32_t> draws = {0, 0x80000005u, 5, 0xffffffffu};
    ResourceTable table([&] {
        auto v = draws.front();
        draws.erase(draws.begin());
        return v;
    });
    int closed = 0;
    EXPECT_EQ(table.add(std::make_shared<Counted>(&closed)), 5u);  // 0 skipped, high bit dropped
    EXPECT_EQ(table.add(std::make_shared<Counted>(&closed)), 0x7fffffffu);  // 5 is taken
}

TEST(ResourceTable, CloseRemovesAndClosesOnce) {
    ResourceTable table;
    int closed = 0;
    auto rid = table.add(std::make_shared<Counted>(&closed));
    EXPECT_NE(table.get_as<Counted>(rid), nullptr);
    EXPECT_TRUE(table.close(rid));
    // A second close of the same id reports false and does not call close again, so closed stays
    // at 1.
    EXPECT_FALSE(table.close(rid));
    EXPECT_EQ(table.get(rid), nullptr);
    EXPECT_EQ(closed, 1);
}

TEST(ResourceTable, ClearClosesEverything) {
    ResourceTable table;
    int closed = 0;
    std::vector<std::uint32_t> rids;
    for (int i = 0; i < 3; ++i) rids.push_back(table.add(std::make_shared<Counted>(&closed)));
    table.clear();
    EXPECT_EQ(closed, 3);
    for (auto rid : rids) EXPECT_EQ(table.get(rid), nullptr);
    // Clearing a table that is already empty closes nothing more.
    table.clear();
    EXPECT_EQ(closed, 3);
}

TEST(ResourceTable, SavePendingKeepsEverything) {
    ResourceTable table;
    int closed = 0;
    std::vector<std::uint32_t> rids;
    for (int i = 0; i < 3; ++i) rids.push_back(table.add(std::make_shared<Counted>(&closed)));
    table.save_pending();
    EXPECT_EQ(closed, 0);
    for (auto rid : rids) EXPECT_EQ(table.get_as<Counted>(rid)->saved, 1);
}

}  // namespace
}  // namespace shell

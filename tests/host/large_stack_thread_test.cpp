/*
 * Tests host::build_on_large_stack, which runs a declaration-building body on its own thread and
 * returns either the result or an error variant. A successful body must run off the calling
 * thread, on a thread named "declaration" with at least 8 MiB of stack. If the thread cannot be
 * created, the result is ThreadNotStarted with the errno, and the body never runs. A body that
 * returns an error or throws yields BuildFailed carrying its message.
 */
#include "host/large_stack_thread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>

#include "declaration/declaration_thread.h"

namespace {

using host::build_on_large_stack;

// Every body here ignores its descriptor, so an empty one is enough.
declaration::AssetTableDescriptor no_assets() { return {}; }

TEST(DeclarationThread, RunsTheBodyOnANamedThreadWithAnEightMibStack) {
    std::string name;
    std::size_t stack = 0;
    pthread_t caller = pthread_self();
    bool other_thread = false;
    auto outcome = build_on_large_stack(no_assets(), [&](declaration::AssetTableDescriptor) {
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        name = buf;
        pthread_attr_t attr;
        // pthread_getattr_np reports the stack the running thread actually has, so the check sees
        // what was granted, not only what was requested.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        other_thread = !pthread_equal(caller, pthread_self());
        return std::expected<declaration::Declaration, std::string>(declaration::Declaration{});
    });
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(other_thread);
    EXPECT_EQ(name, "declaration");
    // 0x800000 is 8 × 1024 × 1024 bytes, or 8 MiB; the system may round up, so the check is at
    // least, not equal.
    EXPECT_GE(stack, 0x800000u);
}

TEST(DeclarationThread, ARefusedThreadReportsTheSystemsError) {
    bool body_ran = false;
    auto outcome = build_on_large_stack(
        no_assets(),
        [&](declaration::AssetTableDescriptor) {
            body_ran = true;
            return std::expected<declaration::Declaration, std::string>(declaration::Declaration{});
        },
        [](pthread_t*, const pthread_attr_t* attr, void* (*)(void*), void*) {
            std::size_t size = 0;
            pthread_attr_getstacksize(attr, &size);
            return size == host::kDeclarationStackSize ? EAGAIN : EINVAL;
        });
    ASSERT_FALSE(outcome);
    auto* refused = std::get_if<host::ThreadNotStarted>(&outcome.error());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, EAGAIN);
    EXPECT_FALSE(body_ran);
    // The message is built from the errno: EAGAIN is 11 on Linux, followed by its standard text.
    EXPECT_EQ(host::thread_not_started_message(refused->error),
              "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)");
}

TEST(DeclarationThread, AFailedBuildComesBackWithItsMessage) {
    auto outcome = build_on_large_stack(no_assets(), [](declaration::AssetTableDescriptor) {
        return std::expected<declaration::Declaration, std::string>(std::unexpected("bad version"));
    });
    ASSERT_FALSE(outcome);
    auto* failed = std::get_if<host::BuildFailed>(&outcome.error());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "bad version");
}

// An exception that is no panic ends the build the same way: the standard report on the error
// stream, and a failed build (exit code 101) instead of an aborted process.
TEST(DeclarationThread, AnyOtherExceptionFailsTheBuildWithAReport) {
    // A standard exception passes on its what() text. A thrown int has no text, so its report uses
    // the fixed "Box<dyn Any>".
    struct Case {
        std::function<void()> raise;
        std::string message;
    } const cases[] = {
        {[] { throw std::runtime_error("[json.exception.type_error.302] type must be string"); },
         "[json.exception.type_error.302] type must be string"},
        {[] { throw 7; }, "Box<dyn Any>"},
    };
    for (const auto& c : cases) {
        // Standard error is captured around each build so the whole panic-style report can be
        // compared exactly.
        testing::internal::CaptureStderr();
        auto outcome =
            build_on_large_stack(no_assets(),
                                 [&](declaration::AssetTableDescriptor)
                                     -> std::expected<declaration::Declaration, std::string> {
                                     c.raise();
                                     return declaration::Declaration{};
                                 });
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(outcome) << c.message;
        auto* failed = std::get_if<host::BuildFailed>(&outcome.error());
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->message, c.message);
        EXPECT_EQ(err, "thread 'declaration' panicked at <unknown>:\n" + c.message + "\n");
    }
}

}  // namespace

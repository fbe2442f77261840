/*
 * Checks that onMainThread is true on the thread that sets up the test application and false on
 * any other thread, and that assertMainThread ends the process when called off that thread in
 * builds with thread checks.
 */
#include "base/MainThreadOnly.h"

#include "support/QtApp.h"

#include <gtest/gtest.h>
#include <thread>

namespace sentrovel {
namespace {

TEST(MainThreadOnly, OnlyTheApplicationObjectsThreadIsTheMainThread) {
    test::qtApp();
    EXPECT_TRUE(onMainThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = onMainThread(); }).join();
    EXPECT_FALSE(elsewhere);
}

#if !defined(NDEBUG) || defined(SENTROVEL_THREAD_CHECKS)
TEST(MainThreadOnlyDeathTest, AnotherThreadStopsTheProcessWhereItHappens) {
    test::qtApp();
    EXPECT_DEATH(std::thread([] { assertMainThread(); }).join(),
                 "main-thread-only object used from another thread");
}
#endif

} // namespace
} // namespace sentrovel

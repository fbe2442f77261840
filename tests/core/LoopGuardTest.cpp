/*
 * Checks that guardedCall runs a callback, passes any exception the callback lets out to the
 * reporter set with setLoopErrorReporter instead of letting it leave the call, and writes to
 * standard error when that reporter throws as well.
 */
#include "core/LoopGuard.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace sentrovel {
namespace {

// Sets a reporter for one test and clears it on exit, so a reporter that captures one test's
// locals is not left in place for the next test.
struct ReporterScope {
    explicit ReporterScope(LoopErrorReporter reporter) { setLoopErrorReporter(std::move(reporter)); }
    ~ReporterScope() { setLoopErrorReporter({}); }
};

TEST(LoopGuard, WhatACallbackLetsThroughIsReportedAndGoesNoFurther) {
    std::vector<std::string> reports;
    ReporterScope scope([&](std::string_view what) { reports.emplace_back(what); });
    guardedCall([] { throw std::runtime_error("Unable to write to /full/Engine.ini"); });
    // A thrown value that is not a std::exception carries no message, so a fixed text is reported
    // in its place.
    guardedCall([] { throw 42; });
    bool ran = false;
    guardedCall([&] { ran = true; });
    EXPECT_TRUE(ran);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "Unable to write to /full/Engine.ini");
    EXPECT_EQ(reports[1], "An unknown error reached the event loop");
}

TEST(LoopGuard, AReporterThatFailsItselfLeavesStandardError) {
    ReporterScope scope([](std::string_view) { throw std::runtime_error("the log is gone too"); });
    testing::internal::CaptureStderr();
    guardedCall([] { throw std::runtime_error("first failure"); });
    EXPECT_NE(testing::internal::GetCapturedStderr().find("first failure"), std::string::npos);
}

} // namespace
} // namespace sentrovel

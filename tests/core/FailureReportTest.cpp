/*
 * Checks that guardedCall and guardedStep catch whatever a callback throws, pass its text to an
 * error reporter, and let the following work run. The first two tests use the reporter installed
 * with setLoopErrorReporter. The Qt test relies on the shared application object doing that
 * catching for slots, timers and queued calls. guardedStep takes its reporter as an argument and
 * puts the step's name before the text.
 */
#include "base/FailureReport.h"

#include "base/EventLoopGuard.h"
#include "support/QtApp.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace sentrovel {
namespace {

// Installs a reporter for one test and puts back an empty one when it goes out of scope, so a
// lambda that captures a test's local vector is not left installed after that vector is gone.
struct ReporterScope {
    explicit ReporterScope(ErrorReport reporter) { setLoopErrorReporter(std::move(reporter)); }
    ~ReporterScope() { setLoopErrorReporter({}); }
};

TEST(FailureReport, WhatACallbackLetsThroughIsReportedAndGoesNoFurther) {
    std::vector<std::string> reports;
    ReporterScope scope([&](std::string_view what) { reports.emplace_back(what); });
    guardedCall([] { throw std::runtime_error("Unable to write to /full/Engine.ini"); });
    // A thrown value that is not a std::exception has no text of its own, so it is reported with a
    // fixed sentence.
    guardedCall([] { throw 42; });
    bool ran = false;
    guardedCall([&] { ran = true; });
    EXPECT_TRUE(ran);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "Unable to write to /full/Engine.ini");
    EXPECT_EQ(reports[1], "An unknown error reached the event loop");
}

TEST(FailureReport, AReporterThatFailsItselfLeavesStandardError) {
    ReporterScope scope([](std::string_view) { throw std::runtime_error("the log is gone too"); });
    // Capture starts before the call: when the reporter itself throws, the first failure's text
    // must still reach standard error.
    testing::internal::CaptureStderr();
    guardedCall([] { throw std::runtime_error("first failure"); });
    EXPECT_NE(testing::internal::GetCapturedStderr().find("first failure"), std::string::npos);
}

// The program's application object catches what any slot, timer or queued call lets through.
TEST(FailureReport, WhatAQtCallbackLetsThroughIsReportedAndTheLoopGoesOn) {
    // Everything below depends on the shared application object being an EventLoopGuard, which
    // catches in the loop.
    ASSERT_NE(dynamic_cast<EventLoopGuard<QCoreApplication>*>(&test::qtApp()), nullptr);
    std::vector<std::string> reports;
    ReporterScope scope([&](std::string what) { reports.push_back(std::move(what)); });
    QObject target;
    bool ranAfter = false;
    QTimer::singleShot(0, &target, [] { throw std::runtime_error("a slot failed"); });
    QMetaObject::invokeMethod(
        &target, [] { throw 7; }, Qt::QueuedConnection);
    QTimer::singleShot(0, &target, [&] { ranAfter = true; });
    // Runs at most 1000 turns of up to 10 ms each, stopping once the last timer has run; reaching
    // it shows that the two throws before it did not stop the loop.
    for (int turn = 0; turn < 1000 && !ranAfter; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ranAfter);
    // Reports come in the order the three calls were posted: the zero-delay timer, then the queued
    // call.
    EXPECT_EQ(reports,
              (std::vector<std::string>{"a slot failed", "An unknown error reached the event loop"}));
}

// A thread's step: the failure is named and reported, never the end of the thread.
TEST(FailureReport, AThreadStepThatFailsIsNamedAndReported) {
    std::vector<std::string> reports;
    // Unlike the loop's reporter, this one is passed to each step directly.
    const ErrorReport report = [&](std::string text) { reports.push_back(std::move(text)); };
    guardedStep(report, "Watching a snapshot folder",
                [] { throw std::runtime_error("No space left on device"); });
    guardedStep(report, "Web server worker", [] { throw 1; });
    // A step that throws nothing adds no report.
    guardedStep(report, "never", [] {});
    EXPECT_EQ(reports, (std::vector<std::string>{"Watching a snapshot folder: No space left on device",
                                                 "Web server worker: unknown error"}));
}

} // namespace
} // namespace sentrovel

// The widget tests need a QApplication (offscreen, guarded as the program's is) before any window is made.
#include "base/EventLoopGuard.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    sentrovel::EventLoopGuard<QApplication> application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Exercises FirstFrame, a process-wide gate that holds back the work given to afterwards until a
 * chosen window has painted once. hold starts the gate, releaseAfterFirstFrame ties its end to one
 * window, and pending reports whether work is still held; with no hold, work runs at once. The
 * tests share this static state, so each ends with the gate open again, either through a painted
 * window or a destroyed one.
 */
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <memory>

#include <gtest/gtest.h>

#include "ui/comm/first_frame.h"

namespace velmora {
namespace {

// Upper bound for waiting on the window's first paint.
constexpr int kWaitMs = 5000;

TEST(FirstFrame, WithoutAHoldWorkRunsAtOnce)
{
    ASSERT_FALSE(FirstFrame::pending());
    QObject context;
    int runs = 0;
    FirstFrame::afterwards(&context, [&runs] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(FirstFrame, HeldWorkRunsInOrderAfterTheWindowsFirstFrameUnlessItsContextIsGone)
{
    FirstFrame::hold();
    QWidget window;
    window.resize(200, 120);
    FirstFrame::releaseAfterFirstFrame(window);
    ASSERT_TRUE(FirstFrame::pending());

    QStringList ran;
    QObject kept;
    auto gone = std::make_unique<QObject>();
    FirstFrame::afterwards(&kept, [&ran] { ran.append(QStringLiteral("first")); });
    // Work whose context object is deleted before the release is dropped rather than run, while
    // the order of the remaining work is kept.
    FirstFrame::afterwards(gone.get(), [&ran] { ran.append(QStringLiteral("of a deleted object")); });
    FirstFrame::afterwards(&kept, [&ran] { ran.append(QStringLiteral("second")); });
    gone.reset();
    QTest::qWait(50);
    EXPECT_TRUE(ran.isEmpty()) << "nothing runs before the window has painted";

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&ran] { return !ran.isEmpty(); }, kWaitMs));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_FALSE(FirstFrame::pending());
    FirstFrame::afterwards(&kept, [&ran] { ran.append(QStringLiteral("later")); });
    EXPECT_EQ(ran.size(), 3) << "after the first frame work runs at once";
}

TEST(FirstFrame, AWindowGoneBeforeItsFirstFrameEndsTheHoldWithoutRunningTheWork)
{
    FirstFrame::hold();
    auto window = std::make_unique<QWidget>();
    FirstFrame::releaseAfterFirstFrame(*window);
    QObject context;
    int runs = 0;
    FirstFrame::afterwards(&context, [&runs] { ++runs; });
    // Destroying the window ends the hold at once and discards the queued work instead of running
    // it.
    window.reset();
    EXPECT_FALSE(FirstFrame::pending());
    QTest::qWait(20);
    EXPECT_EQ(runs, 0);
    // The gate is open again, so new work runs synchronously inside afterwards.
    FirstFrame::afterwards(&context, [&runs] { ++runs; });
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace velmora

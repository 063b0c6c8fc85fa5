/*
 * Tests raceAgainstLimit, which runs an action against a time limit and yields the action's value,
 * the mapped text of its exception, or nothing when the limit wins. In every case the loser is
 * left to run on rather than cancelled, and pendingRacerCount() tracks racers that are still
 * running. A second test drives TimerController, whose seconds() counts ticks of
 * timings().stageCounterTick between start() and stop().
 */
#include <QSignalSpy>
#include <QTest>
#include <chrono>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include "core/timings.h"
#include "models/workshop/stage_race.h"
#include "models/workshop/timer_controller.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Sets *finished only after the delay, so a test can see that a losing action still ran to its
// end.
QCoro::Task<QString> finishAfter(std::chrono::milliseconds delay, QString value, bool* finished)
{
    co_await QCoro::sleepFor(delay);
    *finished = true;
    co_return value;
}

// The thrown text reaches the race's error mapper, which prefixes it.
QCoro::Task<QString> throwAfter(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
    throw std::runtime_error("磁盘已满");
}

// Runs the race to its end on the event loop and also lets the losing racer finish.
std::optional<std::optional<QString>> runRace(QCoro::Task<QString> action, std::chrono::milliseconds limit)
{
    // An empty outer optional means the race did not end within five seconds, and an empty inner
    // optional means the limit won.
    std::optional<std::optional<QString>> outcome;
    auto driver = [&]() -> QCoro::Task<> {
        outcome = co_await raceAgainstLimit<QString>(std::move(action), limit,
                                                     [](const QString& error) { return u"错误:"_s + error; });
    };
    // The driver task is kept in a local until the wait is over. Its lambda captures outcome and
    // action by reference, so both must outlive it.
    auto task = driver();
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    return outcome;
}

TEST(StageRace, DecidesByWhicheverFinishesFirstAndLetsTheLoserRunOn)
{
    struct Row
    {
        const char* name;
        std::chrono::milliseconds actionDelay;
        std::chrono::milliseconds limitDelay;
        bool expectResult;
    };
    // Even a 0ms action goes through sleepFor, and it must still beat a 200ms limit.
    const Row rows[] = {
        {"action first", 20ms, 400ms, true},
        {"limit first", 400ms, 20ms, false},
        {"action finishes without waiting", 0ms, 200ms, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool actionDone = false;
        const auto outcome = runRace(finishAfter(row.actionDelay, u"结果"_s, &actionDone), row.limitDelay);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->has_value(), row.expectResult);
        if (row.expectResult) {
            EXPECT_EQ(**outcome, u"结果"_s);
        }
        // The loser was not cancelled: it still reaches its end.
        EXPECT_TRUE(QTest::qWaitFor([&] { return actionDone; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([] { return pendingRacerCount() == 0; }, 5000));
    }
}

TEST(StageRace, ExceptionOfTheActionBecomesAResult)
{
    const auto outcome = runRace(throwAfter(10ms), 300ms);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value());
    EXPECT_EQ(**outcome, u"错误:磁盘已满"_s);
    EXPECT_TRUE(QTest::qWaitFor([] { return pendingRacerCount() == 0; }, 5000));
}

class TimerControllerTest : public ::testing::Test
{
protected:
    // stageCounterTick drops to 20ms, so three counts take about 60ms. The whole Timings is saved
    // here and put back in TearDown.
    void SetUp() override
    {
        m_saved = timings();
        timings().stageCounterTick = 20ms;
    }
    void TearDown() override { timings() = m_saved; }

private:
    Timings m_saved;
};

TEST_F(TimerControllerTest, CountsAcrossStartsAndStandsStillWhenStopped)
{
    TimerController counter;
    QSignalSpy spy(&counter, &TimerController::changed);
    counter.start();
    EXPECT_TRUE(counter.timer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.seconds() >= 3; }, 5000));
    counter.stop();
    EXPECT_FALSE(counter.timer());
    const int stoppedAt = counter.seconds();
    EXPECT_FALSE(QTest::qWaitFor([&] { return counter.seconds() != stoppedAt; }, 100)); // stands still
    EXPECT_EQ(counter.seconds(), stoppedAt);
    counter.start();
    counter.start(); // a second start replaces the ticker instead of doubling the pace
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.seconds() >= stoppedAt + 2; }, 5000));
    counter.stop();
    // changed is emitted at least once per count, so the spy holds no fewer signals than the final
    // seconds().
    EXPECT_GE(spy.count(), counter.seconds());
}

} // namespace
} // namespace velmora

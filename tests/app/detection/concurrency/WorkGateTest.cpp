/*
 * Exercises the gate that limits how many pieces of work run at once: its permit arithmetic, the
 * order in which waiters get in, the ceiling on tasks inside, and what happens when work throws.
 * The tests pass lambdas to withPermit or runGatedTasks and watch them from outside through
 * atomics and a locked vector. Where order matters, a test polls running() and waiting() until the
 * gate has reached the state it needs before taking the next step.
 */
#include "detection/WorkGate.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vizeru;
using namespace std::chrono_literals;

TEST(WorkGate, PermitsFollowTheProcessorCountAndDivisor)
{
    struct Case
    {
        int processors;
        int divisor;
        int permits;
    };
    // The expected permits are processors / divisor in whole numbers, but at least 2: 9 / 2 gives
    // 4 and 16 / 3 gives 5, while 1 / 3 gives 0 and is raised to 2.
    for (const Case& c : {Case{0, 2, 2}, Case{1, 2, 2}, Case{2, 2, 2}, Case{1, 3, 2}, Case{2, 3, 2},
                          Case{5, 2, 2}, Case{8, 2, 4}, Case{8, 3, 2}, Case{9, 2, 4}, Case{16, 3, 5}}) {
        EXPECT_EQ(WorkGate::permitCount(c.processors, c.divisor), c.permits)
            << c.processors << " processors, divisor " << c.divisor;
    }
    EXPECT_GE(WorkGate::systemProcessorCount(), 1);
}

TEST(WorkGate, WaitersAreReleasedOldestFirst)
{
    WorkGate gate(1);
    std::atomic_bool release{false};
    std::thread holder([&] {
        gate.withPermit([&] {
            while (!release)
                std::this_thread::sleep_for(1ms);
        });
    });
    // The holder must own the only permit before a waiter starts; otherwise waiter 0 could walk
    // straight in and waiting() would never reach 1.
    while (gate.running() == 0)
        std::this_thread::sleep_for(1ms);

    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 5; ++i) {
        waiters.emplace_back([&, i] {
            gate.withPermit([&] {
                std::lock_guard lock(orderMutex);
                order.push_back(i);
            });
        });
        // Each waiter is queued before the next one arrives.
        while (gate.waiting() != i + 1)
            std::this_thread::sleep_for(1ms);
    }
    release = true;
    holder.join();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(gate.running(), 0);
    EXPECT_EQ(gate.waiting(), 0);
}

TEST(WorkGate, TasksNeverExceedThePermitsAndAllRun)
{
    for (int permits : {1, 2, 4}) {
        WorkGate gate(permits);
        std::atomic<int> inside{0};
        std::atomic<int> peak{0};
        std::vector<std::atomic<int>> ran(40);
        runGatedTasks(gate, ran.size(), [&](std::size_t i) {
            const int now = ++inside;
            int seen = peak.load();
            // A failed exchange reloads seen, so the loop ends once peak holds at least now.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(1ms);
            --inside;
            ++ran[i];
        });
        // Equality also demands that all permits were in use at one moment, which the sleep inside
        // each task makes room for.
        EXPECT_EQ(peak.load(), permits) << "permits " << permits;
        for (std::size_t i = 0; i < ran.size(); ++i)
            EXPECT_EQ(ran[i].load(), 1) << "task " << i;
    }
}

TEST(WorkGate, AFailureIsPassedOnOnlyAfterEveryTaskFinished)
{
    WorkGate gate(2);
    std::atomic<int> finished{0};
    int finishedWhenThrown = -1;
    try {
        runGatedTasks(gate, 12, [&](std::size_t i) {
            std::this_thread::sleep_for(2ms);
            ++finished;
            if (i == 1)
                throw std::runtime_error("task 1 failed");
        });
    } catch (const std::runtime_error& e) {
        // Each task counts itself before the throw, so the failing one is among the 12.
        finishedWhenThrown = finished.load();
        EXPECT_STREQ(e.what(), "task 1 failed");
    }
    EXPECT_EQ(finishedWhenThrown, 12);

    // withPermit passes the failure on and gives the permit back.
    EXPECT_THROW(gate.withPermit([]() -> int { throw std::logic_error("x"); }), std::logic_error);
    EXPECT_EQ(gate.running(), 0);
    EXPECT_EQ(gate.withPermit([] { return 7; }), 7);
}

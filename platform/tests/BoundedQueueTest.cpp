// The hand-off between threads: order, capacity, closing and aborting, and what wakes a thread
// that waits on it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/BoundedQueue.h"

namespace lumetra {
namespace {

using namespace std::chrono_literals;
using TQueue = TBoundedQueue<std::unique_ptr<int>>;

// A waiting thread that has not returned after this is taken as blocked.
constexpr auto kBlocked = 50ms;
// A thread that was woken returns well within this.
constexpr auto kWoken = 10s;

// Adds each value as a new item; ASSERT_TRUE in a void helper ends only the helper on a refusal,
// and the test still records the failure.
void AddAll(TQueue& q, std::initializer_list<int> values) {
  for (int v : values) {
    auto item = std::make_unique<int>(v);
    ASSERT_TRUE(q.Add(item));
  }
}

// What the takers get until nothing is left now: the values, -1 for a Closed end.
std::vector<int> TakeAll(TQueue& q) {
  // TryTake never blocks: items are collected until it reports anything else, and only Closed adds
  // the -1 marker, so Empty ends the list with no marker.
  std::vector<int> got;
  for (;;) {
    std::unique_ptr<int> item;
    const TQueueTake r = q.TryTake(item);
    if (r == TQueueTake::Item) {
      got.push_back(*item);
      continue;
    }
    if (r == TQueueTake::Closed) got.push_back(-1);
    return got;
  }
}

TEST(BoundedQueue, ProducersAndTakersKeepTheOrderWithinTheCapacity) {
  // Capacity 1 forces a hand-off per item, while 5 lets the producer run ahead.
  for (std::size_t capacity : {1u, 2u, 5u}) {
    SCOPED_TRACE(capacity);
    TQueue q(capacity);
    constexpr int kItems = 200;
    std::thread producer([&] {
      for (int i = 0; i < kItems; ++i) {
        auto item = std::make_unique<int>(i);
        // Odd items use the blocking Push, even ones WaitForRoom then Add; with one producer, the
        // room WaitForRoom finds cannot be taken before the Add.
        const bool queued = i % 2 ? q.Push(item) : q.WaitForRoom() && q.Add(item);
        EXPECT_TRUE(queued);
        // Both paths must move the item out of the caller's pointer.
        EXPECT_EQ(item, nullptr);  // the queue took it
      }
      // Close lets the taker drain the rest, after which Pop returns false and the loop ends.
      q.Close();
    });
    std::vector<int> got;
    std::unique_ptr<int> item;
    while (q.Pop(item)) {
      // Size never exceeds capacity, since both producer paths wait for room.
      EXPECT_LE(q.Size(), capacity);
      got.push_back(*item);
    }
    producer.join();
    ASSERT_EQ(got.size(), std::size_t(kItems));
    for (int i = 0; i < kItems; ++i) EXPECT_EQ(got[std::size_t(i)], i);
  }
}

TEST(BoundedQueue, CloseDrainsAbortDropsClearEmptiesResetReopens) {
  struct TCase {
    const char* name;
    std::function<void(TQueue&)> act;
    std::vector<int> taken;  // what TakeAll gets after act, -1 for the closed end
    bool addAfter;           // an Add after act is taken
  };
  const TCase cases[] = {
      {"open", [](TQueue&) {}, {1, 2}, true},
      {"closed: the queued items are still taken, then the end",
       [](TQueue& q) { q.Close(); },
       {1, 2, -1},
       false},
      {"aborted: the queued items are dropped", [](TQueue& q) { q.Abort(); }, {-1}, false},
      {"cleared: empty and still open", [](TQueue& q) { q.Clear(); }, {}, true},
      {"cleared when closed: stays closed",
       [](TQueue& q) {
         q.Close();
         q.Clear();
       },
       {-1},
       false},
      {"reset after abort: open and empty",
       [](TQueue& q) {
         q.Abort();
         q.Reset();
       },
       {},
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Capacity 2, so the two items fill it; every case that accepts the later Add has emptied it
    // first.
    TQueue q(2);
    AddAll(q, {1, 2});
    c.act(q);
    EXPECT_EQ(TakeAll(q), c.taken);
    auto item = std::make_unique<int>(7);
    EXPECT_EQ(q.Add(item), c.addAfter);
    EXPECT_EQ(item == nullptr, c.addAfter) << "a refused item stays with the caller";
    // Closed is true exactly when the Add is refused: Abort and Close close the queue, Clear keeps
    // it closed, Reset reopens it.
    EXPECT_EQ(q.Closed(), !c.addAfter);
    // A blocking take after the end returns at once.
    if (!c.addAfter) {
      std::unique_ptr<int> none;
      EXPECT_FALSE(q.Pop(none));
      // Even with an hour's timeout, PopFor reports Closed at once.
      EXPECT_EQ(q.PopFor(none, 1h), TQueueTake::Closed);
      // Ready is true here though the queue is empty, since a take would not block.
      EXPECT_TRUE(q.Ready());
    }
  }
}

TEST(BoundedQueue, WhatWakesAWaitingThread) {
  // waiter's result: 1 done (an item taken or queued, room found), 0 refused (closed).
  struct TCase {
    const char* name;
    std::function<void(TQueue&)> setup;
    std::function<int(TQueue&)> wait;
    std::function<void(TQueue&)> act;
    int result;
  };
  const auto full = [](TQueue& q) { AddAll(q, {1, 2}); };
  const auto empty = [](TQueue&) {};
  const auto push = [](TQueue& q) {
    auto item = std::make_unique<int>(3);
    return int(q.Push(item));
  };
  const auto pushFor = [](TQueue& q) {
    auto item = std::make_unique<int>(3);
    // timedOut starts true so the check proves PushFor cleared it on wake.
    bool timedOut = true;
    const bool queued = q.PushFor(item, kWoken, timedOut);
    EXPECT_FALSE(timedOut);
    return int(queued);
  };
  const auto pop = [](TQueue& q) {
    std::unique_ptr<int> item;
    return int(q.Pop(item));
  };
  const auto popFor = [](TQueue& q) {
    std::unique_ptr<int> item;
    const TQueueTake r = q.PopFor(item, kWoken);
    EXPECT_NE(r, TQueueTake::TimedOut);
    return int(r == TQueueTake::Item);
  };
  const auto room = [](TQueue& q) { return int(q.WaitForRoom()); };
  const auto takeOne = [](TQueue& q) {
    std::unique_ptr<int> item;
    q.TryPop(item);
  };
  const auto addOne = [](TQueue& q) { AddAll(q, {9}); };
  const auto close = [](TQueue& q) { q.Close(); };
  const auto abort = [](TQueue& q) { q.Abort(); };
  // Each case starts from a full or empty queue of capacity 2, so the wait blocks until act frees
  // a slot, adds an item, raises capacity or ends the queue; Reset leaves it open and empty, so
  // the room waiter gets 1.
  const TCase cases[] = {
      {"push on a full queue, an item taken", full, push, takeOne, 1},
      {"push on a full queue, closed", full, push, close, 0},
      {"push on a full queue, aborted (a stop)", full, push, abort, 0},
      {"timed push on a full queue, an item taken", full, pushFor, takeOne, 1},
      {"timed push on a full queue, aborted", full, pushFor, abort, 0},
      {"room on a full queue, an item taken", full, room, takeOne, 1},
      {"room on a full queue, aborted", full, room, abort, 0},
      {"room on a full queue, reset for a new run", full, room, [](TQueue& q) { q.Reset(); }, 1},
      {"room on a full queue, more capacity", full, room, [](TQueue& q) { q.SetCapacity(3); }, 1},
      {"pop on an empty queue, an item added", empty, pop, addOne, 1},
      {"pop on an empty queue, replaced", empty, pop, [](TQueue& q) { q.Replace(std::make_unique<int>(4)); },
       1},
      {"pop on an empty queue, closed", empty, pop, close, 0},
      {"pop on an empty queue, aborted", empty, pop, abort, 0},
      {"timed pop on an empty queue, an item added", empty, popFor, addOne, 1},
      {"timed pop on an empty queue, closed", empty, popFor, close, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQueue q(2);
    c.setup(q);
    auto waiter = std::async(std::launch::async, [&] { return c.wait(q); });
    // The waiter must still be blocked after kBlocked, or the case would prove nothing about
    // waking.
    ASSERT_EQ(waiter.wait_for(kBlocked), std::future_status::timeout) << "it did not wait";
    c.act(q);
    ASSERT_EQ(waiter.wait_for(kWoken), std::future_status::ready) << "it was not woken";
    // 1 means it got an item or room, 0 that the queue ended under it.
    EXPECT_EQ(waiter.get(), c.result);
  }
}

TEST(BoundedQueue, AStopWakesEveryWaitingThread) {
  for (bool producers : {false, true}) {
    SCOPED_TRACE(producers ? "producers on a full queue" : "takers on an empty queue");
    TQueue q(1);
    if (producers) AddAll(q, {1});
    std::vector<std::future<bool>> waiters;
    for (int i = 0; i < 4; ++i)
      waiters.push_back(std::async(std::launch::async, [&q, producers] {
        std::unique_ptr<int> item = std::make_unique<int>(2);
        return producers ? q.Push(item) : q.Pop(item);
      }));
    // Gives the four threads time to block; Abort refuses them even if they arrive later, so the
    // result holds either way.
    std::this_thread::sleep_for(kBlocked);
    q.Abort();
    for (auto& w : waiters) {
      ASSERT_EQ(w.wait_for(kWoken), std::future_status::ready);
      EXPECT_FALSE(w.get());
    }
  }
}

TEST(BoundedQueue, WaitsThatEndWithoutNews) {
  TQueue q(2);
  std::unique_ptr<int> item;
  // An open, empty queue reports Empty, not Closed.
  EXPECT_EQ(q.TryTake(item), TQueueTake::Empty);
  EXPECT_FALSE(q.Ready());
  EXPECT_EQ(q.PopFor(item, 5ms), TQueueTake::TimedOut);
  AddAll(q, {1, 2});
  bool timedOut = false;
  auto extra = std::make_unique<int>(3);
  // The queue is full at capacity 2, so PushFor times out, sets timedOut and leaves extra with the
  // caller.
  EXPECT_FALSE(q.PushFor(extra, 5ms, timedOut));
  EXPECT_TRUE(timedOut);
  EXPECT_NE(extra, nullptr);
  EXPECT_FALSE(q.HasRoom());
  // Ready here means items are there to take, unlike the empty queue above.
  EXPECT_TRUE(q.Ready());
}

TEST(BoundedQueue, WaitingForItemsEndsWhenEnoughAreQueuedTheQueueIsFullOrClosed) {
  struct TCase {
    const char* name;
    std::size_t capacity;
    std::initializer_list<int> queued;
    bool close;
    std::size_t want;
    bool done;
  };
  const TCase cases[] = {
      {"enough", 5, {1, 2}, false, 2, true},
      {"too few", 5, {1, 2}, false, 3, false},
      {"full", 2, {1, 2}, false, 3, true},
      {"closed", 5, {1}, true, 3, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TQueue q(c.capacity);
    AddAll(q, c.queued);
    if (c.close) q.Close();
    // done starts opposite to the expected value, so the call must write it.
    bool done = !c.done;
    // The return is the count queued; done is true when enough items came, when the queue is full
    // so no more can come (3 wanted from capacity 2), or when it is closed.
    EXPECT_EQ(q.WaitForItems(c.want, 5ms, done), c.queued.size());
    EXPECT_EQ(done, c.done);
  }
  // Woken by the item it waits for.
  TQueue q(5);
  auto waiter = std::async(std::launch::async, [&] {
    bool done = false;
    return std::make_pair(q.WaitForItems(2, kWoken, done), done);
  });
  AddAll(q, {1});
  // One item of the two asked for leaves it waiting.
  ASSERT_EQ(waiter.wait_for(kBlocked), std::future_status::timeout);
  AddAll(q, {2});
  EXPECT_EQ(waiter.get(), std::make_pair(std::size_t(2), true));
}

TEST(BoundedQueue, TheNewestRequestsReplaceWhatIsQueued) {
  TQueue q(TQueue::kUnbounded);
  AddAll(q, {1, 2, 3});
  // Replace drops 1, 2 and 3 and leaves only the new item.
  EXPECT_TRUE(q.Replace(std::make_unique<int>(4)));
  EXPECT_EQ(TakeAll(q), std::vector<int>{4});
  std::vector<std::unique_ptr<int>> batch;
  for (int v : {5, 6, 7}) batch.push_back(std::make_unique<int>(v));
  AddAll(q, {1});
  // The range form replaces the queued 1 with the whole batch, in order.
  EXPECT_TRUE(q.Replace(std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end())));
  EXPECT_EQ(TakeAll(q), (std::vector<int>{5, 6, 7}));
  q.Abort();
  // After Abort, the queue refuses a replacement too.
  EXPECT_FALSE(q.Replace(std::make_unique<int>(8)));
  // Past a capacity too, as Add.
  TQueue small(1);
  AddAll(small, {1});
  // Add queues past capacity 1 instead of waiting, so Size reaches 2 and HasRoom turns false.
  AddAll(small, {2});
  EXPECT_EQ(small.Size(), 2u);
  EXPECT_FALSE(small.HasRoom());
}

}  // namespace
}  // namespace lumetra

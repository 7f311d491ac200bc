/*
 * Tests a coroutine semaphore: acquire completes at once while permits remain and otherwise queues
 * the caller in call order. release hands a permit directly to the oldest waiter, which resumes
 * later from the event loop; with no waiter, the permit returns to the free count.
 */
#include "services/files/Semaphore.h"
#include "support/Eventually.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

using selvarin::testing::eventually;

using selvarin::services::Semaphore;

namespace {

// The coroutine records its id only after acquire resumes; the tasks are kept in a vector so they
// stay alive while suspended.
QCoro::Task<void> takePermit(Semaphore* semaphore, int id, std::vector<int>* granted) {
    co_await semaphore->acquire();
    granted->push_back(id);
}

} // namespace

TEST(Semaphore, GrantsPermitsAtOnceThenServesWaitersInCallOrder) {
    Semaphore semaphore(2);
    std::vector<int> granted;
    std::vector<QCoro::Task<void>> tasks;
    for (int id = 0; id < 5; ++id) {
        tasks.push_back(takePermit(&semaphore, id, &granted));
    }
    // With two permits, ids 0 and 1 are granted synchronously while their tasks are being created,
    // and ids 2, 3 and 4 wait.
    EXPECT_EQ(granted, (std::vector<int>{0, 1}));
    EXPECT_EQ(semaphore.freePermits(), 0);
    EXPECT_EQ(semaphore.waiting(), 3u);

    semaphore.release();
    EXPECT_EQ(semaphore.freePermits(), 0) << "the permit passes straight to the first waiter";
    EXPECT_EQ(granted.size(), 2u) << "the waiter resumes from the event loop, not inside release";
    ASSERT_TRUE(eventually([&] { return granted.size() == 3u; }));
    EXPECT_EQ(granted.back(), 2);

    semaphore.release();
    semaphore.release();
    ASSERT_TRUE(eventually([&] { return granted.size() == 5u; }));
    EXPECT_EQ(granted, (std::vector<int>{0, 1, 2, 3, 4}));

    // No waiter remains, so this release raises the free count from 0 to 1.
    semaphore.release();
    EXPECT_EQ(semaphore.freePermits(), 1);
}

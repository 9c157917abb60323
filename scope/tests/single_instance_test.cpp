// One scope at a time: a second one is refused while the first lives and
// allowed as soon as it is gone, even when it was killed.
#include "scope/app/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "scope/app/zelkan_scope_app.h"
#include "scope/tests/recording_ui.h"

namespace talvor::scope {
namespace {

using testing::RecordingUi;
using testing::TempDir;

// A child process that takes the lock, reports through a pipe and waits.
pid_t HoldLockInChild(const std::string& dir) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        SingleInstance lock;
        const char ok = lock.Acquire(dir, kProgramTitle) && lock.held() ? 'y' : 'n';
        (void)!::write(fds[1], &ok, 1);
        for (;;) ::pause();
    }
    ::close(fds[1]);
    char ok = 0;
    const bool got = ::read(fds[0], &ok, 1) == 1;
    ::close(fds[0]);
    return got && ok == 'y' ? pid : -1;
}

TEST(SingleInstanceTest, SecondInstanceRefusedUntilTheFirstIsKilled) {
    TempDir dir;
    ::setenv("TALVOR_SCOPE_LOCK_DIR", dir.path().c_str(), 1);
    const pid_t first = HoldLockInChild(dir.path().string());
    ASSERT_GT(first, 0);

    RecordingUi ui;
    ZelkanScopeApp second(ui);
    EXPECT_FALSE(second.Start({}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Another instance of this program is already running.\n");

    ::kill(first, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);

    RecordingUi ui_after;
    ZelkanScopeApp third(ui_after);
    EXPECT_TRUE(third.Start({}));
    EXPECT_TRUE(ui_after.messages.empty());
}

TEST(SingleInstanceTest, ForbidMultipleOffTakesNoLock) {
    TempDir dir;
    ::setenv("TALVOR_SCOPE_LOCK_DIR", dir.path().c_str(), 1);
    SingleInstance holder;
    ASSERT_TRUE(holder.Acquire(dir.path().string(), kProgramTitle));
    testing::WriteText(dir / "multi.ini", "ForbidMultiple = OFF\n");
    RecordingUi ui;
    ZelkanScopeApp app(ui);
    EXPECT_TRUE(app.Start({dir / "multi.ini"}));
    EXPECT_TRUE(ui.messages.empty()) << ui.All();
}

}  // namespace
}  // namespace talvor::scope

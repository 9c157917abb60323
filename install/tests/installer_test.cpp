// hookup and unhook on a private root, with the direct service manager:
// their messages, advice and exit statuses, and the service they manage.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "install/service_manager.h"
#include "platform/pid_lock.h"
#include "talvor.h"
#include "testsupport/driver_fixture.h"
#include "testsupport/driver_process.h"
#include "testsupport/run_program.h"

namespace talvor::install {
namespace {

using testing::ProgramResult;
using testing::ProgramRun;
using testing::run_program;

const std::string kBanner = "\nTALVOR Kernel Mode Driver Installation Program\n";
const std::string kUsage =
    "\nUsage: hookup baseio [basesel] \n\n"
    "       Baseio is the base IO port address set on the TALVOR board dip switch.\n"
    "       Basesel is the CPU selection port set on the PELMOR board 2nd dip switch.\n\n"
    "       Dip switch defaults are 0x280 for baseio and 0x2A0 for basesel.\n"
    "       Basesel is only valid for PELMOR boards.\n\n"
    "A typical command line is:\n\n"
    "       > hookup 0x280\n";
const std::string kUnhookUsage =
    "This function removes the TALVOR driver.\n"
    "  Usage: unhook [y]\n"
    "         if no command line 'y' is found, an interactive prompt is given\n\n"
    "Do you want to remove the TALVOR driver? (y or n):  ";

// Returns the whole file as one string. A missing or unreadable file gives an empty string rather
// than an error, so the find-based checks that use it simply fail to match.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own temporary root, passed to hookup and unhook as TALVOR_ROOT with the
// direct service manager. Registration, parameters, device and pid file all live under it, and
// TearDown deletes it.
class Installer : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "talvor-install-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern becomes the path of the created
        // directory. A nullptr means no directory was made, and the test stops here.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // As root, the service gives root up for nobody, who must reach its root.
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        // Called in both SetUp and TearDown, so each test starts and ends with the board control
        // of testing support in the same state.
        testing::reset_board_control();
    }
    void TearDown() override {
        testing::reset_board_control();
        // A test that failed halfway must not leave its service running.
        if (auto pid = service_pid(); pid && *pid > 0) {
            kill(*pid, SIGTERM);
            while (service_pid()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Some tests set TALVOR_DEVICE_DIR for TALVOR_Init in this process. Clearing it keeps a
        // later test from reaching a device directory that is about to be deleted.
        unsetenv("TALVOR_DEVICE_DIR");
        std::filesystem::remove_all(root);
    }
    // hookup's command line; run as root, the service serves as nobody, so
    // that the tests make no system user.
    static std::vector<std::string> hookup_command(std::vector<std::string> args) {
        // Example: as root, {"0x280"} becomes {"--user", "nobody", "0x280"}, and the next line
        // puts the hookup path in front. As another user only the path is added.
        if (geteuid() == 0) args.insert(args.begin(), {"--user", "nobody"});
        args.insert(args.begin(), std::string(TALVOR_BIN_DIR) + "/hookup");
        return args;
    }
    // Only hookup goes through hookup_command; any other program is just prefixed with its path in
    // TALVOR_BIN_DIR. The input text is fed to the program's stdin, which unhook's prompt reads.
    ProgramResult run(const std::string& program, std::vector<std::string> args,
                      const std::string& input = "") const {
        if (program == "hookup") {
            args = hookup_command(args);
        } else {
            args.insert(args.begin(), std::string(TALVOR_BIN_DIR) + "/" + program);
        }
        ProgramRun how;
        how.env["TALVOR_ROOT"] = root;
        how.env["TALVOR_SERVICE_MANAGER"] = "direct";
        how.directory = root;  // no talvord here: hookup finds the one beside it
        how.input = input;
        return run_program(args, how);
    }
    std::string device_dir() const { return root + "/run/talvor"; }
    // The holder of the pid lock in the device directory. An empty optional means no process holds
    // it, which the tests take as the service not running.
    std::optional<pid_t> service_pid() const {
        return platform::PidLock::holder(device_dir() + "/Talvor.pid");
    }
    std::string registration() const { return root + "/etc/talvor/Talvor.service"; }
    std::string parameters() const { return root + "/etc/talvor/Talvor.conf"; }

    // Path of the temporary directory made in SetUp. SystemdInstaller builds its fake systemctl
    // and log under it too.
    std::string root;
};

TEST_F(Installer, InstallsStartsAndServesThenUnhookStopsAndRemoves) {
    // 0x3E0 is the highest accepted address: the bad command line cases reject 0x3E1.
    auto hookup = run("hookup", {"0x3E0"});
    EXPECT_EQ(hookup.status, 0) << hookup.out << hookup.err;
    EXPECT_EQ(hookup.out, kBanner + "\nTalvor driver has been successfully installed.\n" +
                              "\nTalvor driver was started using port address 0x3E0.\n");
    EXPECT_EQ(
        read_file(parameters()).find("BaseIo = 0x3E0\nBaseSel = 0x3E0\n") == std::string::npos,
        false)
        << "one argument: BaseSel = BaseIo";
    ASSERT_TRUE(service_pid());
    // Both files are masked with 07777, so setuid, setgid and sticky bits must be clear as well as
    // write access for group and others.
    for (const std::string& file : {parameters(), registration()}) {
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u) << file << ": writable by its owner only";
    }

    // Points the library in this test process at this root's device directory, so TALVOR_Init
    // talks to the service hookup just started. Here it returns 1 when it reaches the board.
    setenv("TALVOR_DEVICE_DIR", device_dir().c_str(), 1);
    ASSERT_EQ(TALVOR_Init(), 1) << "programs reach the board through the service";
    EXPECT_EQ(TALVOR_BaseIo, 0x3E0);
    TALVOR_Close();
    // talvord --events prints the event log. The install entry must name both ports, and BaseSel
    // equals BaseIo here.
    auto events = run("talvord", {"--events"});
    EXPECT_NE(events.out.find("is installed at BaseIo 0x3E0, BaseSel 0x3E0."), std::string::npos)
        << events.out;

    // unhook looks only at the first character of its argument, so "Yes" is taken as yes.
    auto unhook = run("unhook", {"Yes"});
    EXPECT_EQ(unhook.status, 0);
    EXPECT_EQ(
        unhook.out,
        "\nTalvor driver has been stopped.\n\nTalvor driver has been successfully removed.\n");
    EXPECT_FALSE(service_pid());
    EXPECT_FALSE(std::filesystem::exists(registration()));
    EXPECT_FALSE(std::filesystem::exists(parameters())) << "the parameters go with the service";
    EXPECT_FALSE(std::filesystem::exists(device_dir() + "/Talvor"));
    // After unhook, registration, parameters and device are gone, but the event source directory
    // stays. That is why the unload event can still be read below.
    EXPECT_TRUE(std::filesystem::exists(root + "/etc/talvor/eventlog/Talvor"))
        << "the event source stays";
    EXPECT_NE(run("talvord", {"--events"}).out.find("is unloaded from BaseIo 0x3E0"),
              std::string::npos);
}

// Without systemd, a service started by root gives root up once it serves:
// no user id, group or capability of root's is left, and it still serves,
// writes its events and removes its device at stop.
TEST_F(Installer, AServiceStartedByRootServesAsItsOwnUser) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can start a service that changes user";
    auto hookup = run("hookup", {"0x300"});
    ASSERT_EQ(hookup.status, 0) << hookup.out;
    // The registration records the --user option that hookup_command passed to hookup as root.
    EXPECT_NE(read_file(registration()).find(" --user nobody"), std::string::npos);
    auto pid = service_pid();
    ASSERT_TRUE(pid);
    // The Uid and Gid lines in /proc status list the real, effective, saved and file-system ids.
    // All four must match, an empty Groups line means no supplementary groups, and an all-zero
    // CapEff means no effective capabilities.
    const std::string status = read_file("/proc/" + std::to_string(*pid) + "/status");
    EXPECT_NE(status.find("\nUid:\t65534\t65534\t65534\t65534\n"), std::string::npos) << status;
    EXPECT_NE(status.find("\nGid:\t65534\t65534\t65534\t65534\n"), std::string::npos) << status;
    EXPECT_NE(status.find("\nGroups:\t \n"), std::string::npos) << status;
    EXPECT_NE(status.find("\nCapEff:\t0000000000000000\n"), std::string::npos) << status;

    setenv("TALVOR_DEVICE_DIR", device_dir().c_str(), 1);
    ASSERT_EQ(TALVOR_Init(), 1);
    EXPECT_EQ(TALVOR_BaseIo, 0x300);
    TALVOR_Close();
    EXPECT_EQ(run("unhook", {"y"}).status, 0);
    // The service creates its device after giving up root and removes it at stop, so it must be
    // able to delete under its own user what it made.
    EXPECT_FALSE(std::filesystem::exists(device_dir() + "/Talvor")) << "removed by its own user";
    EXPECT_NE(run("talvord", {"--events"}).out.find("is unloaded from BaseIo 0x300"),
              std::string::npos);
}

TEST_F(Installer, BadCommandLinesInstallNothing) {
    // Malformed lists must get the usage text: no argument, three arguments, no 0x prefix, no
    // digits after 0x, a non-hex digit, or a second argument without 0x. Values above 0x3E0,
    // including one too large for 32 bits, get the range message for BaseIO or BaseSel instead.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, kUsage},
        {{"0x280", "0x2A0", "0x300"}, kUsage},
        {{"280"}, kUsage},
        {{"0x"}, kUsage},
        {{"0x28g"}, kUsage},
        {{"0x280", "2A0"}, kUsage},
        {{"0x3E1"}, "\nBaseIO address must be between 0x000 and 0x3E0\n"},
        {{"0x123456789"}, "\nBaseIO address must be between 0x000 and 0x3E0\n"},
        {{"0x280", "0x3E1"}, "\nBaseSel address must be between 0x000 and 0x3E0\n"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the case's last argument, or "(none)" for the empty list.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
        auto result = run("hookup", c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, kBanner + c.message);
        EXPECT_FALSE(std::filesystem::exists(registration()));
    }
    // Not even root/etc exists, so hookup rejected every case before touching anything under the
    // root.
    EXPECT_FALSE(std::filesystem::exists(root + "/etc")) << "the manager was never opened";
}

// Run as root from a downloads folder, a file named talvord there must not
// become the service: only the one beside hookup, or one named explicitly.
TEST_F(Installer, NeverTheDriverInTheCurrentDirectory) {
    std::string here = root + "/downloads";
    std::filesystem::create_directories(here);
    // If hookup ever ran this script, it would create planted-ran under root. Its absence, checked
    // below, shows it never ran.
    std::ofstream(here + "/talvord") << "#!/bin/sh\ntouch " << root << "/planted-ran\nexit 0\n";
    std::filesystem::permissions(here + "/talvord", std::filesystem::perms::owner_all);
    ProgramRun how;
    how.env["TALVOR_ROOT"] = root;
    how.env["TALVOR_SERVICE_MANAGER"] = "direct";
    how.directory = here;
    // Calls run_program directly because run() always uses root as the working directory, and this
    // case needs downloads as the current directory.
    auto hookup = run_program(hookup_command({"0x280"}), how);
    EXPECT_EQ(hookup.status, 0) << hookup.out;
    // The trailing space after talvord makes the match cover the complete binary path up to its
    // first argument.
    EXPECT_NE(
        read_file(registration()).find("ExecStart=" + std::string(TALVOR_BIN_DIR) + "/talvord "),
        std::string::npos)
        << read_file(registration());
    EXPECT_EQ(read_file(registration()).find(here), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root + "/planted-ran"));
    EXPECT_EQ(run("unhook", {"y"}).status, 0);

    // Named on purpose, by a relative path: the absolute path is registered.
    std::filesystem::create_directories(here + "/mine");
    // A copy of the real talvord, so the service named by --driver can actually start and serve.
    std::filesystem::copy_file(std::string(TALVOR_BIN_DIR) + "/talvord", here + "/mine/talvord");
    // mine/talvord is relative to the working directory here. The registration must hold it as the
    // absolute path here/mine/talvord.
    auto named = run_program(hookup_command({"--driver", "mine/talvord", "0x280"}), how);
    EXPECT_EQ(named.status, 0) << named.out;
    EXPECT_NE(read_file(registration()).find("ExecStart=" + here + "/mine/talvord "),
              std::string::npos)
        << named.out << read_file(registration());
    EXPECT_EQ(run("unhook", {"y"}).status, 0);

    // A --driver path that does not exist: exit 1, the path followed by the system error text, and
    // no registration.
    auto missing = run_program(hookup_command({"--driver", root + "/nowhere", "0x280"}), how);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find(root + "/nowhere: No such file or directory"), std::string::npos)
        << missing.out;
    EXPECT_FALSE(std::filesystem::exists(registration()));
}

TEST_F(Installer, ASecondInstallIsRefusedWithAdvice) {
    ASSERT_EQ(run("hookup", {"0x280"}).status, 0);
    // A second hookup, even with another port, is refused with code 1073 and advice. The first
    // install's 0x280 parameters are left as they were.
    auto again = run("hookup", {"0x300"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, kBanner +
                             "\nCould not create device driver service.  Error #1073\n\n"
                             "The specified service already exists.\n\n"
                             "\tNote: Use unhook.exe to clear out\n"
                             "\tthe previous version and try again.\n");
    EXPECT_NE(read_file(parameters()).find("BaseIo = 0x280"), std::string::npos)
        << "the installed service is untouched";
    EXPECT_EQ(run("unhook", {"y"}).status, 0);
}

TEST_F(Installer, APortConflictFailsTheStartWithItsAdviceAndLeavesNothingInstalled) {
    // A second driver process, given root/other and root, started before hookup and kept running,
    // so that the ports hookup asks for are already claimed.
    testing::DriverProcess other({"--base-io", "290"}, false, root + "/other", root);
    auto hookup = run("hookup", {"0x280", "0x2A0"});
    EXPECT_EQ(hookup.status, 1);
    // After the failed start hookup removes what it installed, so the success line must not appear
    // anywhere in its output.
    EXPECT_EQ(hookup.out.find("successfully installed"), std::string::npos)
        << "nothing stays installed, so nothing is said to be\n"
        << hookup.out;
    EXPECT_NE(
        hookup.out.find(kBanner + "\nFailed to start TALVOR device driver service.  Error #1450\n\n"
                                  "Insufficient system resources exist to complete the requested "
                                  "service.\n\n"
                                  "\tThis error most likely indicates that the Talvor\n"
                                  "\tdevice driver could not start because another\n"
                                  "\tdevice was using the requested port addresses.\n"),
        std::string::npos)
        << hookup.out;
    // After the event viewer advice, hookup repeats the driver's own status text, prefixed with
    // talvord.
    EXPECT_NE(hookup.out.find("\tTools > EventViewer from the Start menu.\n"
                              "\ttalvord: ports 0x280-0x29F and 0x2A0 are claimed by another "
                              "driver"),
              std::string::npos)
        << "the driver's own words" << hookup.out;
    EXPECT_NE(hookup.out.find("\nThe Talvor driver service was removed again: nothing is left "
                              "installed.\n"
                              "\tOnce the ports are free, run hookup again"),
              std::string::npos)
        << hookup.out;
    // Unlike a normal unhook, a failed install also removes the event source, so nothing at all is
    // left under etc/talvor.
    EXPECT_FALSE(service_pid());
    EXPECT_FALSE(std::filesystem::exists(device_dir() + "/Talvor")) << "no device left behind";
    EXPECT_FALSE(std::filesystem::exists(registration()));
    EXPECT_FALSE(std::filesystem::exists(parameters()));
    EXPECT_FALSE(std::filesystem::exists(root + "/etc/talvor/eventlog/Talvor"));
    // unhook exits 1 because there is no service left to open.
    EXPECT_EQ(run("unhook", {"y"}).status, 1) << "nothing to remove";
    EXPECT_TRUE(other.running());

    // Once the ports are free, the same command installs it.
    other.stop();
    auto again = run("hookup", {"0x280", "0x2A0"});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(run("unhook", {"y"}).status, 0);
}

// A root on a full or a read-only file system: the real cause, with its own
// code and text, and nothing half-written left behind.
TEST_F(Installer, AFullOrReadOnlyRootIsReportedAsSuch) {
    const std::string small = root + "/small";
    std::filesystem::create_directories(small);
    // Mounting needs privilege. Without it the test is skipped and not failed.
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    // etc/talvor is made before the filling, so the directory exists and only writing the service
    // files fails for lack of space.
    std::filesystem::create_directories(small + "/etc/talvor");
    {
        // Up to 64 blocks of 4096 bytes (256 KiB) go into a 64k tmpfs. flush after each block
        // makes a failed write show on the stream, and the loop stops at the first failure,
        // leaving the file system full.
        std::ofstream fill(small + "/filler");
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && fill; ++i) fill.write(block.data(), block.size()).flush();
    }
    ProgramRun how;
    how.env["TALVOR_ROOT"] = small;
    how.env["TALVOR_SERVICE_MANAGER"] = "direct";
    how.directory = root;
    // The full disk must give code 112 with its system text, and no partly written unit file.
    auto full = run_program(hookup_command({"0x280"}), how);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.out.find("Could not create device driver service.  Error #112\n\n"
                            "There is not enough space on the disk.\n"),
              std::string::npos)
        << full.out;
    EXPECT_FALSE(std::filesystem::exists(small + "/etc/talvor/Talvor.service"));
    // MNT_DETACH unmounts even if something still holds the mount, so the same path can be mounted
    // again below.
    umount2(small.c_str(), MNT_DETACH);

    // A fresh read-only tmpfs is empty, so not even etc/talvor can be made. hookup then fails
    // earlier, when creating the manager, with code 19.
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", MS_RDONLY, "size=64k"), 0);
    auto read_only = run_program(hookup_command({"0x280"}), how);
    EXPECT_EQ(read_only.status, 1);
    EXPECT_NE(read_only.out.find("Could not create service manager.  Error #19\n\n"
                                 "The media is write protected.\n"),
              std::string::npos)
        << read_only.out;
    umount2(small.c_str(), MNT_DETACH);
}

TEST_F(Installer, UnhookOfAStoppedServiceMakesNoStopAttempt) {
    ASSERT_EQ(run("hookup", {"0x280"}).status, 0);
    auto pid = service_pid();
    ASSERT_TRUE(pid);
    // The service is killed behind unhook's back and the lock awaited. unhook's query then finds
    // it not running, so only the removal line is printed.
    kill(*pid, SIGTERM);
    while (service_pid()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto unhook = run("unhook", {"y"});
    EXPECT_EQ(unhook.status, 0);
    EXPECT_EQ(unhook.out, "\nTalvor driver has been successfully removed.\n");
}

TEST_F(Installer, UnhookOfAMissingServiceAdvisesHookup) {
    // With nothing installed, opening the service fails with 1060, and the advice points to
    // hookup.
    auto unhook = run("unhook", {"y"});
    EXPECT_EQ(unhook.status, 1);
    EXPECT_EQ(unhook.out,
              "\nCould not open device driver service.  Error #1060\n\n"
              "The specified service does not exist as an installed service.\n\n"
              "\tThe Talvor device driver must be installed before\n"
              "\tit can be removed.  Use hookup.exe to install it.\n");
}

TEST_F(Installer, UnhookAsksAndOnlyYesRemoves) {
    ASSERT_EQ(run("hookup", {"0x280"}).status, 0);
    // An answer on the command line other than y or Y makes unhook exit 0 before printing
    // anything.
    auto no = run("unhook", {"n"});
    EXPECT_EQ(no.status, 0);
    EXPECT_EQ(no.out, "") << "an answer on the command line: no usage, no question";
    // With no argument unhook prints its usage and prompt, then reads 'n' from stdin and exits 0
    // with nothing more.
    auto asked = run("unhook", {}, "n\n");
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.out, kUnhookUsage);
    // Empty stdin makes getchar return EOF. unhook then says nothing was removed and still exits
    // 0.
    auto silent = run("unhook", {}, "");
    EXPECT_EQ(silent.status, 0);
    EXPECT_NE(silent.out.find("nothing was removed"), std::string::npos);
    EXPECT_TRUE(service_pid()) << "still installed and running";
    auto yes = run("unhook", {}, "y\n");
    EXPECT_EQ(yes.status, 0);
    EXPECT_NE(yes.out.find("successfully removed"), std::string::npos);
    EXPECT_FALSE(service_pid());
}

// The unit hookup prints is checked by systemd's own tools: it verifies,
// and its exposure stays within 2.5 for the modelled board and 4.0 for
// real ports (the service runs as its own user with nothing it does not need).
TEST(UnitFile, PassesSystemdVerificationWithALowExposure) {
    // systemd-analyze is looked for at these two paths only; the test is skipped if neither is
    // executable.
    if (access("/usr/bin/systemd-analyze", X_OK) != 0 &&
        access("/bin/systemd-analyze", X_OK) != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    // The directory is named after this process id and removed at the end of each case, then made
    // again for the next.
    auto dir = std::filesystem::temp_directory_path() / ("talvor-unit-" + std::to_string(getpid()));
    // Each case gives hookup's options, the highest exposure allowed and the capability line the
    // unit must hold: empty for the modelled board, CAP_SYS_RAWIO for real ports.
    const struct {
        std::vector<std::string> options;
        double most_exposure;
        const char* capabilities;
    } cases[] = {
        {{}, 2.5, "CapabilityBoundingSet=\n"},
        {{"--group", "dialout"}, 2.5, "CapabilityBoundingSet=\n"},
        {{"--backend", "ports"}, 4.0, "CapabilityBoundingSet=CAP_SYS_RAWIO\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "(default)" : c.options.back());
        std::filesystem::create_directories(dir);
        // --print-unit prints the unit to stdout. It runs here without TALVOR_ROOT or a service
        // manager setting.
        std::vector<std::string> args = {std::string(TALVOR_BIN_DIR) + "/hookup", "--print-unit"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto printed = run_program(args);
        ASSERT_EQ(printed.status, 0) << printed.err;
        const std::string& text = printed.out;
        EXPECT_NE(text.find("Description=Talvor DSP Device Driver\n"), std::string::npos);
        EXPECT_NE(text.find("WantedBy=multi-user.target"), std::string::npos) << "started at boot";
        EXPECT_NE(text.find("ExecStart=" + std::string(TALVOR_BIN_DIR) + "/talvord --parameters "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(c.capabilities), std::string::npos) << text;
        // The file must be named Talvor.service, the name the exposure marker below looks for.
        std::ofstream(dir / "Talvor.service") << text;
        // 2>&1 merges stderr into out, so besides exit 0 no message of verify may name the unit,
        // not even a warning.
        auto verified = run_program(
            {"/bin/sh", "-c",
             "systemd-analyze verify '" + (dir / "Talvor.service").string() + "' 2>&1"});
        EXPECT_EQ(verified.status, 0) << verified.out;
        EXPECT_EQ(verified.out.find("Talvor.service"), std::string::npos) << verified.out;
        auto security = run_program({"/bin/sh", "-c",
                                     "systemd-analyze security --offline=true --no-pager '" +
                                         (dir / "Talvor.service").string() + "' 2>&1"});
        const std::string marker = "Overall exposure level for Talvor.service: ";
        size_t at = security.out.find(marker);
        ASSERT_NE(at, std::string::npos) << security.out;
        // strtod reads the number after the marker. For example "...: 2.1 OK" gives 2.1, which
        // passes under a limit of 2.5.
        double exposure = std::strtod(security.out.c_str() + at + marker.size(), nullptr);
        EXPECT_LE(exposure, c.most_exposure) << security.out.substr(at);
        std::filesystem::remove_all(dir);
    }
    // --print-unit with a --driver that does not exist fails with exit 1 and names the path on
    // stderr.
    auto refused = run_program({std::string(TALVOR_BIN_DIR) + "/hookup", "--print-unit", "--driver",
                                "/nonexistent/talvord"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("/nonexistent/talvord"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace talvor::install

namespace talvor::install {
namespace {

// The systemd back end against a stand-in systemctl that records its
// commands and keeps the unit's state in a file.
class SystemdInstaller : public Installer {
  protected:
    // The fake systemctl appends its arguments to root/log. start fails if FAKE_START_FAILS is set
    // and otherwise writes active to the state file, and stop writes inactive. is-active prints
    // the state and succeeds only for active. show prints FAKE_ERRNO for StatusErrno, defaulting
    // to 0, and FAKE_STATUS otherwise.
    void SetUp() override {
        Installer::SetUp();
        std::filesystem::create_directories(root + "/fakebin");
        std::string script = root + "/fakebin/systemctl";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "echo \"$*\" >> \"$FAKE_DIR/log\"\n"
                                 "case \"$1\" in\n"
                                 "start) [ -n \"$FAKE_START_FAILS\" ] && exit 1\n"
                                 "       echo active > \"$FAKE_DIR/state\" ;;\n"
                                 "stop) echo inactive > \"$FAKE_DIR/state\" ;;\n"
                                 "is-active) s=$(cat \"$FAKE_DIR/state\" 2>/dev/null || "
                                 "echo inactive); echo $s; [ $s = active ] ;;\n"
                                 "show) if [ \"$3\" = StatusErrno ]; then echo "
                                 "\"${FAKE_ERRNO:-0}\"; else echo \"$FAKE_STATUS\"; fi ;;\n"
                                 "esac\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    // fakebin comes first in PATH, so the programs find the fake systemctl. start_fails makes
    // start fail and sets the errno and status text that show then reports.
    ProgramResult systemd_run(const std::string& program, std::vector<std::string> args,
                              bool start_fails = false) const {
        args.insert(args.begin(), std::string(TALVOR_BIN_DIR) + "/" + program);
        ProgramRun how;
        how.env["TALVOR_ROOT"] = root;
        how.env["TALVOR_SERVICE_MANAGER"] = "systemd";
        how.env["PATH"] = root + "/fakebin:" + std::getenv("PATH");
        how.env["FAKE_DIR"] = root;
        if (start_fails) {
            how.env["FAKE_START_FAILS"] = "1";
            how.env["FAKE_ERRNO"] = "1450";
            how.env["FAKE_STATUS"] = "ports 0x280-0x29F and 0x2A0 are claimed by another driver";
        }
        how.directory = root;
        return run_program(args, how);
    }
    // Returns the log and deletes it, so each call sees only the commands run since the previous
    // call.
    std::string commands() const {
        std::string log = read_file(root + "/log");
        std::filesystem::remove(root + "/log");
        return log;
    }
    std::string unit() const { return root + "/etc/systemd/system/Talvor.service"; }
};

TEST_F(SystemdInstaller, TheUnitIsWrittenEnabledStartedStoppedDisabledAndRemoved) {
    auto hookup = systemd_run("hookup", {"0x300", "0x340"});
    EXPECT_EQ(hookup.status, 0) << hookup.out;
    EXPECT_NE(hookup.out.find("started using port address 0x300."), std::string::npos);
    // hookup reloads, enables and then starts the unit, in that order.
    EXPECT_EQ(commands(), "daemon-reload\nenable Talvor.service\nstart Talvor.service\n");
    std::string text = read_file(unit());
    EXPECT_NE(text.find("ExecStart=" + std::string(TALVOR_BIN_DIR) + "/talvord --parameters " +
                        parameters() + "\n"),
              std::string::npos)
        << text;
    // --print-unit under the same environment prints the unit byte for byte as installed.
    EXPECT_EQ(systemd_run("hookup", {"--print-unit"}).out, text)
        << "the printed unit is the one installed";
    EXPECT_NE(read_file(parameters()).find("BaseIo = 0x300\nBaseSel = 0x340\n"), std::string::npos);

    // A second hookup is refused with code 1073. The following commands() call discards its log so
    // the unhook check sees only unhook's commands.
    EXPECT_EQ(systemd_run("hookup", {"0x300"}).out.find("Error #1073") != std::string::npos, true);
    commands();

    auto unhook = systemd_run("unhook", {"y"});
    EXPECT_EQ(unhook.status, 0);
    EXPECT_EQ(
        unhook.out,
        "\nTalvor driver has been stopped.\n\nTalvor driver has been successfully removed.\n");
    // unhook asks is-active twice, then stops, disables and reloads. The unit file and parameters
    // are gone afterwards.
    EXPECT_EQ(commands(),
              "is-active Talvor.service\nis-active Talvor.service\nstop Talvor.service\n"
              "disable Talvor.service\ndaemon-reload\n");
    EXPECT_FALSE(std::filesystem::exists(unit()));
    EXPECT_FALSE(std::filesystem::exists(parameters()));
}

TEST_F(SystemdInstaller, AFailedStartReportsTheDriversErrorAndRemovesTheUnit) {
    // start fails, so hookup reads StatusErrno and StatusText through show, then disables, reloads
    // and removes the unit and parameters.
    auto hookup = systemd_run("hookup", {"0x280"}, true);
    EXPECT_EQ(hookup.status, 1);
    EXPECT_NE(hookup.out.find("Failed to start TALVOR device driver service.  Error #1450"),
              std::string::npos)
        << hookup.out;
    EXPECT_EQ(hookup.out.find("start it with systemctl start"), std::string::npos)
        << "the unit is gone, so starting it by hand is no advice" << hookup.out;
    EXPECT_NE(hookup.out.find("\ttalvord: ports 0x280-0x29F and 0x2A0 are claimed by another "
                              "driver\n"),
              std::string::npos)
        << hookup.out;
    EXPECT_NE(hookup.out.find("nothing is left installed"), std::string::npos) << hookup.out;
    EXPECT_EQ(commands(),
              "daemon-reload\nenable Talvor.service\nstart Talvor.service\n"
              "show -p StatusErrno --value Talvor.service\n"
              "show -p StatusText --value Talvor.service\n"
              "disable Talvor.service\ndaemon-reload\n");
    EXPECT_FALSE(std::filesystem::exists(unit()));
    EXPECT_FALSE(std::filesystem::exists(parameters()));
}

}  // namespace
}  // namespace talvor::install

// hookup and unhook on a private root, with the direct service manager:
// their messages, advice and exit statuses, and the service they manage.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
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

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Installer : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "talvor-install-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        testing::reset_board_control();
    }
    void TearDown() override {
        testing::reset_board_control();
        // A test that failed halfway must not leave its service running.
        if (auto pid = service_pid(); pid && *pid > 0) {
            kill(*pid, SIGTERM);
            while (service_pid()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        unsetenv("TALVOR_DEVICE_DIR");
        std::filesystem::remove_all(root);
    }
    ProgramResult run(const std::string& program, std::vector<std::string> args,
                      const std::string& input = "") const {
        args.insert(args.begin(), std::string(TALVOR_BIN_DIR) + "/" + program);
        ProgramRun how;
        how.env["TALVOR_ROOT"] = root;
        how.env["TALVOR_SERVICE_MANAGER"] = "direct";
        how.directory = root;  // no talvord here: hookup finds the one beside it
        how.input = input;
        return run_program(args, how);
    }
    std::string device_dir() const { return root + "/run/talvor"; }
    std::optional<pid_t> service_pid() const {
        return platform::PidLock::holder(device_dir() + "/Talvor.pid");
    }
    std::string registration() const { return root + "/etc/talvor/Talvor.service"; }
    std::string parameters() const { return root + "/etc/talvor/Talvor.conf"; }

    std::string root;
};

TEST_F(Installer, InstallsStartsAndServesThenUnhookStopsAndRemoves) {
    auto hookup = run("hookup", {"0x3E0"});
    EXPECT_EQ(hookup.status, 0) << hookup.out << hookup.err;
    EXPECT_EQ(hookup.out, kBanner + "\nTalvor driver has been successfully installed.\n" +
                              "\nTalvor driver was started using port address 0x3E0.\n");
    EXPECT_EQ(
        read_file(parameters()).find("BaseIo = 0x3E0\nBaseSel = 0x3E0\n") == std::string::npos,
        false)
        << "one argument: BaseSel = BaseIo";
    ASSERT_TRUE(service_pid());

    setenv("TALVOR_DEVICE_DIR", device_dir().c_str(), 1);
    ASSERT_EQ(TALVOR_Init(), 1) << "programs reach the board through the service";
    EXPECT_EQ(TALVOR_BaseIo, 0x3E0);
    TALVOR_Close();
    auto events = run("talvord", {"--events"});
    EXPECT_NE(events.out.find("is installed at BaseIo 0x3E0, BaseSel 0x3E0."), std::string::npos)
        << events.out;

    auto unhook = run("unhook", {"Yes"});
    EXPECT_EQ(unhook.status, 0);
    EXPECT_EQ(
        unhook.out,
        "\nTalvor driver has been stopped.\n\nTalvor driver has been successfully removed.\n");
    EXPECT_FALSE(service_pid());
    EXPECT_FALSE(std::filesystem::exists(registration()));
    EXPECT_FALSE(std::filesystem::exists(parameters())) << "the parameters go with the service";
    EXPECT_FALSE(std::filesystem::exists(device_dir() + "/Talvor"));
    EXPECT_TRUE(std::filesystem::exists(root + "/etc/talvor/eventlog/Talvor"))
        << "the event source stays";
    EXPECT_NE(run("talvord", {"--events"}).out.find("is unloaded from BaseIo 0x3E0"),
              std::string::npos);
}

TEST_F(Installer, BadCommandLinesInstallNothing) {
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
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
        auto result = run("hookup", c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, kBanner + c.message);
        EXPECT_FALSE(std::filesystem::exists(registration()));
    }
    EXPECT_FALSE(std::filesystem::exists(root + "/etc")) << "the manager was never opened";
}

TEST_F(Installer, TheDriverInTheCurrentDirectoryIsTheOneInstalled) {
    std::string here = root + "/drivers";
    std::filesystem::create_directories(here);
    std::filesystem::create_symlink(std::string(TALVOR_BIN_DIR) + "/talvord", here + "/talvord");
    ProgramRun how;
    how.env["TALVOR_ROOT"] = root;
    how.env["TALVOR_SERVICE_MANAGER"] = "direct";
    how.directory = here;
    auto hookup = run_program({std::string(TALVOR_BIN_DIR) + "/hookup", "0x280"}, how);
    EXPECT_EQ(hookup.status, 0) << hookup.out;
    EXPECT_NE(read_file(registration()).find("ExecStart=" + here + "/talvord "), std::string::npos)
        << read_file(registration());
    EXPECT_EQ(run("unhook", {"y"}).status, 0);
}

TEST_F(Installer, ASecondInstallIsRefusedWithAdvice) {
    ASSERT_EQ(run("hookup", {"0x280"}).status, 0);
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

TEST_F(Installer, APortConflictFailsTheStartWithItsAdvice) {
    testing::DriverProcess other({"--base-io", "290"}, false, root + "/other", root);
    auto hookup = run("hookup", {"0x280", "0x2A0"});
    EXPECT_EQ(hookup.status, 1);
    EXPECT_NE(hookup.out.find("\nTalvor driver has been successfully installed.\n"
                              "\nFailed to start TALVOR device driver service.  Error #1450\n\n"
                              "Insufficient system resources exist to complete the requested "
                              "service.\n\n"
                              "\tThis error most likely indicates that the Talvor\n"
                              "\tdevice driver could not start because another\n"
                              "\tdevice was using the requested port addresses.\n"),
              std::string::npos)
        << hookup.out;
    EXPECT_NE(hookup.out.find("\tTools > EventViewer from the Start menu.\n"), std::string::npos);
    EXPECT_FALSE(service_pid());
    EXPECT_FALSE(std::filesystem::exists(device_dir() + "/Talvor")) << "no device left behind";

    // Stopped, so unhook removes it without trying to stop it.
    auto unhook = run("unhook", {"y"});
    EXPECT_EQ(unhook.status, 0);
    EXPECT_EQ(unhook.out, "\nTalvor driver has been successfully removed.\n");
    EXPECT_TRUE(other.running());
}

TEST_F(Installer, UnhookOfAStoppedServiceMakesNoStopAttempt) {
    ASSERT_EQ(run("hookup", {"0x280"}).status, 0);
    auto pid = service_pid();
    ASSERT_TRUE(pid);
    kill(*pid, SIGTERM);
    while (service_pid()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto unhook = run("unhook", {"y"});
    EXPECT_EQ(unhook.status, 0);
    EXPECT_EQ(unhook.out, "\nTalvor driver has been successfully removed.\n");
}

TEST_F(Installer, UnhookOfAMissingServiceAdvisesHookup) {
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
    auto no = run("unhook", {"n"});
    EXPECT_EQ(no.status, 0);
    EXPECT_EQ(no.out, "") << "an answer on the command line: no usage, no question";
    auto asked = run("unhook", {}, "n\n");
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.out, kUnhookUsage);
    auto silent = run("unhook", {}, "");
    EXPECT_EQ(silent.status, 0);
    EXPECT_NE(silent.out.find("nothing was removed"), std::string::npos);
    EXPECT_TRUE(service_pid()) << "still installed and running";
    auto yes = run("unhook", {}, "y\n");
    EXPECT_EQ(yes.status, 0);
    EXPECT_NE(yes.out.find("successfully removed"), std::string::npos);
    EXPECT_FALSE(service_pid());
}

TEST(UnitFile, PassesSystemdVerification) {
    if (access("/usr/bin/systemd-analyze", X_OK) != 0 &&
        access("/bin/systemd-analyze", X_OK) != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    auto dir = std::filesystem::temp_directory_path() / ("talvor-unit-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    ServiceConfig config;
    config.binary = std::string(TALVOR_BIN_DIR) + "/talvord";
    config.parameters = "/etc/talvor/Talvor.conf";
    std::string text = unit_file_text(config);
    EXPECT_NE(text.find("Description=Talvor DSP Device Driver\n"), std::string::npos);
    EXPECT_NE(text.find("WantedBy=multi-user.target"), std::string::npos) << "started at boot";
    std::ofstream(dir / "Talvor.service") << text;
    auto result =
        run_program({"/bin/sh", "-c",
                     "systemd-analyze verify '" + (dir / "Talvor.service").string() + "' 2>&1"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out.find("Talvor.service"), std::string::npos) << result.out;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace talvor::install

namespace talvor::install {
namespace {

// The systemd back end against a stand-in systemctl that records its
// commands and keeps the unit's state in a file.
class SystemdInstaller : public Installer {
  protected:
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
                                 "show) echo \"${FAKE_ERRNO:-0}\" ;;\n"
                                 "esac\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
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
        }
        how.directory = root;
        return run_program(args, how);
    }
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
    EXPECT_EQ(commands(), "daemon-reload\nenable Talvor.service\nstart Talvor.service\n");
    std::string text = read_file(unit());
    EXPECT_NE(text.find("ExecStart=" + std::string(TALVOR_BIN_DIR) + "/talvord --parameters " +
                        parameters() + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(read_file(parameters()).find("BaseIo = 0x300\nBaseSel = 0x340\n"), std::string::npos);

    EXPECT_EQ(systemd_run("hookup", {"0x300"}).out.find("Error #1073") != std::string::npos, true);
    commands();

    auto unhook = systemd_run("unhook", {"y"});
    EXPECT_EQ(unhook.status, 0);
    EXPECT_EQ(
        unhook.out,
        "\nTalvor driver has been stopped.\n\nTalvor driver has been successfully removed.\n");
    EXPECT_EQ(commands(),
              "is-active Talvor.service\nis-active Talvor.service\nstop Talvor.service\n"
              "disable Talvor.service\ndaemon-reload\n");
    EXPECT_FALSE(std::filesystem::exists(unit()));
    EXPECT_FALSE(std::filesystem::exists(parameters()));
}

TEST_F(SystemdInstaller, AFailedStartReportsTheDriversError) {
    auto hookup = systemd_run("hookup", {"0x280"}, true);
    EXPECT_EQ(hookup.status, 1);
    EXPECT_NE(hookup.out.find("Failed to start TALVOR device driver service.  Error #1450"),
              std::string::npos)
        << hookup.out;
    EXPECT_NE(hookup.out.find("On this machine: start it with systemctl start Talvor.service"),
              std::string::npos)
        << hookup.out;
    auto unhook = systemd_run("unhook", {"y"});
    EXPECT_EQ(unhook.out, "\nTalvor driver has been successfully removed.\n")
        << "not running: no stop attempt";
}

}  // namespace
}  // namespace talvor::install

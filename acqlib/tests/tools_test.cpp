// The C tools over the libraries, zelkan-acquire and memory_roundtrip, as a
// user runs them: bad values named with their ranges, a device that cannot
// be opened explained, a service that dies during a run.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "acqlib/tests/child_program.h"
#include "talvor.h"
#include "testsupport/driver_process.h"

namespace talvor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Overlapping matches count, because each search resumes one past the previous match's start:
// Count("aaa", "aa") is 2. An empty part matches at every position up to and including the end,
// giving text.size() + 1.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// One refused run: the tool, its arguments, and a fragment its output must contain.
struct BadArguments {
    const char* program;
    std::vector<std::string> args;
    const char* says;
};

// Refused before the board is touched: no service runs.
TEST(ToolArguments, BadValuesNameWhatIsValid) {
    // Builds "0,1,...,63". The list passes the channel parser, so the refusal must come from the
    // points limit for 64 channels.
    std::string channels64;
    for (int c = 0; c < 64; ++c) {
        if (c) channels64 += ',';
        channels64 += std::to_string(c);
    }
    // 65520 is the tool's buffer limit divided by the row size: (0x1000000 - 0x1000) / 2 = 8386560
    // bytes, and 8386560 / (2 × 64) = 65520. "12x" fails because the digits do not use up the
    // whole word. "1e-30" is a valid positive float, so it gets past the parser and is refused
    // later, by the timebase check.
    const BadArguments cases[] = {
        {ZELKAN_ACQUIRE_PATH,
         {"--points", "0"},
         "--points 0: give a whole number from 1 to 1000000"},
        {ZELKAN_ACQUIRE_PATH, {"--points", "12x"}, "give a whole number from 1 to 1000000"},
        {ZELKAN_ACQUIRE_PATH, {"--buffers", "-1"}, "give a whole number from 1 to 1000000"},
        {ZELKAN_ACQUIRE_PATH, {"--ticks", "71"}, "give a whole number from 72 to 4097"},
        {ZELKAN_ACQUIRE_PATH, {"--channels", "0,64"}, "channel numbers run from 0 to 63"},
        {ZELKAN_ACQUIRE_PATH, {"--channels", "2,x"}, "give channel numbers 0 to 63"},
        {ZELKAN_ACQUIRE_PATH, {"--channels", "1,1"}, "a channel is listed twice"},
        {ZELKAN_ACQUIRE_PATH, {"--tail", "1.5"}, "give a number from 0 to 1"},
        {ZELKAN_ACQUIRE_PATH, {"--rate", "0"}, "give a number above 0"},
        {ZELKAN_ACQUIRE_PATH, {"--rate", "fast"}, "give a number above 0"},
        {ZELKAN_ACQUIRE_PATH, {"--rate", "1e-30"}, "too low for the board's timebase"},
        {ZELKAN_ACQUIRE_PATH,
         {"--channels", channels64, "--points", "70000"},
         "with 64 channels give 1 to 65520"},
        {ZELKAN_ACQUIRE_PATH, {"--bogus"}, "unknown option --bogus (see --help)"},
        {ZELKAN_ACQUIRE_PATH, {"--points"}, "--points needs a value"},
        {MEMORY_ROUNDTRIP_PATH, {"zz"}, "\"zz\" is not a hexadecimal address"},
        {MEMORY_ROUNDTRIP_PATH, {"-5"}, "\"-5\" is not a hexadecimal address"},
        {MEMORY_ROUNDTRIP_PATH, {"1000000"}, "lies outside DSP memory: give 0 to FFFF00"},
        {MEMORY_ROUNDTRIP_PATH, {"FFFF01"}, "lies outside DSP memory"},
        {MEMORY_ROUNDTRIP_PATH, {"10", "20"}, "one address at most"},
    };
    for (const BadArguments& c : cases) {
        // The device directory does not exist. A tool that wrongly got as far as opening the
        // device would print "cannot open", which the check below rules out.
        ChildProgram program(c.program, c.args, {{"TALVOR_DEVICE_DIR=/nonexistent/talvor"}});
        // Every refusal exits with status 1.
        EXPECT_EQ(program.Wait(), 1) << c.says;
        const std::string output = program.Output();
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(output.find("cannot open"), std::string::npos) << output;
    }
}

// Each test gets its own service at speed 1, plus an environment for child programs that names
// that service's device directory.
class ToolsOnService : public ::testing::Test {
  protected:
    void SetUp() override {
        service_ = std::make_unique<DriverProcess>(std::vector<std::string>{"--speed", "1"}, false);
        env_ = {"TALVOR_DEVICE_DIR=" + service_->device_dir()};
    }
    void TearDown() override {
        // Some tests open the device in this process, so the channel is closed before the service
        // it talks to is ended.
        TALVOR_Close();
        service_.reset();
    }
    std::unique_ptr<DriverProcess> service_;
    std::vector<std::string> env_;
};

TEST_F(ToolsOnService, ARateAboveTheHighestIsClampedAndSaidSo) {
    // No --channels option is given, so the tool uses its default of 4 channels. It states the
    // rate it uses and still finishes its single buffer with status 0.
    ChildProgram acquire(ZELKAN_ACQUIRE_PATH, {"--rate", "50000", "--buffers", "1"}, {env_});
    EXPECT_EQ(acquire.Wait(), 0) << acquire.Output();
    EXPECT_NE(acquire.Output().find(
                  "--rate 50000 is above the highest rate for 4 channels: using 34722.223"),
              std::string::npos)
        << acquire.Output();
}

TEST_F(ToolsOnService, ServiceKilledMidRunIsReportedOnceAndEndsTheRun) {
    ChildProgram acquire(ZELKAN_ACQUIRE_PATH,
                         {"--buffers", "100", "--points", "100", "--rate", "1000"}, {env_});
    // Waiting until the "buffer 2 (" line appears ensures the run is under way before the service
    // is killed.
    ASSERT_TRUE(
        WaitFor([&] { return acquire.Output().find("buffer 2 (") != std::string::npos; }, 30s))
        << acquire.Output();
    ::kill(service_->pid(), SIGKILL);
    // SIGKILL gives the service no chance to close its connections. The tool must notice this and
    // exit with 1 within 30 s, not keep polling forever.
    ASSERT_EQ(acquire.Wait(30s), 1) << acquire.Output();
    const std::string output = acquire.Output();
    // The tool checks the ready state both before and after each read, and stops at the first
    // loss, so the message must appear exactly once.
    EXPECT_EQ(Count(output, "the channel to the board service was lost"), 1u) << output;
    // The -1 that a failed ready read returns must never be printed as a buffer number.
    EXPECT_EQ(output.find("DSP buffer -1"), std::string::npos) << output;
    // The run must end early, not go on through all 100 buffers.
    EXPECT_EQ(output.find("buffer 100 ("), std::string::npos) << output;
}

// The tools copied, with the kit's libraries they load, to a directory that
// every user can enter: a child run as another user must not depend on
// where the build tree lives (root may build under /root, which nobody
// else may enter).
class ReachableTools {
  public:
    // mkdtemp creates the directory with mode 0700. If it fails, dir_ stays empty and nothing is
    // copied, so Path then yields only the bare file name.
    ReachableTools() {
        std::string pattern = "/tmp/talvor-tools-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;
        dir_ = pattern;
        fs::create_directory(dir_ / "lib");
        for (const char* library : {ZELKAN_LIBRARY_PATH, VIREO_LIBRARY_PATH}) {
            fs::copy_file(library, dir_ / "lib" / fs::path(library).filename());
        }
        for (const char* program : {ZELKAN_ACQUIRE_PATH, MEMORY_ROUNDTRIP_PATH}) {
            fs::copy_file(program, dir_ / fs::path(program).filename());
        }
        // Gives the lib subdirectory and every copied file mode 0755, so that another user can
        // read the libraries and run the tools.
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
        }
        ::chmod(dir_.c_str(), 0755);
    }
    ~ReachableTools() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing if the removal fails.
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }
    std::string Path(const char* program) const {
        return (dir_ / fs::path(program).filename()).string();
    }
    // The copied tools find the copied libraries through LD_LIBRARY_PATH, not through the build
    // tree.
    std::string LibraryPath() const { return "LD_LIBRARY_PATH=" + (dir_ / "lib").string(); }

  private:
    fs::path dir_;
};

// Why the device does not open, for both tools: another program holds it,
// the service is gone, nothing was ever started, or the socket does not
// admit the user.
TEST_F(ToolsOnService, ADeviceThatDoesNotOpenIsExplained) {
    // The socket path appears in the expected messages and is the target of the chmod calls below.
    const std::string socket = service_->socket_path();
    // Runs each tool with no arguments under the given environment and child options. Each run
    // must exit with 1 and print "cannot open the TALVOR device: " followed by the text of the
    // case.
    auto expect_both_say = [&](const std::vector<std::string>& env, const ChildOptions& as,
                               const std::string& says) {
        for (const char* path : {ZELKAN_ACQUIRE_PATH, MEMORY_ROUNDTRIP_PATH}) {
            ChildOptions options = as;
            options.env = env;
            ChildProgram program(path, {}, options);
            EXPECT_EQ(program.Wait(), 1) << path;
            const std::string output = program.Output();
            EXPECT_NE(output.find("cannot open the TALVOR device: " + says), std::string::npos)
                << output;
        }
    };
    // Busy: this process holds the device.
    ::setenv("TALVOR_DEVICE_DIR", service_->device_dir().c_str(), 1);
    // While this process holds the device, each tool must name this pid as the holder. The
    // expected text ends at "(" because more text follows it.
    ASSERT_EQ(TALVOR_Open(), 1);
    expect_both_say(env_, {},
                    "the device " + socket + " (service pid " + std::to_string(service_->pid()) +
                        ") is held by pid " + std::to_string(::getpid()) + " (");
    // Released before the next case, so that only the socket's mode makes the open fail.
    TALVOR_Close();

    // Permission: a socket that admits nobody but root (and root is not us).
    ASSERT_EQ(::chmod(socket.c_str(), 0), 0);
    // Root passes the socket's mode bits, so as root the tools run as uid and gid 65534 from a
    // reachable copy. The device directory is opened to 0755 so that this user can get to the
    // socket at all.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(service_->device_dir().c_str(), 0755), 0);
        const ReachableTools tools;
        ChildOptions other;
        other.uid = other.gid = 65534;
        other.env = env_;
        other.env.push_back(tools.LibraryPath());
        for (const char* path : {ZELKAN_ACQUIRE_PATH, MEMORY_ROUNDTRIP_PATH}) {
            ChildProgram program(tools.Path(path), {}, other);
            EXPECT_EQ(program.Wait(), 1) << path;
            EXPECT_NE(program.Output().find("cannot open the TALVOR device: permission denied on "
                                            "the device socket " +
                                            socket + " (mode s---------"),
                      std::string::npos)
                << program.Output();
        }
    } else {
        expect_both_say(env_, {},
                        "permission denied on the device socket " + socket + " (mode s---------");
    }
    // Restores the mode so the next case fails for its own reason, not for lack of permission.
    ASSERT_EQ(::chmod(socket.c_str(), 0755), 0);

    // A socket left behind by a service that died.
    ::kill(service_->pid(), SIGKILL);
    // Waits until the process has gone: the socket file stays behind, but nothing accepts on it.
    ASSERT_TRUE(WaitFor([&] { return !service_->running(); }, 30s));
    expect_both_say(env_, {},
                    "nothing serves " + socket + " (left behind by a service that ended)");

    // No service ever served this directory.
    const fs::path empty = fs::path(service_->device_dir()) / "empty";
    fs::create_directory(empty);
    expect_both_say({"TALVOR_DEVICE_DIR=" + empty.string()}, {},
                    "no device socket " + (empty / "Talvor").string() + ": no service serves " +
                        empty.string() + "; start the service (talvord --device-dir " +
                        empty.string() + " &)");
}

// A board shared by a group: its members open the device without root,
// others are refused with the command that lets them in.
TEST(DeviceGroup, MembersUseTheBoardAndOthersAreToldHowToJoin) {
    // Only root can start children under another uid and gid.
    if (::geteuid() != 0) GTEST_SKIP() << "running children as other users needs root";
    const group* entry = ::getgrnam("dialout");
    const passwd* nobody = ::getpwuid(65534);
    // Skips on systems that have no dialout group or no user 65534.
    if (entry == nullptr || nobody == nullptr) GTEST_SKIP() << "no group dialout or user 65534";
    const std::string group_name = entry->gr_name;
    const int gid = static_cast<int>(entry->gr_gid);
    const std::string user = nobody->pw_name;
    // --socket-group lets members of the group pass the socket's permission check.
    DriverProcess service({"--socket-group", group_name, "--speed", "4"}, false);
    ASSERT_EQ(::chmod(service.device_dir().c_str(), 0755), 0);
    const ReachableTools tools;

    // The member runs as uid 65534 with the group's gid as its gid.
    ChildOptions member;
    member.uid = 65534;
    member.gid = gid;
    member.env = {"TALVOR_DEVICE_DIR=" + service.device_dir(), tools.LibraryPath()};
    ChildProgram works(tools.Path(MEMORY_ROUNDTRIP_PATH), {}, member);
    EXPECT_EQ(works.Wait(), 0) << works.Output();

    // A copy of the member's options with gid 65534, so the outsider is outside the group. The
    // refusal must name the group and give the usermod command for this user.
    ChildOptions outsider = member;
    outsider.gid = 65534;
    ChildProgram refused(tools.Path(MEMORY_ROUNDTRIP_PATH), {}, outsider);
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(refused.Output().find("or a member of group " + group_name), std::string::npos)
        << refused.Output();
    EXPECT_NE(refused.Output().find("to use the board without sudo, join the group: sudo "
                                    "usermod -aG " +
                                    group_name + " " + user + ", then log in again"),
              std::string::npos)
        << refused.Output();
}

}  // namespace
}  // namespace talvor::testing

// talvord's start and unload on a private root: the port parameters, the
// events it writes, and its claim on the ports.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_log.h"
#include "platform/nt_status.h"
#include "platform/port_claim.h"
#include "platform/win32_device.h"
#include "talvor.h"
#include "testsupport/driver_fixture.h"
#include "testsupport/driver_process.h"
#include "testsupport/run_program.h"

namespace talvor::driver {
namespace {

using testing::DriverProcess;
using testing::ProgramRun;
using testing::run_program;

// Each test gets a fresh temporary root holding etc/talvor, where the parameters file goes; the
// board control is reset both before and after, and the root is removed with everything under it.
class PrivateRoot : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "talvor-root-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the name of the directory
        // actually made.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directories(root + "/etc/talvor");
        testing::reset_board_control();
    }
    void TearDown() override {
        testing::reset_board_control();
        std::filesystem::remove_all(root);
    }
    std::string parameters() const { return root + "/etc/talvor/Talvor.conf"; }
    void write_parameters(const std::string& text) const { std::ofstream(parameters()) << text; }
    // One record per line of the service's event file; lines that decode_event_line rejects are
    // skipped, and a missing file gives no records.
    std::vector<platform::EventRecord> events() const {
        std::vector<platform::EventRecord> records;
        std::ifstream in(root + "/var/lib/talvor/Talvor.events");
        for (std::string line; std::getline(in, line);) {
            if (auto record = platform::decode_event_line(line)) records.push_back(*record);
        }
        return records;
    }
    // A port counts as free when a claim on it alone can be taken in the claims file under this
    // root's run/talvor.
    bool port_free(uint32_t port) const {
        return platform::PortClaim::take(root + "/run/talvor/ports.claims", {{port, 1}}).claim !=
               nullptr;
    }
    // Each service started here serves in root/dev, with the private root passed along.
    std::unique_ptr<DriverProcess> start(std::vector<std::string> args) const {
        return std::make_unique<DriverProcess>(args, false, root + "/dev", root);
    }

    std::string root;
};

TEST_F(PrivateRoot, PortsFromTheParametersAreClaimedServedAndReportedUntilUnload) {
    // The comment line and the key Other give no event, since exactly two records are expected
    // below; BaseSel without spaces around the equals sign is read too.
    write_parameters("# ports\nBaseIo = 0x300\nBaseSel=0x340\nOther = 7\n");
    auto service = start({"--parameters", parameters()});
    // Points TALVOR_Init and DevIoReadWrite at this service's device directory; unset at the end
    // of the test.
    setenv("TALVOR_DEVICE_DIR", service->device_dir().c_str(), 1);

    ASSERT_EQ(TALVOR_Init(), 1) << "the modelled board sits at the installed ports";
    TalvorBasePair pair{};
    ASSERT_EQ(DevIoReadWrite(IOCTL_TALVOR_GET_BASE, nullptr, 0, &pair, sizeof pair), 1);
    EXPECT_EQ(pair.base_io, 0x300u);
    EXPECT_EQ(pair.base_sel, 0x340u);
    // BaseIo claims 0x20 ports, 0x300 through 0x31F, and BaseSel a single port; the neighbour on
    // each side stays free.
    struct {
        uint32_t port;
        bool claimed;
    } const ports[] = {{0x2FF, false}, {0x300, true}, {0x31F, true},
                       {0x320, false}, {0x340, true}, {0x341, false}};
    for (const auto& port : ports) EXPECT_EQ(port_free(port.port), !port.claimed) << port.port;

    // Moving the pair before unload shows that the unload event names the pair set here, not the
    // installed one.
    TalvorBasePair moved{0x310, 0x350, {}};
    ASSERT_EQ(DevIoReadWrite(IOCTL_TALVOR_SET_BASE, &moved, sizeof moved, nullptr, 0), 1);
    TALVOR_Close();
    EXPECT_EQ(service->stop(), 0);
    EXPECT_TRUE(port_free(0x300)) << "unload releases the claim";
    EXPECT_TRUE(port_free(0x340));
    EXPECT_FALSE(std::filesystem::exists(root + "/dev/Talvor")) << "unload removes the device";

    auto records = events();
    // Exactly two records: the install, then the unload.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, platform::kEventInstalled);
    EXPECT_EQ(records[0].status, 0u);
    EXPECT_EQ(platform::event_text(records[0]),
              "Talvor Driver (\\Device\\Talvor0) is installed at BaseIo 0x300, BaseSel 0x340.");
    EXPECT_EQ(records[1].id, platform::kEventUnloaded);
    EXPECT_EQ(records[1].insertion, "from BaseIo 0x310, BaseSel 0x350") << "the current pair";
    unsetenv("TALVOR_DEVICE_DIR");
}

TEST_F(PrivateRoot, MissingValuesTakeTheirDefaultsWithoutAnEvent) {
    // A file with no values gives the defaults 0x280 and 0x2A0 with no default-parameters event:
    // the first record is the install.
    write_parameters("# hookup wrote nothing here\n");
    start({"--parameters", parameters()})->stop();
    auto records = events();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].id, platform::kEventInstalled);
    EXPECT_EQ(records[0].insertion, "at BaseIo 0x280, BaseSel 0x2A0");
}

TEST_F(PrivateRoot, AFileThatCannotBeReadGivesTheDefaultsAndSaysWhy) {
    // Each case makes the parameters file unusable in its own way and names the NT status the
    // default-parameters event must carry.
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        uint32_t status;
    } cases[] = {
        {"missing", [](const std::string&) {}, nt::STATUS_OBJECT_NAME_NOT_FOUND},
        {"directory", [](const std::string& path) { std::filesystem::create_directory(path); },
         nt::STATUS_FILE_IS_A_DIRECTORY},
        {"garbage", [](const std::string& path) { std::ofstream(path) << "BaseIo = 0x300\nzap\n"; },
         nt::STATUS_OBJECT_TYPE_MISMATCH},
        {"not a number", [](const std::string& path) { std::ofstream(path) << "BaseIo = 300h\n"; },
         nt::STATUS_OBJECT_TYPE_MISMATCH},
        {"a NUL inside a value",
         [](const std::string& path) {
             // sizeof text - 1 drops only the literal's terminating NUL, so the NUL inside the
             // value is written to the file.
             static const char text[] = "BaseIo = 0x300\0garbage\n";
             std::ofstream(path).write(text, sizeof text - 1);
         },
         nt::STATUS_OBJECT_TYPE_MISMATCH},
        {"a NUL inside a name",
         [](const std::string& path) {
             // Here the NUL splits the name, between Base and Io.
             static const char text[] = "Base\0Io = 0x300\n";
             std::ofstream(path).write(text, sizeof text - 1);
         },
         nt::STATUS_OBJECT_TYPE_MISMATCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts with no parameters file and no event file, so the three records
        // counted are this run's alone.
        std::filesystem::remove_all(parameters());
        std::filesystem::remove_all(root + "/var");
        c.make(parameters());
        start({"--parameters", parameters()})->stop();
        auto records = events();
        // The default-parameters event comes first, then the install at the defaults; even the
        // garbage case, whose first line is valid, falls back to 0x280 and 0x2A0.
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0].id, platform::kEventDefaultParameters);
        EXPECT_EQ(records[0].status, c.status);
        EXPECT_EQ(platform::event_text(records[0]),
                  "Talvor Driver (Talvor): using default port parameters.");
        EXPECT_EQ(records[1].insertion, "at BaseIo 0x280, BaseSel 0x2A0");
    }
}

TEST_F(PrivateRoot, APathTooLongForTheDriversBufferIsRefused) {
    // Root plus 250 characters plus .conf: the service must refuse with STATUS_NAME_TOO_LONG and
    // exit 1 before any device appears.
    std::string deep = root + "/" + std::string(250, 'p') + ".conf";
    ProgramRun run;
    // Started through run_program rather than DriverProcess so its exit status and stderr can be
    // checked.
    run.env["TALVOR_ROOT"] = root;
    auto result =
        run_program({TALVORD_PATH, "--device-dir", root + "/dev", "--parameters", deep}, run);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("STATUS_NAME_TOO_LONG"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(root + "/dev/Talvor"));
}

TEST_F(PrivateRoot, OverlappingPortsStopTheSecondServiceBeforeItMakesADevice) {
    // The first service takes the default ports, from 0x280 upward.
    auto first = start({});
    ProgramRun run;
    run.env["TALVOR_ROOT"] = root;
    // Port values here are hexadecimal without a prefix, as 3E0 shows; 0x290 falls inside the
    // first service's BaseIo range of 0x280 to 0x29F.
    auto second = run_program({TALVORD_PATH, "--device-dir", root + "/other", "--base-io", "290",
                               "--base-sel", "3E0", "--trace"},
                              run);
    EXPECT_EQ(second.status, 1);
    // The failed claim is reported with its status both as a number and by name, and the service
    // never reports serving.
    EXPECT_NE(second.err.find("IoReportResourceUsage failed with status 0xC000009A"),
              std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("STATUS_INSUFFICIENT_RESOURCES"), std::string::npos);
    EXPECT_EQ(second.err.find("serving"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(root + "/other/Talvor")) << "no device left behind";
    EXPECT_FALSE(std::filesystem::exists(root + "/other/Talvor.pid"));
    // 0x3E0 conflicted with nothing, yet no part of the refused claim is left held.
    EXPECT_TRUE(port_free(0x3E0)) << "nothing of the failed claim stays";
    EXPECT_TRUE(first->running());
}

// Modelled boards' ports exist only for their own service: private services
// on their own device directories, with no root, never conflict.
TEST_F(PrivateRoot, ModelledBoardsInTheirOwnDeviceDirectoriesDoNotCollide) {
    // Both take the default ports; each keeps its claims file in its own device directory, so
    // neither meets the other's claim.
    DriverProcess first({}, false, root + "/one", {}, false);
    DriverProcess second({}, false, root + "/two", {}, false);
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running()) << second.stderr_text();
    EXPECT_TRUE(std::filesystem::exists(root + "/one/ports.claims")) << "claimed where it lives";
    // Held there while it serves.
    EXPECT_FALSE(platform::PortClaim::take(root + "/one/ports.claims", {{0x280, 1}}).claim);
}

// A link planted where the service keeps its events is never written
// through: the file it points at stays as it was.
TEST_F(PrivateRoot, ALinkPlantedForTheEventFileIsNotFollowed) {
    // The events path is a symlink to a file outside the service's directories before the service
    // ever starts.
    std::filesystem::create_directories(root + "/var/lib/talvor");
    std::ofstream(root + "/precious") << "keep\n";
    std::filesystem::create_symlink(root + "/precious", root + "/var/lib/talvor/Talvor.events");
    start({})->stop();
    std::ifstream in(root + "/precious");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep\n");
}

// Started by root with --user, the service serves as that user; a device
// directory everyone may write to is not the service's to take.
TEST_F(PrivateRoot, ServingAsAnotherUserNeedsADirectoryOfItsOwn) {
    // Needs root; the root directory, made 0700 by mkdtemp, is opened to 0755 so the unprivileged
    // user can reach the device directory beneath it.
    if (geteuid() != 0) GTEST_SKIP() << "only root can change user";
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    auto service = start({"--user", "nobody"});
    struct stat dir {};
    ASSERT_EQ(stat(service->device_dir().c_str(), &dir), 0);
    // 65534 is the uid the test expects for nobody; the service hands its device directory to that
    // user.
    EXPECT_EQ(dir.st_uid, 65534u) << "its device directory is given to it";
    std::ifstream status("/proc/" + std::to_string(service->pid()) + "/status");
    std::string text((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
    // The Uid line of /proc status lists the real, effective, saved and filesystem uids; all four
    // must have changed.
    EXPECT_NE(text.find("\nUid:\t65534\t65534\t65534\t65534\n"), std::string::npos) << text;
    EXPECT_EQ(service->stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(service->device_dir() + "/Talvor"));

    const std::string open_dir = root + "/open";
    std::filesystem::create_directories(open_dir);
    // World-writable with the sticky bit: the service refuses it, and the directory's owner stays
    // root.
    ASSERT_EQ(chmod(open_dir.c_str(), 01777), 0);
    ProgramRun run;
    run.env["TALVOR_ROOT"] = root;
    auto refused = run_program({TALVORD_PATH, "--device-dir", open_dir, "--user", "nobody"}, run);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is writable by everyone"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(open_dir + "/Talvor")) << "no device left behind";
    struct stat after {};
    ASSERT_EQ(stat(open_dir.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 0u);

    // A device directory the user could not even enter: refused while still
    // root, so the device it made is removed again.
    const std::string closed = root + "/closed";
    std::filesystem::create_directories(closed + "/dev");
    // closed is root's and 0700, so nobody cannot pass through it to closed/dev; the refusal comes
    // while still root, after the device was made, and that device must be gone.
    ASSERT_EQ(chmod(closed.c_str(), 0700), 0);
    auto unreachable =
        run_program({TALVORD_PATH, "--device-dir", closed + "/dev", "--user", "nobody"}, run);
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_NE(unreachable.err.find("the service's user cannot reach " + closed + "/dev"),
              std::string::npos)
        << unreachable.err;
    EXPECT_FALSE(std::filesystem::exists(closed + "/dev/Talvor"));
}

TEST_F(PrivateRoot, AKilledServicesClaimDiesWithIt) {
    auto first = start({});
    // SIGKILL gives the service no chance to release anything itself, so the claim must go with
    // the process; the loop polls every 5 ms until it has exited.
    kill(first->pid(), SIGKILL);
    while (first->running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(port_free(0x280));
    // A second service under the same root, on another device directory, starts on the same
    // default ports.
    DriverProcess second({}, false, root + "/other", root);
    EXPECT_TRUE(second.running());
}

TEST_F(PrivateRoot, TheEventReaderShowsTheStart) {
    // The event reader reads this root's event file and must print the type, the event id and the
    // texts of both the install and the unload.
    start({})->stop();
    ProgramRun run;
    run.env["TALVOR_ROOT"] = root;
    auto shown = run_program({TALVORD_PATH, "--events"}, run);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("Information"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("0x40070002"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Talvor Driver (\\Device\\Talvor0) is installed at BaseIo 0x280, "
                             "BaseSel 0x2A0."),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("is unloaded from BaseIo 0x280"), std::string::npos);
}

}  // namespace
}  // namespace talvor::driver

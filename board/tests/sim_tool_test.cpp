// talvor-sim as a user runs it: program files in, stop reasons, registers
// and memory out, clear refusals of bad files and command lines.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) && defined(__linux__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#define TALVOR_TEST_SECCOMP 1
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/tests/source_program.h"
#include "board/tests/words.h"
#include "boardlib/formats/kv_formats.h"

namespace talvor::board::testing {
namespace {

struct Output {
    int status;
    std::string text;
};

class SimTool : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/talvor-sim-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write_dso(const std::string& name, uint32_t address,
                          const std::vector<uint32_t>& words) {
        formats::KvImageBuilder builder;
        builder.begin_record(address);
        for (uint32_t word : words) builder.add_word(word);
        const std::vector<uint32_t> image = builder.finish();
        return write_file(name, formats::dso_bytes(image, {}));
    }
    std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A file of `size` bytes that takes no disk space.
    std::string sparse_file(const std::string& name, off_t size) {
        const std::string path = write_file(name, {});
        EXPECT_EQ(truncate(path.c_str(), size), 0);
        return path;
    }
    static Output run(const std::string& args) {
        const std::string command = std::string(TALVOR_SIM_PATH) + " " + args + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        Output out{-1, ""};
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
        const int status = pclose(pipe);
        out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return out;
    }
    std::string dir_;
};

// r1 = 0x15; *0x100 = r1; r2 = 0x80 (1.0 as a DSP float); *0x104 = r2;
// pir = r1; then a loop on the spot.
const std::vector<uint32_t> kProgram = {Load24(R(1), 0x15),
                                        StoreDirect(R(1), 0x100),
                                        Load24(R(2), 0x80),
                                        StoreDirect(R(2), 0x104),
                                        StoreIo(R(1), isa::kIoPir, 2),
                                        Goto24(kPc, 0xFFFFF8),
                                        Nop()};

TEST_F(SimTool, RunsAKvObjectAndReportsRegistersAndMemory) {
    const std::string dso = write_dso("prog.dso", 0, kProgram);
    Output out = run("--pir --dump 100:8 --floats 104:1 " + dso);
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("stopped: program wrote PIR"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("r1  0x000015"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("pir 0x0015"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("000100  15 00 00 00 80 00 00 00"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("000104  0x00000080  1"), std::string::npos) << out.text;

    out = run(dso);  // no stop asked for: the spin ends the run
    EXPECT_EQ(out.status, 0);
    EXPECT_NE(out.text.find("program spins"), std::string::npos) << out.text;
    out = run("--until 10 " + dso);
    EXPECT_NE(out.text.find("stop address reached"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("pc 0x000010   instructions 4"), std::string::npos) << out.text;
    out = run("--count 3 " + dso);
    EXPECT_NE(out.text.find("instruction count reached"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("r2  0x000080"), std::string::npos) << out.text;
    out = run("--trace --count 2 " + dso);
    EXPECT_NE(out.text.find("000000  C0010015  r1e = 0x000015"), std::string::npos) << out.text;
}

TEST_F(SimTool, RunsAProgramAssembledByQuillon) {
    const SourceProgram program = SourceProgram::Assemble(R"(
dspf xs[4] = { 1.0, 2.0, 3.0, 4.0 };
dspf sum;
main {
    r1 = xs;
    a0 = *r1++;
    do 3 {
        a0 = a0 + *r1++;
    }
    r2 = sum;
    *r2 = a0 = a0 + a0;
    pir = r2;
}
)");
    ASSERT_TRUE(program.ok) << program.console;
    std::vector<formats::Symbol> symbols;
    for (const auto& [name, value] : program.symbols) symbols.push_back({name, value, 0});
    const std::string path = write_file("sum.dso", formats::dso_bytes(program.image, symbols));
    // Addresses by symbol: start at main, show the variable sum.
    const std::string args = "--start main --pir --floats sum:1 ";
    const Output out = run(args + path);
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("stopped: program wrote PIR"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("0x20000084  20\n"), std::string::npos) << out.text;
}

// Every engine prints the same report; TALVOR_ENGINE chooses one when
// --engine does not, and a name that is no engine is refused either way.
TEST_F(SimTool, EnginesChosenByOptionOrEnvironmentReportAlike) {
    const std::string dso = write_dso("prog.dso", 0, kProgram);
    const std::string args = "--pir --dump 100:8 " + dso;
    const Output reference = run("--engine general " + args);
    ASSERT_EQ(reference.status, 0) << reference.text;
    for (const char* engine : {"fast", "blocks", "jit"}) {
        const Output out = run(std::string("--engine ") + engine + " " + args);
        EXPECT_EQ(out.status, 0) << engine;
        EXPECT_EQ(out.text, reference.text) << engine;
        setenv("TALVOR_ENGINE", engine, 1);
        const Output by_environment = run(args);
        unsetenv("TALVOR_ENGINE");
        EXPECT_EQ(by_environment.text, reference.text) << engine;
    }
    for (const std::string bad : {"--engine turbo ", "--engine ", "--engine Jit "}) {
        const Output out = run(bad + dso);
        EXPECT_EQ(out.status, 1) << bad << out.text;
        EXPECT_NE(out.text.find("jit, blocks, fast or general"), std::string::npos) << out.text;
    }
    setenv("TALVOR_ENGINE", "turbo", 1);
    const Output bad_environment = run(dso);
    unsetenv("TALVOR_ENGINE");
    EXPECT_EQ(bad_environment.status, 1);
    EXPECT_NE(bad_environment.text.find("TALVOR_ENGINE"), std::string::npos)
        << bad_environment.text;
}

#if TALVOR_TEST_SECCOMP
// Runs talvor-sim where no shared mapping may be executable, the kind of
// memory generated code needs (a seccomp filter, set in the child before
// exec and kept across it): what a locked-down service would give.
Output RunWithoutExecutableMemory(const std::string& args) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {-1, "pipe failed"};
    const std::string command = std::string(TALVOR_SIM_PATH) + " " + args + " 2>&1";
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_fds[1], 1);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, PROT_EXEC, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[3])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, MAP_SHARED, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            std::fputs("seccomp refused\n", stdout);
            _exit(125);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(126);
    }
    close(pipe_fds[1]);
    Output out{-1, ""};
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        out.text.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Without executable memory the jit engine runs as the blocks engine: the
// run ends as on the general engine, and talvor-sim says why (once) when
// asked to be verbose.
TEST_F(SimTool, JitEngineWithoutExecutableMemoryRunsAsBlocks) {
    // A do loop long enough to be compiled where it can be, then a store
    // of its sums and a PIR write to stop.
    const std::string dso = write_dso(
        "loop.dso", 0,
        {DoCount(3, 2048), AddImmediate24(R(3), R(3), 5), CauRegister(isa::kCauXor, R(4), R(3)),
         CauRegister(isa::kCauAdd, R(5), R(4)), StoreDirect(R(5), 0x200),
         StoreIo(R(5), isa::kIoPir, 2), Goto24(kPc, 0xFFFFF8), Nop()});
    const std::string args = "--pir --dump 200:4 " + dso;
    const Output reference = run("--engine general " + args);
    ASSERT_EQ(reference.status, 0) << reference.text;
    EXPECT_EQ(run("--engine jit " + args).text, reference.text);
    const Output quiet = RunWithoutExecutableMemory("--engine jit " + args);
    if (quiet.status == 125) GTEST_SKIP() << "no seccomp filters here";
    EXPECT_EQ(quiet.status, 0) << quiet.text;
    EXPECT_EQ(quiet.text, reference.text);
    // The default engine is the jit engine: the same without --engine.
    const Output told = RunWithoutExecutableMemory("--verbose " + args);
    EXPECT_EQ(told.status, 0) << told.text;
    const std::string note = "engine jit, running as blocks: it cannot run here";
    const size_t at = told.text.find(note);
    ASSERT_NE(at, std::string::npos) << told.text;
    EXPECT_EQ(told.text.find(note, at + 1), std::string::npos) << "said more than once";
    // The note is a line of its own, before the report.
    EXPECT_EQ(told.text.substr(told.text.find('\n', at) + 1), reference.text);
}
#endif

TEST_F(SimTool, RunsACoffExecutable) {
    // File header (28 bytes, no optional header), one section header of 44
    // bytes loading the program at physical address 0x2000, then the data.
    std::vector<uint8_t> file(28 + 44);
    auto put32 = [&](size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k) file[at + k] = static_cast<uint8_t>(value >> (8 * k));
    };
    put32(0, 0x162);
    put32(4, 1);
    put32(24, 0x0002);
    std::memcpy(&file[28], ".text", 5);
    put32(28 + 8, 0x2000);
    put32(28 + 16, static_cast<uint32_t>(4 * kProgram.size()));
    put32(28 + 20, 72);
    for (uint32_t word : kProgram) {
        for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(word >> (8 * k)));
    }
    const std::string path = write_file("prog.out", file);
    Output out = run("--start 2000 --pir " + path);
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("COFF executable"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("pir 0x0015"), std::string::npos) << out.text;

    put32(28 + 16, 0x10000);  // a section running past the end of the file
    out = run(write_file("cut.out", file));
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.text.find("beyond the end of the file"), std::string::npos) << out.text;
    put32(24, 0);
    out = run(write_file("unlocated.out", file));
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.text.find("not completely located"), std::string::npos) << out.text;
}

TEST_F(SimTool, CoffSectionWithoutFileDataIsPassedOver) {
    // Two section headers: an uninitialised one (raw data at offset 0, 64 KiB)
    // and the program's code after it; the first must not stop the load.
    std::vector<uint8_t> file(28 + 2 * 44);
    auto put32 = [&](size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k) file[at + k] = static_cast<uint8_t>(value >> (8 * k));
    };
    put32(0, 0x162);
    put32(4, 2);
    put32(24, 0x0002);
    std::memcpy(&file[28], ".bss", 4);
    put32(28 + 8, 0x8000);
    put32(28 + 16, 0x10000);
    put32(28 + 20, 0);
    std::memcpy(&file[72], ".text", 5);
    put32(72 + 8, 0x2000);
    put32(72 + 16, static_cast<uint32_t>(4 * kProgram.size()));
    put32(72 + 20, 116);
    for (uint32_t word : kProgram) {
        for (int k = 0; k < 4; ++k) file.push_back(static_cast<uint8_t>(word >> (8 * k)));
    }
    const Output out = run("--start 2000 --pir " + write_file("bss.out", file));
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("pir 0x0015"), std::string::npos) << out.text;
}

TEST_F(SimTool, RefusesBadInputClearly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "no program file"},
        {"--until", "--until needs"},
        {"--count 0 x.dso", "--count needs"},
        {"--dump 100 x.dso", "--dump needs"},
        {"--until 1000000 " + write_dso("p.dso", 0, {Nop()}), "neither a symbol"},
        {"--start nosuch " + write_dso("q.dso", 0, {Nop()}), "neither a symbol"},
        {"--bogus x.dso", "unknown option"},
        {"a.dso b.dso", "only one program file"},
        {dir_ + "/missing.dso", "missing.dso"},
        {write_file("junk.bin", {1, 2, 3, 4, 5, 6, 7, 8}), "neither a KV object nor a COFF"},
        // Inputs that would be read without end, or far past any program.
        {"/dev/zero", "not a regular file"},
        {dir_, "not a regular file"},
        {sparse_file("huge.out", 33u << 20), "too large"},
    };
    for (const auto& [args, message] : cases) {
        const Output out = run(args);
        EXPECT_EQ(out.status, 1) << args;
        EXPECT_NE(out.text.find(message), std::string::npos) << args << ": " << out.text;
    }
    const Output help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.text.find("usage: talvor-sim"), std::string::npos);
}

TEST_F(SimTool, AnUndecodableWordEndsTheRunWithStatusTwo) {
    const Output out = run(write_dso("bad.dso", 0, {Nop(), 0x08000000}));
    EXPECT_EQ(out.status, 2);
    EXPECT_NE(out.text.find("undecodable instruction 0x08000000 at 0x000004"), std::string::npos)
        << out.text;
}

}  // namespace
}  // namespace talvor::board::testing

#include "rondel/program.h"

#include <new>

#include "rondel/derived.h"
#include "rondel/error_log.h"
#include "rondel/files_in_the_way.h"
#include "rondel/header_file.h"
#include "rondel/output_files.h"
#include "rondel/processor.h"
#include "rondel/report.h"
#include "rondel/settings.h"
#include "rondel/settings/tokenizer.h"
#include "rondel/text_format.h"

namespace talvor::rondel {
namespace {

constexpr int kQuit = 0;
constexpr int kFailure = 1;
constexpr int kCtrlC = 3;
constexpr int kInputEnded = -1;

void PrintUsage(std::ostream& out) {
    out << "\n  rondel file.ini     ... where a .ini file is required\n";
}

int CommandLineError(std::ostream& out, const char* message) {
    out << "COMMAND LINE ERROR: " << message << "\n";
    PrintUsage(out);
    return kFailure;
}

bool IsQuitKey(int32_t key) {
    return key == 'q' || key == 'Q';
}

// One run after the settings are read: owns the error log, the board state
// and the buffer counters.
class Run {
  public:
    Run(const Settings& settings, Environment& env)
        : s_(settings), env_(env), out_(env.console), log_(env.console, kErrorLogFile, env.now) {}

    int Execute() {
        if (s_.display_info) {
            out_ << "TALVOR/ZELKAN console acquisition program rondel, Rev {07/05/02}\n";
        }
        d_ = ComputeDerived(s_);
        // Nothing is written while a file of an earlier recording is in the way.
        if (const auto blocker = FileInTheWay(s_, BuildHeader(s_, d_), env_.now())) {
            return Fatal(*blocker);
        }
        Info("Generating RONDEL.RPT ... \n");
        switch (WriteWholeFile(kReportFile, BuildReport(s_, d_))) {
            case FileResult::kOk:
                break;
            case FileResult::kOpenFailed:
                return Fatal("unable to open RONDEL.RPT report file");
            default:
                return Fatal("unable to close RONDEL.RPT report file");
        }
        if (int status = Start(); status >= 0) return status;
        return MainLoop();
    }

  private:
    void Info(const std::string& text) {
        if (s_.display_info) out_ << text << std::flush;
    }

    int Fatal(const std::string& message) {
        log_.Error(message);
        return EndRun(kFailure);
    }

    int EndRun(int status) {
        if (board_touched_) {
            env_.board.Stop();
            env_.board.Close();
        }
        out_ << std::flush;
        return status;
    }

    // Header, board initialisation and the start key; -1 to go on running.
    int Start() {
        Info("Generating RONDEL.HDR ... \n");
        const HeaderImage header = BuildHeader(s_, d_);
        switch (WriteWholeFile(
            kHeaderFile,
            std::string_view(reinterpret_cast<const char*>(header.data()), header.size()))) {
            case FileResult::kOk:
                break;
            case FileResult::kOpenFailed:
                return Fatal("unable to open RONDEL.HDR header file");
            default:
                return Fatal("unable to write RONDEL.HDR header file");
        }
        Info("\n");
        Info(
            TrimLineEnds(Format("Initializing ZELKAN with: (see RONDEL.RPT for more details)\n\n"
                                "     TrueSamplingRate = %f Hz\n"
                                "     (total) Channels = %d\n"
                                "          TriggerType = %s\n"
                                "         SystemStatus = %s\n\n",
                                d_.true_sampling_rate, d_.channels, TriggerName(s_.trigger_type),
                                OnOff(s_.system_status))));
        if (s_.system_status) {
            board_touched_ = true;
            env_.board.SetBaseIo(s_.talvor_baseio);
            std::vector<int32_t> list;
            for (const ChannelEntry& c : s_.channels) list.push_back(c.number);
            if (env_.board.Init(d_.channels, s_.ch_buf_pts, d_.ncount,
                                static_cast<float>(s_.filter_coeff),
                                static_cast<float>(d_.filter_scale), list.data()) != 1) {
                return Fatal(WithReason("ZELKAN_Init failed, check system settings and power"));
            }
            Info("ZELKAN_Init successful\n");
        } else {
            Info("ZELKAN_Init skipped, SystemStatus = OFF\n");
        }
        Info("\n");
        try {
            buffer_.assign(static_cast<size_t>(d_.acq_buf_size), 0);
        } catch (const std::bad_alloc&) {
            return Fatal("unable to malloc PC buffer memory");
        }
        if (s_.keypress_to_run) {
            out_ << "Hit ENTER to start, q or Ctrl+C to quit (q also ends the run) ... \n"
                 << std::flush;
            const int32_t key = env_.keys.Wait();
            // With its input at an end nobody could stop the run: quit instead.
            if (key == kInputEnded) {
                out_ << "Standard input ended at the start prompt: quitting without a run, since "
                        "no q could end it (run rondel from a terminal, or set KeypressToRun = "
                        "OFF)\n";
                return EndRun(kQuit);
            }
            if (key == kCtrlC || IsQuitKey(key)) return EndRun(kQuit);
            out_ << "\n";
        }
        if (s_.system_status) {
            env_.board.Start();
            if (!env_.board.LastFailure().empty()) {
                return Fatal(WithReason("ZELKAN_Start failed"));
            }
        }
        Info(Format("Waiting %4.2f sec for first buffer ...\n", d_.buffer_time));
        return -1;
    }

    // The Part's message with the board's reason, when it gave one.
    std::string WithReason(const std::string& message) const {
        const std::string why = env_.board.LastFailure();
        return why.empty() ? message : message + ": " + why;
    }

    // A PIR value the program never writes, or a failed request: the board
    // cannot be trusted any more, whatever ExitOnError says.
    bool BoardFailed(int32_t ready) const {
        return ready < 0 || ready > 2 || !env_.board.LastFailure().empty();
    }

    // q during the run: an unfinished data file is left as it is, and said so
    // (a later run in this directory will not overwrite it).
    int Quit(const BufferProcessor& processor) {
        if (processor.block_counter() > 0) {
            Info(Format("%s keeps %u of %u blocks of an unfinished data file\n", kTempDataFile,
                        processor.block_counter(), s_.blocks));
        }
        return EndRun(kQuit);
    }

    // Ends the run after the board failed. Completed files are whole; a
    // partly filled RONDEL.TMP stays as it is and never gets a final name.
    int BoardLost(const BufferProcessor& processor, uint32_t buffers, int32_t ready) {
        std::string why = env_.board.LastFailure();
        if (why.empty()) why = Format("the board answered with PIR 0x%X", ready & 0xFFFF);
        std::string kept = Format("completed data files: %u", processor.file_counter());
        if (processor.block_counter() > 0) {
            kept += Format("; %s keeps %u of %u blocks and is not a data file", kTempDataFile,
                           processor.block_counter(), s_.blocks);
        }
        return Fatal(
            Format("%s: run stopped after %u buffers (%s)", why.c_str(), buffers, kept.c_str()));
    }

    // True when the user asked to quit.
    bool KeyCheck() { return s_.keypress_to_run && IsQuitKey(env_.keys.Check()); }

    int MainLoop() {
        BufferProcessor processor(s_, d_, out_, log_, env_.now);
        const BufferView view(buffer_, d_.channels, s_.ch_buf_pts);
        const int64_t poll_ms = PollIntervalMs(d_);
        uint32_t buffer_counter = 0;
        int32_t last_taken = 0;  // the board fills buffers 1 and 2 in turn from its start
        for (;;) {
            if (s_.system_status) {
                const int32_t ready = env_.board.IsReady();
                if (BoardFailed(ready)) return BoardLost(processor, buffer_counter, ready);
                if (ready == 0) {
                    if (KeyCheck()) return Quit(processor);
                    env_.sleep(poll_ms);
                    continue;
                }
                // A failed read leaves a buffer that is partly stale: never saved.
                env_.board.GetData(ready, buffer_.data(), d_.acq_buf_size);
                if (BoardFailed(ready)) return BoardLost(processor, buffer_counter, ready);
                // The same buffer twice in a row: the other one was filled and
                // overwritten before the PC looked, and its data is gone.
                if (ready == last_taken) {
                    log_.Error("data overflow, a buffer was lost before the PC took it");
                    if (s_.exit_on_error) return EndRun(kFailure);
                }
                last_taken = ready;
            }
            if (!processor.Process(view, buffer_counter)) return EndRun(kFailure);
            if (s_.display_data) out_ << FormatDataDisplay(view) << std::flush;
            ++buffer_counter;
            if (s_.system_status) {
                const int32_t again = env_.board.IsReady();
                if (BoardFailed(again)) return BoardLost(processor, buffer_counter, again);
                if (again != 0) {
                    log_.Error("data overflow during PC processing ...");
                    if (s_.exit_on_error) return EndRun(kFailure);
                    env_.board.Stop();
                    if (!env_.board.LastFailure().empty()) {
                        return BoardLost(processor, buffer_counter, again);
                    }
                    env_.board.Start();
                    if (!env_.board.LastFailure().empty()) {
                        return BoardLost(processor, buffer_counter, again);
                    }
                    last_taken = 0;
                }
            }
            if (KeyCheck()) return Quit(processor);
        }
    }

    const Settings& s_;
    Environment& env_;
    std::ostream& out_;
    ErrorLog log_;
    Derived d_;
    std::vector<uint8_t> buffer_;
    bool board_touched_ = false;
};

}  // namespace

int RunRondel(const std::vector<std::string>& args, Environment& env) {
    std::ostream& out = env.console;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << "rondel: records ZELKAN A/D data as set out in a settings file.\n";
        PrintUsage(out);
        out << "\nWrites RONDEL.RPT, RONDEL.HDR and the data files in the current directory;\n"
               "errors are appended to RONDEL.ERR. Press q to end a run.\n";
        return kQuit;
    }
    if (args.size() != 1) return CommandLineError(out, "wrong number of command line arguments");

    Settings settings;
    settings.file_name = args[0];
    settings::Tokenizer tokenizer(
        [&out, &settings](const settings::Tokenizer& tok, std::string_view message) {
            out << Format("ERROR[%s] : line %d : ", settings.file_name.c_str(), tok.line())
                << message << "\n"
                << std::flush;
            return false;
        });
    if (!tokenizer.Open(settings.file_name)) {
        return CommandLineError(out, "unable to open .ini file");
    }
    if (!ReadSettings(tokenizer, &settings)) return kFailure;
    // Checks of the whole file point at the statement that set the value,
    // not at the end of the file.
    const int32_t last_line = tokenizer.line();
    tokenizer.Close();
    const auto at_line = [&](const char* kind, int32_t line) {
        return Format("%s[%s] : line %d : ", kind, settings.file_name.c_str(),
                      line > 0 ? line : last_line);
    };
    if (const auto problem = CheckSizes(settings)) {
        out << at_line("ERROR", problem->line) << problem->message << "\n" << std::flush;
        return kFailure;
    }
    for (const SettingsWarning& w : CheckValues(settings, ComputeDerived(settings))) {
        out << at_line("WARNING", w.line) << w.message << "\n";
    }
    Run run(settings, env);
    return run.Execute();
}

}  // namespace talvor::rondel

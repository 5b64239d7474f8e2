// kovakrnl: the board service. It starts the board model, loads one binding of
// the board driver on it and serves the driver's device name on a socket in
// the runtime folder until SIGTERM or SIGINT; it logs to a file beside the
// socket and removes the socket when it ends. SIGUSR1 pulls the deck's cable
// out of the board and SIGUSR2 plugs it back, as a user would during a run.
// SIGHUP restarts it, as the machine restarts for a board's new video
// standard: every connection ends and the service starts again on a new
// board with the standard the device library saved.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "driver_host.h"
#include "kovadrv/kovastandard.h"
#include "kovakernel/machine.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "server.h"
#include "service_log.h"
#include "sim/board.h"

namespace {

const char kUsage[] =
    "usage: kovakrnl [options]\n"
    "  --runtime-dir DIR          where the socket and the log go ($KOVA_RUNTIME_DIR, else the user's runtime folder)\n"
    "  --binding nt|9x            the driver binding to load (nt)\n"
    "  --standard ntsc|pal        the board's video standard (the saved one, else ntsc)\n"
    "  --board-type N             0 to 3: 0 PAL and 1 NTSC boards; 2 and 3 run either standard, 2 PAL and\n"
    "                             3 NTSC (from the standard)\n"
    "  --variant-b N              the serial record's variant code B, 0 to 255 (1; 16 offers DVCPRO)\n"
    "  --tape FILE                the tape in the deck, raw DV frames (none: a blank cassette)\n"
    "  --deck deck|camera|none|no-tape   what is on the cable (deck)\n"
    "  --port 1|2                 the board port of the cable (1)\n"
    "  --response-delay-ms N      from an AV/C command to its response (2)\n"
    "  --mode-change-delay-ms N   from a transport command to the new mode (200)\n"
    "  --interim-responses        transport commands get INTERIM first\n"
    "  --busy-acks N              the deck answers busy to the next N commands (0)\n"
    "  --graphics-adapter         the machine has the graphics adapter the driver asks about\n"
    "  --contiguous-memory BYTES  the largest contiguous block the machine can give for DMA\n"
    "  --wind-speed N             frames of tape a wind passes per frame period, 1 to 300 (30)\n"
    "  --clock-rate N             the board's clock runs N times as fast as real time, 1 to 16 (1)\n"
    "signals: SIGTERM/SIGINT stop; SIGUSR1 unplugs the deck's cable, SIGUSR2 plugs it back;\n"
    "         SIGHUP restarts with the saved standard\n";

struct Options {
    bool standard_named = false;
    std::string runtime_dir;
    std::string binding = "nt";
    sim::BoardOptions board;
    kovakernel::MachineOptions machine;
};

[[noreturn]] void usage_error(const std::string& message)
{
    std::fprintf(stderr, "kovakrnl: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

long long number(const std::string& option, const char* text, long long low, long long high)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        usage_error(option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high) +
                    ", not \"" + text + "\"");
    return v;
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--runtime-dir") {
            o.runtime_dir = value();
        } else if (arg == "--binding") {
            o.binding = value();
            if (o.binding != "nt" && o.binding != "9x")
                usage_error("--binding is nt or 9x");
        } else if (arg == "--standard") {
            const std::string s = value();
            if (s != "ntsc" && s != "pal")
                usage_error("--standard is ntsc or pal");
            o.board.standard = s == "ntsc" ? sim::VideoStandard::NTSC : sim::VideoStandard::PAL;
            o.standard_named = true;
        } else if (arg == "--board-type") {
            o.board.board_type = static_cast<int>(number(arg, value(), 0, 3));
        } else if (arg == "--variant-b") {
            o.board.variant_b = static_cast<std::uint8_t>(number(arg, value(), 0, 255));
        } else if (arg == "--tape") {
            o.board.deck.tape_path = value();
        } else if (arg == "--deck") {
            const std::string d = value();
            if (d == "deck")
                o.board.deck.kind = sim::DeckKind::Deck;
            else if (d == "camera")
                o.board.deck.kind = sim::DeckKind::Camera;
            else if (d == "none")
                o.board.deck.kind = sim::DeckKind::NoDevice;
            else if (d == "no-tape")
                o.board.deck.kind = sim::DeckKind::DeckWithoutTape;
            else
                usage_error("--deck is deck, camera, none or no-tape");
        } else if (arg == "--port") {
            o.board.deck.port = static_cast<int>(number(arg, value(), 1, 2));
        } else if (arg == "--response-delay-ms") {
            o.board.deck.response_delay = number(arg, value(), 0, 60'000) * 1'000'000;
        } else if (arg == "--mode-change-delay-ms") {
            o.board.deck.mode_change_delay = number(arg, value(), 0, 60'000) * 1'000'000;
        } else if (arg == "--interim-responses") {
            o.board.deck.interim_responses = true;
        } else if (arg == "--busy-acks") {
            o.board.deck.busy_acks = static_cast<unsigned>(number(arg, value(), 0, 1000));
        } else if (arg == "--graphics-adapter") {
            o.board.graphics_adapter = true;
        } else if (arg == "--contiguous-memory") {
            o.machine.contiguous_memory =
                static_cast<std::size_t>(number(arg, value(), 0, static_cast<long long>(sim::Board::kMaxDmaBuffer)));
        } else if (arg == "--wind-speed") {
            o.board.deck.wind_speed = number(arg, value(), 1, 300);
        } else if (arg == "--clock-rate") {
            o.board.clock_rate = static_cast<double>(number(arg, value(), 1, 16));
        } else {
            usage_error("unknown option " + arg);
        }
    }
    return o;
}

// Without a standard on the command line the board starts with the one the
// device library saved; a dual-standard board runs as the type of its standard.
void choose_standard(Options& o)
{
    if (!o.standard_named) {
        const UINT saved = GetPrivateProfileInt(KOVA_INI_SECTION, KOVA_INI_STANDARD_KEY, 0, KOVA_INI_FILE);
        o.board.standard = saved == 1 ? sim::VideoStandard::PAL : sim::VideoStandard::NTSC;
    }
    if (o.board.board_type && KovaDualStandardBoard(*o.board.board_type))
        o.board.board_type = o.board.standard == sim::VideoStandard::NTSC ? 3 : 2;
}

// The service again, with the same options but the standard: the new run
// takes the saved one. Returns only when the program cannot be run.
void restart(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--standard") == 0 && i + 1 < argc) {
            ++i;
            continue;
        }
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    ::execv("/proc/self/exe", args.data());
}

// Carries the board model's faults to the log as they come.
class BoardFaults {
public:
    BoardFaults(const sim::FaultLog& faults, kovasvc::ServiceLog& log) : faults_(faults), log_(log) {}

    // Logs the faults since the last call, also on standard error if asked.
    void forward(bool to_stderr)
    {
        const std::size_t count = faults_.count();
        if (count < seen_)
            seen_ = 0; // cleared since
        if (count == seen_)
            return;
        const std::vector<std::string> kept = faults_.entries();
        const std::size_t fresh = count - seen_;
        if (fresh > kept.size())
            log_.write("board: " + std::to_string(fresh - kept.size()) + " faults came too fast to be kept");
        for (std::size_t i = kept.size() - std::min(fresh, kept.size()); i < kept.size(); ++i) {
            log_.write("board: " + kept[i]);
            if (to_stderr)
                std::fprintf(stderr, "kovakrnl: %s\n", kept[i].c_str());
        }
        seen_ = count;
    }

private:
    const sim::FaultLog& faults_;
    kovasvc::ServiceLog& log_;
    std::size_t seen_ = 0;
};

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "kovakrnl: %s\n", message.c_str());
    std::exit(1);
}

// Runs the board and its driver until a signal ends the service; true when
// it is to start again.
bool serve(const Options& options, const std::string& runtime, int signal_fd)
{
    std::string error;
    const std::string& tape = options.board.deck.tape_path;
    const std::string name = options.binding == "nt" ? "kovakrnl" : "kovakrnl.vxd";
    const std::string log_path = runtime + "/" + name + ".log";
    kovasvc::ServiceLog log;
    if (!log.open(log_path, &error))
        fail("cannot open the log " + error);

    std::unique_ptr<sim::Board> board;
    try {
        board = std::make_unique<sim::Board>(options.board);
    } catch (const std::exception& e) {
        log.write(std::string("the board model did not start: ") + e.what());
        fail(std::string("the board model did not start: ") + e.what());
    }
    // What the board found wrong at its start (a tape that is no tape, one of
    // the other standard) is said at once, here and in the log.
    BoardFaults faults(board->faults(), log);
    faults.forward(true);
    kovakernel::Machine machine(*board, options.machine);
    machine.log().set_sink([&log](const std::string& line) { log.write(line); });
    log.write("starting: binding " + options.binding + ", board type " + std::to_string(board->board_type()) + ", " +
              (options.board.standard == sim::VideoStandard::NTSC ? "NTSC" : "PAL") + ", tape " +
              (tape.empty() ? std::string("none") : tape));

    std::unique_ptr<kovasvc::DriverHost> host = options.binding == "nt" ? kovasvc::LoadNtDriver(machine, &error)
                                                                        : kovasvc::LoadVxdDriver(machine, &error);
    if (!host) {
        log.write("the driver did not load: " + error);
        fail("the driver did not load: " + error + " (see " + log_path + ")");
    }

    const std::string socket_path = runtime + "/" + host->socket_name();
    bool restarting = false;
    {
        kovasvc::Server server(machine, *host, log);
        if (!server.listen(socket_path, &error)) {
            log.write(error);
            host->unload();
            fail(error);
        }
        log.write("serving " + host->device_name() + " at " + socket_path);
        std::printf("kovakrnl: serving %s at %s\nkovakrnl: log %s\n", host->device_name().c_str(),
                    socket_path.c_str(), log_path.c_str());
        std::fflush(stdout);

        for (;;) {
            server.run(signal_fd, [&faults] { faults.forward(false); });
            signalfd_siginfo info{};
            if (read(signal_fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
                break;
            if (info.ssi_signo == SIGUSR1) {
                board->deck().unplug();
                log.write("the deck's cable is out");
            } else if (info.ssi_signo == SIGUSR2) {
                board->deck().plug();
                log.write("the deck's cable is in");
            } else {
                restarting = info.ssi_signo == SIGHUP;
                break;
            }
        }
        log.write(restarting ? "restarting with the saved standard" : "stopping");
    }
    host->unload();
    machine.interrupt().disconnect();
    machine.log().set_sink({});
    log.write("stopped");
    return restarting;
}

} // namespace

int main(int argc, char** argv)
{
    Options options = parse(argc, argv);

    if (!options.runtime_dir.empty() && setenv("KOVA_RUNTIME_DIR", options.runtime_dir.c_str(), 1) != 0)
        fail("cannot use the runtime folder " + options.runtime_dir);
    std::string error;
    const std::string runtime = KovaRuntimeDir(&error);
    if (runtime.empty())
        fail(error);
    choose_standard(options);
    const std::string& tape = options.board.deck.tape_path;
    if (!tape.empty() && access(tape.c_str(), R_OK) != 0)
        fail("cannot read the tape " + tape + ": " + std::strerror(errno));

    // Every thread the service starts (the board's clock, the interrupt, the
    // connections) inherits this mask, so that the signals reach the main
    // thread's descriptor and nothing else.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signo : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP})
        sigaddset(&signals, signo);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (signal_fd < 0)
        fail(std::string("signalfd: ") + std::strerror(errno));

    if (serve(options, runtime, signal_fd)) {
        ::close(signal_fd);
        restart(argc, argv);
        fail(std::string("cannot start again: ") + std::strerror(errno));
    }
    return 0;
}

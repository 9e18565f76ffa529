// lyrsim: the device simulator as a program, for trying the tool without a receiver.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <utility>

#include "lyr/Version.h"
#include "sim/DeviceSimulator.h"

namespace {

// Exit status for a bad command line, distinct from the 1 that main returns when it cannot listen.
constexpr int kUsageError = 2;

// Holds the whole command line before a simulator exists. ParseArguments fills it, then main
// passes the parts on: config to the constructor, the fault sets to the model and the port to
// start(). The option callbacks write into it by reference, so it must outlive the parse.
struct Options {
    uint16_t port = 55555;
    lyr::sim::SimConfig config;
    lyr::sim::MemoryFaults memoryFaults;
    lyr::sim::ScanFaults scanFaults;
    // In MiB. 0 adds no recording; the option itself accepts 1 and up, so 0 can only mean that it
    // was not given.
    uint32_t largeRecordingMib = 0;
    lyr::sim::DownloadFaults downloadFaults;
    lyr::sim::UploadFaults uploadFaults;
    // The link: a profile, and single values that replace the profile's whatever
    // their order on the command line.
    lyr::sim::LinkSettings link;
    // Empty means not given, which is different from 0: a given 0 replaces the profile's value, an
    // empty one leaves it alone. The same holds for the fields below.
    std::optional<double> linkRateMbit;
    std::optional<double> linkDelayMs;
    std::optional<double> linkJitterMs;
    // Chance per second and length in milliseconds, as ParseStall returns them.
    std::optional<std::pair<double, long>> linkStall;
    std::optional<uint64_t> seed;
};

// One minute, the upper limit for delay, jitter and stall length alike.
constexpr double kMostLinkMs = 60000;
constexpr double kMostLinkMbit = 100000;

// Accepts the text only if all of it is a number from min to max, both included. With base 10 and
// 0 to 65535, "80" gives 80, while "80x", "65536" and an empty text give nullopt. strtol itself
// allows leading spaces and a sign, and a 0x prefix with base 16.
std::optional<long> ParseNumber(const std::string& text, int base, long min, long max)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would make
    // a good number fail.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, base);
    // Empty text needs its own test: strtol returns 0 for it and leaves `end` on the terminator,
    // which would pass as a valid 0.
    if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max)
        return std::nullopt;
    return value;
}

// A numeric option: decimal, or hexadecimal where base is 16.
struct NumberOption {
    const char* name;
    const char* typeName;
    int base;
    long min;
    long max;
    // A plain function pointer, so the lambdas in the table cannot capture and get Options as an
    // argument. They run after the range check, which is why their narrowing casts keep all bits
    // of the value.
    void (*apply)(Options&, long);
    const char* help;
};

struct NumberGroup {
    const char* title;
    // Refers to the braced entries without owning them, so a group must not be kept beyond the
    // function that lists it.
    std::initializer_list<NumberOption> options;
};

// The range an option accepts, for its error message and (where it says more than
// "not negative") its help.
std::string RangeText(const NumberOption& spec)
{
    // Fixed text, because the hexadecimal options in the table share this range. One with other
    // limits needs this line changed, or its error message will be wrong.
    if (spec.base == 16)
        return "0 to FFFF";
    return std::to_string(spec.min) + " to " + std::to_string(spec.max);
}

// Registers one table row with CLI11 as a text option, so that ParseNumber does the conversion and
// every row gets base 16 support and the same error wording. The lambda runs later, inside
// app.parse(): it holds copies of the row and the name, but a reference to `options`.
void AddNumber(CLI::App& app, Options& options, const std::string& group, const NumberOption& spec)
{
    const std::string name = spec.name;
    // --port shows "(0 to 65535)" in its help, while --file-status, whose maximum is 0x7FFFFFFF,
    // and the hexadecimal options show no range.
    const bool showRange = spec.base == 10 && spec.max < 0x7FFFFFFF;
    app.add_option_function<std::string>(
           name,
           [&options, spec, name](const std::string& text) {
               const auto number = ParseNumber(text, spec.base, spec.min, spec.max);
               if (!number) {
                   const char* kind = spec.base == 16 ? "a hexadecimal number" : "a number";
                   // ValidationError is a CLI::ParseError, so ParseArguments catches it and turns
                   // it into one line and exit status 2.
                   throw CLI::ValidationError(name, "'" + text + "' is not " + kind + " from " + RangeText(spec));
               }
               spec.apply(options, *number);
           },
           std::string(spec.help) + (showRange ? " (" + RangeText(spec) + ")" : ""))
        ->type_name(spec.typeName)
        ->group(group);
}

// Registers everything but the link's options. The numeric ones come from a table, so a new one
// needs only a new row. The callbacks just store into Options; nothing reaches a simulator from
// here.
void AddOptions(CLI::App& app, Options& options)
{
    using lyr::sim::DeviceScreen;
    // The table may end with this function, since AddNumber copies the rows it registers.
    const NumberGroup groups[] = {
        {"Device",
         {
             {"--port", "N", 10, 0, 65535, [](Options& o, long v) { o.port = static_cast<uint16_t>(v); },
              "port to listen on (default 55555, 0 picks a free one)"},
             {"--identify", "CODE", 10, 0, 255, [](Options& o, long v) { o.config.identifyReply = static_cast<int>(v); },
              "answer to identify: 85 application running, 90 factory image"},
             {"--lan", "N", 10, 0, 255, [](Options& o, long v) { o.config.lanVersion = static_cast<uint8_t>(v); },
              "LAN driver version reported"},
             {"--device", "HEX", 16, 0, 0xFFFF, [](Options& o, long v) { o.config.deviceValue = static_cast<uint16_t>(v); },
              "device value reported (16 bits, hexadecimal)"},
             {"--software", "HEX", 16, 0, 0xFFFF,
              [](Options& o, long v) { o.config.softwareVersion = static_cast<int16_t>(v); },
              "application software version reported, as the version text shows it (hexadecimal, default 010)"},
             {"--clearing-ms", "N", 10, 0, 3600000, [](Options& o, long v) { o.config.clearingMs = static_cast<int>(v); },
              "how long a firmware update clears memory before it is ready"},
         }},
        {"Display scan faults (C is a column of the area, counted from 0)",
         {
             {"--scan-status", "N", 10, 1, 255, [](Options& o, long v) { o.scanFaults.status = static_cast<uint8_t>(v); },
              "answer a scan with status N instead of 0 and send no column"},
             {"--scan-wrong-size", "C", 10, 0, 799,
              [](Options& o, long v) { o.scanFaults.wrongSizeColumn = static_cast<int>(v); },
              "send column C one word too long"},
             {"--scan-bad-number", "C", 10, 0, 799,
              [](Options& o, long v) { o.scanFaults.badNumberColumn = static_cast<int>(v); },
              "send column C with the number W instead of its own"},
             {"--scan-silent-from", "C", 10, 0, 799, [](Options& o, long v) { o.scanFaults.silentFrom = static_cast<int>(v); },
              "send nothing more from column C on"},
         }},
        {"Memory-slot faults",
         {
             {"--mem-short-block", "SLOT", 10, 1, 63,
              [](Options& o, long v) { o.memoryFaults.wrongSizeSlot = static_cast<int>(v); },
              "that memory slot's block is sent one word short"},
             {"--mem-read-error", "SLOT", 10, 1, 63,
              [](Options& o, long v) { o.memoryFaults.readErrorSlot = static_cast<int>(v); },
              "an error code instead of that memory slot's block"},
             {"--mem-write-error", "SLOT", 10, 1, 63,
              [](Options& o, long v) { o.memoryFaults.writeErrorSlot = static_cast<int>(v); },
              "an error code instead of 0 when that memory slot is written"},
             {"--mem-error-code", "N", 10, 0, 255, [](Options& o, long v) { o.memoryFaults.errorCode = static_cast<int>(v); },
              "the code of those errors (default 6, NACK_RX_Data)"},
             {"--mem-silent-from", "SLOT", 10, 1, 63,
              [](Options& o, long v) { o.memoryFaults.silentFromSlot = static_cast<int>(v); },
              "no answer to reads or writes of that memory slot and every later one"},
         }},
        {"Recorder",
         {
             {"--large-recording", "MIB", 10, 1, 65536,
              [](Options& o, long v) { o.largeRecordingMib = static_cast<uint32_t>(v); },
              "add a sample recording of MIB MiB at the end of the list (64: the large one)"},
             {"--file-status", "CODE", 10, 0, 0x7FFFFFFF,
              [](Options& o, long v) { o.downloadFaults.headerStatus = static_cast<int>(v); },
              "answer every file request with this status word (4, 6) instead of the header"},
             {"--wrong-sequence-at", "N", 10, 0, 0x7FFFFFFF,
              [](Options& o, long v) { o.downloadFaults.wrongSequenceAtBlock = static_cast<int>(v); },
              "data block N (from 0) carries the sequence number of the block after it"},
             {"--silent-from-block", "N", 10, 0, 0x7FFFFFFF,
              [](Options& o, long v) { o.downloadFaults.silentFromBlock = static_cast<int>(v); },
              "from data block N on nothing more is sent"},
             {"--close-at-block", "N", 10, 0, 0x7FFFFFFF,
              [](Options& o, long v) { o.downloadFaults.closeAtBlock = static_cast<int>(v); },
              "the connection is closed instead of sending data block N"},
             {"--refuse-upload-at", "N", 10, 0, 0x7FFFFFFF,
              [](Options& o, long v) { o.uploadFaults.refuseAtCheck = static_cast<int>(v); },
              "refuse an upload at check point N (0: the announcement, n: after 1024 * n bytes)"},
             {"--upload-refusal", "CODE", 10, 0, 0x7FFFFFFF,
              [](Options& o, long v) { o.uploadFaults.refusalCode = static_cast<int>(v); },
              "the refusal code (default 6)"},
         }},
    };
    for (const NumberGroup& group : groups) {
        for (const NumberOption& spec : group.options)
            AddNumber(app, options, group.title, spec);
    }
    // Help lists it last among the device's options.
    app.add_option_function<std::string>(
           "--screen",
           [&options](const std::string& mode) {
               // CLI11 runs the IsMember check below before this callback, so a mode other than
               // "vga" can only be "wvga".
               options.config.screenMode = mode == "vga" ? DeviceScreen::Mode::Vga : DeviceScreen::Mode::Wvga;
           },
           "screen of 800 x 480 (wvga, default) or 640 x 480 (vga) pixels")
        ->type_name("MODE")
        ->check(CLI::IsMember({"wvga", "vga"}))
        ->group(groups[0].title);
    // Bound straight to the field: without the flag it keeps the default from SimConfig.
    app.add_flag("--screen-motion", options.config.screenMotion,
                 "the screen moves: a block and a frame counter change with every completed scan")
        ->group(groups[0].title);
}

// Rounds to the nearest microsecond: 0.25 ms gives 250, and 0.0004 ms gives 0.
std::chrono::microseconds Microseconds(double ms)
{
    return std::chrono::microseconds(std::llround(ms * 1000));
}

// "CHANCE:MS": the chance of a stall in each second (0 to 1) and its length.
std::optional<std::pair<double, long>> ParseStall(const std::string& text)
{
    // Split at the first colon: "0.1:500" gives 0.1 and 500, while "0.1:5:0" fails because "5:0"
    // is not a number.
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const std::string chanceText = text.substr(0, colon);
    const double chance = std::strtod(chanceText.c_str(), &end);
    // The range is tested in this negated form so that "nan", which strtod accepts, is refused
    // too: comparisons with NaN are false.
    if (chanceText.empty() || *end != '\0' || !(chance >= 0 && chance <= 1))
        return std::nullopt;
    // Whole milliseconds only, so "0.1:2.5" is refused.
    const auto length = ParseNumber(text.substr(colon + 1), 10, 0, static_cast<long>(kMostLinkMs));
    if (!length)
        return std::nullopt;
    return std::pair{chance, *length};
}

// Registers one link option in milliseconds, fractions allowed. The lambda keeps a reference to
// `into`, which must therefore still exist during the parse. The range is checked first, so `into`
// ends up with 0 to 60000 or stays empty.
void AddMilliseconds(CLI::App& app, const char* name, std::optional<double>& into, const char* help)
{
    app.add_option_function<double>(
           name, [&into](double ms) { into = ms; }, help)
        ->type_name("MS")
        ->check(CLI::Range(0.0, kMostLinkMs))
        ->group("Link");
}

// Registers the link's options. The profile and the single values go to separate fields here and
// are only combined by ResolvedLink, after the parse.
void AddLinkOptions(CLI::App& app, Options& options)
{
    // The result is dereferenced without a test because the check below lets only names from
    // LinkProfileNames() reach the lambda.
    app.add_option_function<std::string>(
           "--link", [&options](const std::string& name) { options.link = *lyr::sim::LinkProfile(name); },
           lyr::sim::LinkProfileHelp())
        ->type_name("PROFILE")
        ->check(CLI::IsMember(lyr::sim::LinkProfileNames()))
        ->group("Link");
    app.add_option_function<double>(
           "--link-rate", [&options](double mbit) { options.linkRateMbit = mbit; },
           "limit what the device sends to MBIT Mbit/s (0: no limit)")
        ->type_name("MBIT")
        ->check(CLI::Range(0.0, kMostLinkMbit))
        ->group("Link");
    AddMilliseconds(app, "--link-delay", options.linkDelayMs, "one-way delay in each direction");
    AddMilliseconds(app, "--link-jitter", options.linkJitterMs,
                    "each way's delay varies by up to MS either side (the byte stream keeps its order)");
    app.add_option_function<std::string>(
           "--link-stall",
           [&options](const std::string& text) {
               // A failed parse stores an empty value and then throws, which ends app.parse()
               // before ResolvedLink can run.
               options.linkStall = ParseStall(text);
               if (!options.linkStall)
                   throw CLI::ValidationError("--link-stall", "'" + text + "' is not CHANCE:MS (CHANCE from 0 to 1)");
           },
           "in each second the device's sending pauses for MS with this chance (0 to 1); 0:0 none")
        ->type_name("CHANCE:MS")
        ->group("Link");
    // Read as uint64_t and not through ParseNumber, whose long cannot hold the upper half of the
    // seeds.
    app.add_option_function<uint64_t>(
           "--seed", [&options](uint64_t seed) { options.seed = seed; },
           "seed of the link's random choices (jitter, stalls): the same seed, the same run (default 1)")
        ->type_name("N")
        ->group("Link");
}

// The profile with the single values given over it.
lyr::sim::LinkSettings ResolvedLink(const Options& options)
{
    // A copy of the chosen profile, or of the LinkSettings defaults when --link was not given.
    lyr::sim::LinkSettings link = options.link;
    if (options.linkRateMbit)
        link.rateMbit = *options.linkRateMbit;
    if (options.linkDelayMs)
        link.delay = Microseconds(*options.linkDelayMs);
    if (options.linkJitterMs)
        link.jitter = Microseconds(*options.linkJitterMs);
    // Chance and length come from one option and are replaced together, so "0:0" also overrides
    // the stalls of a profile.
    if (options.linkStall) {
        link.stallChancePerSecond = options.linkStall->first;
        link.stallLength = std::chrono::milliseconds(options.linkStall->second);
    }
    if (options.seed)
        link.seed = *options.seed;
    return link;
}

// The recorder's options act on the device model once the simulator exists.
void ApplyRecorderOptions(lyr::sim::DeviceSimulator& simulator, const Options& options)
{
    simulator.withModel([&options](lyr::sim::DeviceModel& model) {
        lyr::sim::RecorderExchange& recorder = model.recorder();
        recorder.setDownloadFaults(options.downloadFaults);
        recorder.setUploadFaults(options.uploadFaults);
        // Added at the end, so the recordings already in the list keep their places.
        if (options.largeRecordingMib > 0)
            recorder.recordings().push_back(lyr::sim::LargeRecording(options.largeRecordingMib));
    });
}

// One line: CLI11 spreads some messages over several.
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Fills `options` from the command line; an exit status when the program ends here
// (help, version, a usage error).
std::optional<int> ParseArguments(int argc, char** argv, Options& options)
{
    CLI::App app("Plays the receiver's side of the link on 127.0.0.1 until SIGINT or SIGTERM.", "lyrsim");
    // With --version, parse() throws CallForVersion, which carries this text to the handler below.
    app.set_version_flag("--version", std::string("lyrsim ") + lyr::kVersion);
    // As before CLI11: an option given twice takes its last value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // CLI11 copies the defaults into an option when it is added, so the policy above has to be set
    // before these two calls.
    AddOptions(app, options);
    AddLinkOptions(app, options);
    // Help and version arrive as exceptions as well. Both derive from CLI::ParseError, so their
    // handlers must come before the general one, or they would be reported as usage errors with
    // status 2.
    try {
        app.parse(argc, argv);
        // Has to wait until the whole command line is read, because a single value may come before
        // or after the profile it overrides.
        options.config.link = ResolvedLink(options);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        // Errors go to stderr, while help and version text go to stdout.
        std::cerr << "lyrsim: " << OneLine(error.what()) << "\nRun 'lyrsim --help' for usage.\n";
        return kUsageError;
    }
    return std::nullopt;
}

}  // namespace

// Runs the simulator until SIGINT or SIGTERM. Exit status is 0 after help, version or a normal
// stop, 1 when the port cannot be opened and 2 for a bad command line.
int main(int argc, char** argv)
{
    Options options;
    if (const auto status = ParseArguments(argc, argv, options))
        return *status;

    // Blocked before the server thread starts, so only sigwait() below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // sigwait() also needs them blocked: with the default action, a signal would end the process
    // before stop() could run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    lyr::sim::DeviceSimulator simulator(options.config);
    // Faults and recordings are set before start(), so the first client already meets them.
    simulator.withModel([&](lyr::sim::DeviceModel& model) {
        model.setMemoryFaults(options.memoryFaults);
        model.setScanFaults(options.scanFaults);
    });
    ApplyRecorderOptions(simulator, options);
    // Log lines go to stderr, which leaves stdout to the listening line.
    simulator.setLogger([](const std::string& line) { std::cerr << "lyrsim: " << line << std::endl; });
    if (!simulator.start(options.port)) {
        std::cerr << "lyrsim: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    // Asks the simulator for the port, because with --port 0 options.port is still 0. std::endl
    // flushes, so a script reading through a pipe sees the line at once.
    std::cout << "lyrsim listening on 127.0.0.1:" << simulator.port() << std::endl;

    int signal = 0;
    // The main thread sleeps here. Which signal came is not looked at, since both lead to the same
    // stop.
    sigwait(&stopSignals, &signal);
    simulator.stop();
    return 0;
}

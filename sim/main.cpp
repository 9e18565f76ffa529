// lyrsim: the device simulator as a program, for trying the tool without a receiver.
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "sim/DeviceSimulator.h"

namespace {

constexpr std::string_view kUsage =
    "usage: lyrsim [--port N] [--identify 85|90] [--lan N] [--device HEX] [--software HEX]\n"
    "              [--clearing-ms N] [--screen wvga|vga] [--scan-status N] [--scan-wrong-size C]\n"
    "              [--scan-bad-number C] [--scan-silent-from C] [--mem-short-block SLOT]\n"
    "              [--mem-read-error SLOT] [--mem-write-error SLOT] [--mem-error-code N]\n"
    "              [--mem-silent-from SLOT] [--large-recording MIB] [--file-status CODE]\n"
    "              [--wrong-sequence-at N] [--silent-from-block N] [--close-at-block N]\n"
    "              [--refuse-upload-at N] [--upload-refusal CODE] [--help]\n"
    "Plays the receiver's side of the link on 127.0.0.1 until SIGINT or SIGTERM.\n"
    "  --port N         port to listen on (default 55555, 0 picks a free one)\n"
    "  --identify CODE  answer to identify: 85 application running, 90 factory image\n"
    "  --lan N          LAN driver version reported (0..255)\n"
    "  --device HEX     device value reported (16 bits, hexadecimal)\n"
    "  --software HEX   application software version reported, as the version text shows it (default 010)\n"
    "  --clearing-ms N  how long a firmware update clears memory before it is ready\n"
    "  --screen MODE    screen of 800 x 480 (wvga, default) or 640 x 480 (vga) pixels\n"
    "Display scan faults (C is a column of the area, counted from 0):\n"
    "  --scan-status N       answer a scan with status N instead of 0 and send no column\n"
    "  --scan-wrong-size C   send column C one word too long\n"
    "  --scan-bad-number C   send column C with the number W instead of its own\n"
    "  --scan-silent-from C  send nothing more from column C on\n"
    "Memory-slot faults:\n"
    "  --mem-short-block SLOT   that memory slot's block is sent one word short\n"
    "  --mem-read-error SLOT    an error code instead of that memory slot's block\n"
    "  --mem-write-error SLOT   an error code instead of 0 when that memory slot is written\n"
    "  --mem-error-code N       the code of those errors (default 6, NACK_RX_Data)\n"
    "  --mem-silent-from SLOT   no answer to reads or writes of that memory slot and every later one\n"
    "Recorder:\n"
    "  --large-recording MIB    add a sample recording of MIB MiB at the end of the list (64: the large one)\n"
    "  --file-status CODE       answer every file request with this status word (4, 6) instead of the header\n"
    "  --wrong-sequence-at N    data block N (from 0) carries the sequence number of the block after it\n"
    "  --silent-from-block N    from data block N on nothing more is sent\n"
    "  --close-at-block N       the connection is closed instead of sending data block N\n"
    "  --refuse-upload-at N     refuse an upload at check point N (0: the announcement, n: after 1024 * n bytes)\n"
    "  --upload-refusal CODE    the refusal code (default 6)\n";

struct Options {
    uint16_t port = 55555;
    lyr::sim::SimConfig config;
    lyr::sim::MemoryFaults memoryFaults;
    lyr::sim::ScanFaults scanFaults;
    uint32_t largeRecordingMib = 0;
    lyr::sim::DownloadFaults downloadFaults;
    lyr::sim::UploadFaults uploadFaults;
    bool help = false;
};

std::optional<long> ParseNumber(const std::string& text, int base, long min, long max)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, base);
    if (text.empty() || *end != '\0' || errno != 0 || value < min || value > max)
        return std::nullopt;
    return value;
}

struct OptionSpec {
    std::string_view name;
    int base;
    long min;
    long max;
    void (*apply)(Options&, long);
};

constexpr OptionSpec kOptions[] = {
    {"--port", 10, 0, 65535, [](Options& o, long v) { o.port = static_cast<uint16_t>(v); }},
    {"--identify", 10, 0, 255, [](Options& o, long v) { o.config.identifyReply = static_cast<int>(v); }},
    {"--lan", 10, 0, 255, [](Options& o, long v) { o.config.lanVersion = static_cast<uint8_t>(v); }},
    {"--device", 16, 0, 0xFFFF, [](Options& o, long v) { o.config.deviceValue = static_cast<uint16_t>(v); }},
    {"--software", 16, 0, 0xFFFF, [](Options& o, long v) { o.config.softwareVersion = static_cast<int16_t>(v); }},
    {"--clearing-ms", 10, 0, 3600000, [](Options& o, long v) { o.config.clearingMs = static_cast<int>(v); }},
    {"--mem-short-block", 10, 1, 63, [](Options& o, long v) { o.memoryFaults.wrongSizeSlot = static_cast<int>(v); }},
    {"--mem-read-error", 10, 1, 63, [](Options& o, long v) { o.memoryFaults.readErrorSlot = static_cast<int>(v); }},
    {"--mem-write-error", 10, 1, 63, [](Options& o, long v) { o.memoryFaults.writeErrorSlot = static_cast<int>(v); }},
    {"--mem-error-code", 10, 0, 255, [](Options& o, long v) { o.memoryFaults.errorCode = static_cast<int>(v); }},
    {"--mem-silent-from", 10, 1, 63, [](Options& o, long v) { o.memoryFaults.silentFromSlot = static_cast<int>(v); }},
    {"--scan-status", 10, 1, 255, [](Options& o, long v) { o.scanFaults.status = static_cast<uint8_t>(v); }},
    {"--scan-wrong-size", 10, 0, 799, [](Options& o, long v) { o.scanFaults.wrongSizeColumn = static_cast<int>(v); }},
    {"--scan-bad-number", 10, 0, 799, [](Options& o, long v) { o.scanFaults.badNumberColumn = static_cast<int>(v); }},
    {"--scan-silent-from", 10, 0, 799, [](Options& o, long v) { o.scanFaults.silentFrom = static_cast<int>(v); }},
    {"--large-recording", 10, 1, 65536, [](Options& o, long v) { o.largeRecordingMib = static_cast<uint32_t>(v); }},
    {"--file-status", 10, 0, 0x7FFFFFFF, [](Options& o, long v) { o.downloadFaults.headerStatus = static_cast<int>(v); }},
    {"--wrong-sequence-at", 10, 0, 0x7FFFFFFF, [](Options& o, long v) { o.downloadFaults.wrongSequenceAtBlock = static_cast<int>(v); }},
    {"--silent-from-block", 10, 0, 0x7FFFFFFF, [](Options& o, long v) { o.downloadFaults.silentFromBlock = static_cast<int>(v); }},
    {"--close-at-block", 10, 0, 0x7FFFFFFF, [](Options& o, long v) { o.downloadFaults.closeAtBlock = static_cast<int>(v); }},
    {"--refuse-upload-at", 10, 0, 0x7FFFFFFF, [](Options& o, long v) { o.uploadFaults.refuseAtCheck = static_cast<int>(v); }},
    {"--upload-refusal", 10, 0, 0x7FFFFFFF, [](Options& o, long v) { o.uploadFaults.refusalCode = static_cast<int>(v); }},
};

// Options whose value is one of a few words.
struct WordOptionSpec {
    std::string_view name;
    std::string_view word;
    void (*apply)(Options&);
};

constexpr WordOptionSpec kWordOptions[] = {
    {"--screen", "wvga", [](Options& o) { o.config.screenMode = lyr::sim::DeviceScreen::Mode::Wvga; }},
    {"--screen", "vga", [](Options& o) { o.config.screenMode = lyr::sim::DeviceScreen::Mode::Vga; }},
};

// The recorder's options act on the device model once the simulator exists.
void ApplyRecorderOptions(lyr::sim::DeviceSimulator& simulator, const Options& options)
{
    simulator.withModel([&options](lyr::sim::DeviceModel& model) {
        lyr::sim::RecorderExchange& recorder = model.recorder();
        recorder.setDownloadFaults(options.downloadFaults);
        recorder.setUploadFaults(options.uploadFaults);
        if (options.largeRecordingMib > 0)
            recorder.recordings().push_back(lyr::sim::LargeRecording(options.largeRecordingMib));
    });
}

// Fills one option from its value; false for an unknown option or a bad value.
bool ApplyOption(Options& options, std::string_view name, const std::string& value)
{
    bool wordOption = false;
    for (const WordOptionSpec& spec : kWordOptions) {
        if (spec.name != name)
            continue;
        wordOption = true;
        if (spec.word == value) {
            spec.apply(options);
            return true;
        }
    }
    if (wordOption)
        return false;
    for (const OptionSpec& spec : kOptions) {
        if (spec.name != name)
            continue;
        const auto number = ParseNumber(value, spec.base, spec.min, spec.max);
        if (number)
            spec.apply(options, *number);
        return number.has_value();
    }
    return false;
}

std::optional<Options> ParseArguments(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (i + 1 >= argc || !ApplyOption(options, name, argv[i + 1])) {
            std::cerr << "lyrsim: bad or incomplete option " << name << "\n" << kUsage;
            return std::nullopt;
        }
        ++i;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto options = ParseArguments(argc, argv);
    if (!options)
        return 2;
    if (options->help) {
        std::cout << kUsage;
        return 0;
    }

    // Blocked before the server thread starts, so only sigwait() below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    lyr::sim::DeviceSimulator simulator(options->config);
    simulator.withModel([&](lyr::sim::DeviceModel& model) {
        model.setMemoryFaults(options->memoryFaults);
        model.setScanFaults(options->scanFaults);
    });
    ApplyRecorderOptions(simulator, *options);
    simulator.setLogger([](const std::string& line) { std::cerr << "lyrsim: " << line << std::endl; });
    if (!simulator.start(options->port)) {
        std::cerr << "lyrsim: cannot listen on 127.0.0.1:" << options->port << "\n";
        return 1;
    }
    std::cout << "lyrsim listening on 127.0.0.1:" << simulator.port() << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    simulator.stop();
    return 0;
}

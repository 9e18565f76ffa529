// lyrctl memory read/write/clear/show run in-process against the simulated device:
// their last lines, exit statuses and files, and the grid rows in the user's locale.
#include "cli/Lyrctl.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/Protocol.h"
#include "sim/DeviceSimulator.h"
#include "tests/support/EventWait.h"
#include "tests/support/SimMemory.h"

namespace lyr::test {
namespace {

using Bytes = std::vector<uint8_t>;

struct CommandRun {
    int exitCode = -1;
    std::vector<std::string> lines;  // stdout
    std::string err;

    std::string lastLine() const { return lines.empty() ? std::string() : lines.back(); }
};

class LyrctlMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(sim.start(0));
    }

    CommandRun run(const QStringList& command)
    {
        std::ostringstream out;
        std::ostringstream err;
        CommandRun result;
        const QString device = QStringLiteral("127.0.0.1:%1").arg(sim.port());
        result.exitCode = cli::RunLyrctl(QStringList{QStringLiteral("--device"), device} + command, out, err);
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);)
            result.lines.push_back(line);
        result.err = err.str();
        return result;
    }
    // Everything lyrctl wrote, once it has closed its connection.
    Bytes receivedAfterClose()
    {
        EXPECT_TRUE(waitUntil([&] { return !sim.isConnected(); }));
        return sim.received();
    }
    QString path(const char* name) const { return folder.filePath(QLatin1String(name)); }

    QTemporaryDir folder;
    sim::DeviceSimulator sim;
};

TEST_F(LyrctlMemoryTest, ReadSavesTheDeviceSlots)
{
    const CommandRun reading = run({"memory", "read", "--out", path("device.Mem")});

    EXPECT_EQ(reading.exitCode, 0);
    EXPECT_EQ(reading.lastLine(), "Read from LYR74!");
    const Bytes saved = ReadBytes(path("device.Mem"));
    ASSERT_EQ(saved.size(), 16128u);
    const Bytes device = DeviceImage(sim);
    for (size_t slot = 0; slot < 63; ++slot) {
        const size_t at = slot * 256;
        EXPECT_TRUE(std::equal(saved.begin() + at, saved.begin() + at + 248, device.begin() + at)) << slot + 1;
    }
}

TEST_F(LyrctlMemoryTest, ReadMissingASlotNamesItAndWritesNoFile)
{
    SetMemoryFaults(sim, {.readErrorSlot = 10});

    const CommandRun reading = run({"memory", "read", "--out", path("device.Mem")});

    EXPECT_EQ(reading.exitCode, 1);
    EXPECT_EQ(reading.lastLine(), "Slot 10 not received from LYR74!");
    EXPECT_FALSE(QFile::exists(path("device.Mem")));
}

TEST_F(LyrctlMemoryTest, WriteSendsTheFileAndReportsARefusal)
{
    Bytes content(16128);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<uint8_t>(i % 251);
    ASSERT_TRUE(WriteBytes(path("mine.Mem"), content));

    const CommandRun written = run({"memory", "write", path("mine.Mem")});

    EXPECT_EQ(written.exitCode, 0);
    EXPECT_EQ(written.lastLine(), "16128  OK!");
    EXPECT_EQ(DeviceImage(sim), content);

    SetMemoryFaults(sim, {.writeErrorSlot = 5});
    const CommandRun refused = run({"memory", "write", path("mine.Mem")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.lastLine(), "Error on saving!");
}

// The zero records that fill up a short file are no slots of it: writing them would
// wipe the device's. Such a file is refused before anything is sent.
TEST_F(LyrctlMemoryTest, WriteOfAShortFileIsRefusedNamingItsSize)
{
    const Bytes before = DeviceImage(sim);
    for (const size_t size : {size_t{0}, size_t{770}, size_t{16127}}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(WriteBytes(path("short.Mem"), Bytes(size, 0x41)));

        const CommandRun refused = run({"memory", "write", path("short.Mem")});

        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.lastLine().find("\"short.Mem\" holds " + std::to_string(size) + " bytes"), std::string::npos)
            << refused.lastLine();
    }
    EXPECT_EQ(sim.connectionCount(), 0);
    EXPECT_EQ(DeviceImage(sim), before);
}

// A named pipe, a folder or a device given as FILE is refused at once with exit 1,
// never read from: a pipe would block and a device would feed endless or no slots.
TEST_F(LyrctlMemoryTest, InputThatIsNoRegularFileIsRefused)
{
    const QString fifo = path("pipe.Mem");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.Mem")));
    const struct {
        QString path;
        std::string kind;
    } inputs[] = {{fifo, "a named pipe"}, {path("folder.Mem"), "a folder"}, {QStringLiteral("/dev/null"), "a device"}};

    // Should a command open the pipe to read it, its other end is opened and closed
    // now and then: the command then reads nothing and goes on, and the test fails
    // instead of hanging. Without a reader the open fails at once.
    std::promise<void> finished;
    std::thread unblock([name = QFile::encodeName(fifo), done = finished.get_future()] {
        while (done.wait_for(std::chrono::milliseconds(500)) == std::future_status::timeout) {
            if (const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
        }
    });
    for (const auto& input : inputs) {
        for (const char* command : {"show", "write"}) {
            SCOPED_TRACE(input.kind + " " + command);
            const CommandRun refused = run({"memory", command, input.path});
            EXPECT_EQ(refused.exitCode, 1);
            EXPECT_NE(refused.lastLine().find("It is " + input.kind + ", not a regular file."), std::string::npos)
                << refused.lastLine();
        }
    }
    finished.set_value();
    unblock.join();
    EXPECT_EQ(sim.connectionCount(), 0);
}

TEST_F(LyrctlMemoryTest, ClearNeedsYes)
{
    const Bytes before = DeviceImage(sim);
    const std::string question = QStringLiteral(u"Wirklich alle Speicherplätze im LYR74 löschen?").toStdString();

    const CommandRun declined = run({"memory", "clear"});

    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_EQ(declined.lastLine(), question + " [No]");
    EXPECT_TRUE(receivedAfterClose().empty());
    EXPECT_EQ(DeviceImage(sim), before);

    const CommandRun cleared = run({"memory", "clear", "--yes"});
    EXPECT_EQ(cleared.exitCode, 0);
    EXPECT_EQ(cleared.lastLine(), "16128  OK!");
    EXPECT_EQ(DeviceImage(sim), Bytes(16128, 0));

    SetMemoryFaults(sim, {.writeErrorSlot = 1, .errorCode = NACK_TX_Memory});
    const CommandRun refused = run({"memory", "clear", "--yes"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.lastLine(), QStringLiteral(u"Fehler beim Speichern!").toStdString());
}

TEST_F(LyrctlMemoryTest, ShowPrintsTheGridRowsInTheUsersLocale)
{
    ASSERT_TRUE(WriteBytes(path("device.Mem"), DeviceImage(sim)));
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    const CommandRun shown = run({"memory", "show", path("device.Mem")});

    QLocale::setDefault(before);
    EXPECT_EQ(shown.exitCode, 0);
    ASSERT_EQ(shown.lines.size(), 63u);
    EXPECT_EQ(shown.lines[0], "1\tDCF77\t00.077.500,0\tDSB\t9.000\t  -1.343\t75 kHz\t 0 Ohm\t 0 dB\tAuto\t170k\t1");
    EXPECT_EQ(shown.lines[62].substr(0, 3), "63\t");
    EXPECT_EQ(sim.connectionCount(), 0);  // offline
}

// Names come from the file: a control character in one must not break the one line
// per slot, nor add a field.
TEST_F(LyrctlMemoryTest, ShowEscapesControlCharactersInNames)
{
    Bytes image = DeviceImage(sim);
    const std::string name = "Two\nLines\tTab\x1b]0;";
    std::ranges::copy(name, image.begin() + 256 + 18);  // slot 2's name field
    ASSERT_TRUE(WriteBytes(path("names.Mem"), image));

    const CommandRun shown = run({"memory", "show", path("names.Mem")});

    EXPECT_EQ(shown.exitCode, 0);
    ASSERT_EQ(shown.lines.size(), 63u);
    EXPECT_EQ(shown.lines[1].substr(0, 24), "2\tTwo\\nLines\\tTab\\x1b]0;");
    for (const std::string& line : shown.lines)
        EXPECT_EQ(std::ranges::count(line, '\t'), 11) << line;
}

TEST_F(LyrctlMemoryTest, UsageErrorsExitWithTwo)
{
    const std::vector<QStringList> commands{
        {"memory"},
        {"memory", "read"},
        {"memory", "write", path("missing.Mem")},
        {"memory", "show"},
        {"memory", "clear", "--no"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const CommandRun result = run(command);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.lines.empty());
    }
    EXPECT_EQ(run({"memory", "write", "--help"}).exitCode, 0);
    EXPECT_EQ(sim.connectionCount(), 0);
}

}  // namespace
}  // namespace lyr::test

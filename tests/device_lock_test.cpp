// The per-device lock: one holder per address even within one process, its name for
// the others, requests to let go, and file names no typed address can steer.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "link/DeviceLock.h"
#include "link/DeviceLockPlace.h"
#include "tests/support/QtPrinters.h"

namespace lyr::test {
namespace {

// The text holder() should give for a lock this process took under the given program name. With
// one pid for all locks here, only the program name tells holders apart.
QString OurHolder(const char* program)
{
    return QStringLiteral("%1 (pid %2)").arg(QLatin1String(program)).arg(QCoreApplication::applicationPid());
}

TEST(DeviceLockTest, SecondLockOnOneAddressIsRefusedAndNamesTheHolder)
{
    // Held through a pointer so that it can be destroyed mid-test while the second lock lives on.
    auto first = std::make_unique<DeviceLock>(QStringLiteral("127.0.0.1"), 55555, QStringLiteral("lyr71"));
    ASSERT_TRUE(first->paths());
    ASSERT_TRUE(first->tryTake());
    DeviceLock second(QStringLiteral("127.0.0.1"), 55555, QStringLiteral("lyrctl"));
    EXPECT_FALSE(second.tryTake());
    EXPECT_FALSE(second.held());
    // Asked through the lyrctl object, yet the answer is lyr71: the name comes from whoever took
    // the lock, not from whoever asks.
    EXPECT_EQ(second.holder(), OurHolder("lyr71"));
    // Another port is another device; a host in capitals is the same one.
    DeviceLock otherPort(QStringLiteral("127.0.0.1"), 55556, QStringLiteral("lyrctl"));
    EXPECT_TRUE(otherPort.tryTake());
    DeviceLock capitals(QStringLiteral("LOCALHOST"), 1, QStringLiteral("lyrctl"));
    DeviceLock lower(QStringLiteral("localhost"), 1, QStringLiteral("lyrctl"));
    EXPECT_TRUE(capitals.tryTake());
    EXPECT_FALSE(lower.tryTake());

    first->release();
    EXPECT_EQ(second.holder(), QString());  // a released lock names nobody
    // Taking it again shows that release() is not final, and gives the destruction on the next
    // line a held lock to let go.
    ASSERT_TRUE(first->tryTake());
    first.reset();  // destroyed: released
    EXPECT_TRUE(second.tryTake());
    DeviceLock third(QStringLiteral("127.0.0.1"), 55555, QStringLiteral("lyr71"));
    EXPECT_FALSE(third.tryTake());
    // The name follows the lock: lyrctl has it now, so nothing of the earlier lyr71 may remain.
    EXPECT_EQ(third.holder(), OurHolder("lyrctl"));
}

TEST(DeviceLockTest, HolderSeesARequestOnlyWhileSomebodyWaits)
{
    DeviceLock holder(QStringLiteral("device"), 7, QStringLiteral("lyr71"));
    ASSERT_TRUE(holder.tryTake());
    EXPECT_FALSE(holder.asked());
    {
        // Constructing a request asks for nothing yet; only keep() does. That is why asked() is
        // still false further down, with two requests for port 7 already built.
        DeviceRequest first(QStringLiteral("device"), 7);
        DeviceRequest second(QStringLiteral("device"), 7);
        DeviceRequest otherDevice(QStringLiteral("device"), 8);
        // Kept before the matching requests, so the check after it proves that port 8 does not
        // reach the holder of port 7.
        ASSERT_TRUE(otherDevice.keep());
        EXPECT_FALSE(holder.asked());
        ASSERT_TRUE(first.keep());
        ASSERT_TRUE(second.keep());  // several may wait at once
        EXPECT_TRUE(holder.asked());
        EXPECT_TRUE(holder.asked());  // looking takes nothing away
    }
    // Leaving the block destroyed the requests, and that alone withdraws them.
    EXPECT_FALSE(holder.asked());
}

// Whatever the lock file holds, only a plain program name and a pid name the holder.
TEST(DeviceLockTest, HolderIsNamedOnlyByAPlainNameAndPid)
{
    // An empty `shown` means nobody is named. The newline after the pid is optional, but a space,
    // an escape sequence or markup in the name, a sign before the pid, a pid of 0 or one beyond 32
    // bits, a missing pid and a name of 40 characters each void the whole entry.
    const struct {
        QByteArray content;
        QString shown;
    } cases[] = {
        {"lyrctl\n42\n", QStringLiteral("lyrctl (pid 42)")},
        {"lyr71\n42", QStringLiteral("lyr71 (pid 42)")},
        {"ly rctl\n42\n", QString()},
        {"\x1b[2Jlyrctl\n42\n", QString()},
        {"<b>lyrctl</b>\n42\n", QString()},
        {"lyrctl\n+42\n", QString()},
        {"lyrctl\n0\n", QString()},
        {"lyrctl\n99999999999\n", QString()},
        {"lyrctl\n", QString()},
        {"", QString()},
        {QByteArray(40, 'a') + "\n42\n", QString()},
    };
    DeviceLock holder(QStringLiteral("named"), 1, QStringLiteral("lyr71"));
    ASSERT_TRUE(holder.tryTake());
    DeviceLock looker(QStringLiteral("named"), 1, QStringLiteral("lyrctl"));
    for (const auto& item : cases) {
        // Overwrites the holder's own file in place while the lock stays taken.
        QFile file(holder.paths()->lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(item.content);
        file.close();
        // The content decides only the name shown; even an empty file leaves the lock held.
        EXPECT_FALSE(looker.tryTake());
        EXPECT_EQ(looker.holder(), item.shown) << item.content.toStdString();
    }
}

TEST(DeviceLockTest, HostileAddressesStayInsideTheLockFolder)
{
    const auto folder = DeviceLockFolder();
    ASSERT_TRUE(folder);
    // Among these, "/" and "_2F" would collide if a slash were escaped as _2F and the underscore
    // left alone. The 300 letters exceed the 200 allowed for a stem, so a long host has to be
    // shortened.
    const QStringList hosts = {
        QStringLiteral("../x"), QStringLiteral("/"),        QStringLiteral(".."),   QStringLiteral("."),
        QStringLiteral("a b"),  QStringLiteral("a/../../b"), QStringLiteral("x\ny"), QStringLiteral("a_"),
        QStringLiteral("_2F"),  QStringLiteral("\u00e4\u2603 \U0001F4E1"), QStringLiteral("-rf"),
        QString(300, QLatin1Char('a')),
    };
    const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    QSet<QString> stems;
    for (const QString& host : hosts) {
        const QString stem = DeviceLockStem(host, 7);
        EXPECT_TRUE(plainName.match(stem).hasMatch()) << stem.toStdString();
        EXPECT_LE(stem.size(), 200);
        stems.insert(stem);
        DeviceLock lock(host, 7, QStringLiteral("lyr71"));
        ASSERT_TRUE(lock.paths());
        ASSERT_TRUE(lock.tryTake()) << stem.toStdString();
        const QFileInfo file(lock.paths()->lock);
        EXPECT_TRUE(file.isFile());
        EXPECT_EQ(file.fileName(), stem + QStringLiteral(".lock"));
        // Canonical on both sides, so a folder reached through a symbolic link still compares
        // equal.
        EXPECT_EQ(file.dir().canonicalPath(), QDir(*folder).canonicalPath());
    }
    // The set drops duplicates: 12 hosts must leave 12 stems.
    EXPECT_EQ(stems.size(), hosts.size());  // distinct addresses, distinct locks
    // Nothing else was made: the folder holds plain lock files only.
    const QStringList made = QDir(*folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : made)
        EXPECT_TRUE(plainName.match(name).hasMatch()) << name.toStdString();
    // A subfolder would mean that a slash from a host had reached the path.
    EXPECT_EQ(QDir(*folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// Puts an environment variable back as it was.
class EnvironmentOverride {
public:
    // A null value unsets the variable. The old state is read in the initialisers, before the body
    // changes it.
    EnvironmentOverride(const char* name, const QByteArray& value)
        : name_(name), was_(qgetenv(name)), wasSet_(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentOverride()
    {
        if (wasSet_)
            qputenv(name_, was_);
        else
            qunsetenv(name_);
    }
    // A copy would restore the variable a second time, at the end of its own life.
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* name_;
    QByteArray was_;
    // Keeps a variable that was unset apart from one that was set but empty.
    bool wasSet_;
};

TEST(DeviceLockFolderTest, WithoutRuntimeDirAPrivateFolderInTheTempDirAndNothingElse)
{
    // Declared before the overrides and so destroyed after them: TMPDIR is put back before the
    // folder disappears.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const EnvironmentOverride noRuntime("XDG_RUNTIME_DIR", QByteArray());
    const EnvironmentOverride tempDir("TMPDIR", QFile::encodeName(temp.path()));
    const QString expected = temp.path() + QStringLiteral("/lyr71-%1").arg(::geteuid());

    EXPECT_EQ(DeviceLockFolder(), std::optional<QString>(expected));
    // Qt's permission flags are hexadecimal digits per class, with group and others in the low
    // two: 0x7700 & 0x0077 is 0, while a group read bit, 0x0040, would remain.
    EXPECT_EQ(QFile::permissions(expected) & 0x0077, QFileDevice::Permissions());  // nobody else's
    // No permissions at all would pass the mask above too.
    EXPECT_TRUE(QFile::permissions(expected).testFlag(QFileDevice::WriteOwner));

    // Somebody else's doing in a shared temp dir steers nothing.
    ASSERT_TRUE(QDir(expected).removeRecursively());
    const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    // The link takes the expected name and points to the other folder.
    ASSERT_TRUE(QFile::link(elsewhere, expected));
    EXPECT_EQ(DeviceLockFolder(), std::nullopt) << "a link to a folder";
    // Removes the link, not its target, which the last check still needs.
    ASSERT_TRUE(QFile::remove(expected));

    ASSERT_TRUE(QDir().mkdir(expected));
    // Set explicitly because the process's umask may strip these bits from a new folder.
    ASSERT_TRUE(QFile::setPermissions(expected, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                    | QFileDevice::WriteOther | QFileDevice::ExeOther));
    EXPECT_EQ(DeviceLockFolder(), std::nullopt) << "a folder others may write to";
    ASSERT_TRUE(QDir(expected).removeRecursively());

    QFile plainFile(expected);
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    EXPECT_EQ(DeviceLockFolder(), std::nullopt) << "a file";

    // Without a folder the lock works as if nobody else were there.
    DeviceLock lock(QStringLiteral("device"), 1, QStringLiteral("lyr71"));
    // The plain file still occupies the expected name, so there is no folder to use here.
    EXPECT_FALSE(lock.paths());
    EXPECT_TRUE(lock.tryTake());
    EXPECT_FALSE(lock.asked());
    // Still empty, so nothing was written through the link either.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

}  // namespace
}  // namespace lyr::test

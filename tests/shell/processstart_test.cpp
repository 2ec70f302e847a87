// Starting a program without a shell: the working directory, the ".exe" fallback, and a
// name that a shell would have split or interpreted.
#include "shell/processstart.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace myr {
namespace {

// A program that leaves a file named "started" in its working directory.
void WriteTool(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n: > started\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool AppearsWithin(const QString &path, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    return QFile::exists(path);
}

struct StartCase {
    const char *toolName;  // file on disk
    const char *calledAs;  // name handed to StartProgram
};

void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.calledAs;
}

class ProcessStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(ProcessStartTest, StartsInTheWorkingDirectory)
{
    QTemporaryDir bin, work;
    ASSERT_TRUE(bin.isValid() && work.isValid());
    WriteTool(bin.filePath(QString::fromUtf8(GetParam().toolName)));

    QString error;
    EXPECT_TRUE(
        StartProgram(bin.filePath(QString::fromUtf8(GetParam().calledAs)), work.path(), &error))
        << error.toStdString();
    EXPECT_TRUE(AppearsWithin(work.filePath(QStringLiteral("started")), 5000));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProcessStartTest,
    ::testing::Values(
        StartCase{"tool", "tool"},
        StartCase{"tool", "tool.exe"},      // the Windows name of a tool installed without it
        StartCase{"TOOL.EXE", "TOOL.EXE"},  // a name that really ends in ".exe" is taken as it is
        StartCase{"my tool;x", "my tool;x"}));  // one program name, nothing for a shell to split

TEST(ProcessStart, MissingProgramFailsWithItsNameInTheMessage)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(StartProgram(dir.filePath(QStringLiteral("absent.exe")), dir.path(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("absent.exe"))) << error.toStdString();
    EXPECT_FALSE(StartProgram(QString(), dir.path(), &error));
}

}  // namespace
}  // namespace myr

#pragma once

// A second engine application for the tests (tests/engine's velko_peer) working on a
// configuration file: one command run to its end, or the engine held initialised until the
// object goes.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class TEnginePeer {
public:
    // Runs "addsave NAME" and the like on file; returns the exit status.
    static int Run(const QString &file, const QStringList &command)
    {
        QProcess peer;
        peer.start(Program(), Arguments(file, command));
        if (!peer.waitForFinished(30000))
            return -1;
        return peer.exitCode();
    }

    // Initialises the engine on file and keeps it until the object goes.
    explicit TEnginePeer(const QString &file)
    {
        m_process.start(Program(), Arguments(file, {QStringLiteral("hold")}));
        while (m_process.state() != QProcess::NotRunning &&
               !m_process.readAllStandardOutput().contains("ready"))
            m_process.waitForReadyRead(1000);
        EXPECT_EQ(m_process.state(), QProcess::Running) << "the peer did not start";
    }
    ~TEnginePeer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    TEnginePeer(const TEnginePeer &) = delete;
    TEnginePeer &operator=(const TEnginePeer &) = delete;

private:
    static QString Program() { return QStringLiteral(MYR_BINARY_DIR "/tests/engine/velko_peer"); }
    static QStringList Arguments(const QString &file, const QStringList &command)
    {
        return QStringList{QStringLiteral(MYR_ENGINE_DIR "/libvelko32.so"), file} + command;
    }

    QProcess m_process;
};

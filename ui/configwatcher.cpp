#include "ui/configwatcher.h"

#include <QFileInfo>

namespace {

// Saves come as a burst (a temporary created, written, renamed): one notice after it.
constexpr int kQuietMs = 200;

}  // namespace

TConfigFileWatcher::TConfigFileWatcher(QObject *parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        Rearm();
        emit Changed();
    });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { Noticed(); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { Noticed(); });
}

void TConfigFileWatcher::Watch(const QString &file)
{
    const QString absolute = file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
    if (absolute == m_file)
        return;
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_quiet.stop();
    m_file = absolute;
    if (m_file.isEmpty())
        return;
    m_watcher.addPath(QFileInfo(m_file).absolutePath());
    Rearm();
}

void TConfigFileWatcher::Rearm()
{
    if (!m_file.isEmpty() && QFileInfo::exists(m_file) && !m_watcher.files().contains(m_file))
        m_watcher.addPath(m_file);
}

void TConfigFileWatcher::Noticed()
{
    // The folder also changes when other files in it do; only this file's status counts, and
    // the engine tells on reading whether its content changed.
    Rearm();
    m_quiet.start();
}

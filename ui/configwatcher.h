#pragma once

// TConfigFileWatcher: tells when the configuration file in use is written, replaced or removed
// by anyone. Programs save it by renaming a new file over it, which ends the watch of the old
// file; the folder is watched too, and the file watched again whenever it is back.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

class TConfigFileWatcher : public QObject {
    Q_OBJECT

public:
    explicit TConfigFileWatcher(QObject *parent = nullptr);
    // Watches file (an empty name stops watching).
    void Watch(const QString &file);
    QString File() const { return m_file; }

signals:
    // The file changed; sent once a burst of changes is over.
    void Changed();

private:
    void Rearm();
    void Noticed();

    QFileSystemWatcher m_watcher;
    QString m_file;
    QTimer m_quiet;  // waits for the end of a burst of changes
};

// Marks this process as a live engine application: a lock file held under an advisory lock in
// the user's runtime directory. A process that dies loses its lock, so it never counts as live.
#pragma once

#include <string>

namespace velko {

class LiveMark {
public:
    LiveMark() = default;
    LiveMark(const LiveMark &) = delete;
    LiveMark &operator=(const LiveMark &) = delete;
    ~LiveMark() { Release(); }

    // Creates and locks this process's mark; false with *error when the directory is unusable
    // (the engine still runs; it then cannot tell others that it is alive).
    bool Acquire(std::string *error);
    void Release();
    // True while another process holds its mark. Marks of dead processes are removed.
    bool OthersAlive() const;

    // $MYR_ENGINE_RUNTIME_DIR, else $XDG_RUNTIME_DIR/myr-engine, else /tmp/myr-engine-<uid>.
    static std::string Directory();

private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace velko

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

    // Creates and locks this process's mark, and removes the marks of processes that died;
    // false with *error when no private directory can be had (the engine still runs, but it
    // cannot tell others that it is alive and refuses to change the active file: OthersAlive).
    // *warning says why a directory was passed over for a private one.
    bool Acquire(std::string *error, std::string *warning = nullptr);
    void Release();
    // True while another process holds its mark, and also when there is no private directory
    // for the marks (then nothing shows whether others run); *why (may be NULL) then says so,
    // else it is empty. Marks of dead processes are removed.
    bool OthersAlive(std::string *why = nullptr) const;
    // The directory of the mark; empty while there is none.
    const std::string &Directory() const { return m_dir; }

    // The runtime directory of this user, open: the first of $MYR_ENGINE_RUNTIME_DIR,
    // $XDG_RUNTIME_DIR/myr-engine, ${TMPDIR:-/tmp}/myr-engine-<uid> and $XDG_STATE_HOME/myr
    // (~/.local/state/myr) that is (or is created as) a real directory, not a link, owned by
    // this user and closed to everyone else (mode 0700), inside folders that only root or this
    // user may change (or sticky ones of theirs, such as /tmp).
    // Returns the descriptor (or -1 with *error) and the chosen path in *path; *warning names
    // each directory passed over and why.
    static int OpenDirectory(std::string *path, std::string *error, std::string *warning);

private:
    int m_dirFd = -1;
    int m_fd = -1;
    std::string m_dir;
    std::string m_name;
};

}  // namespace velko

#pragma once
// Mounts that a fault test makes for the runs it starts: a mount namespace of the test
// process's own, so that nothing it mounts is seen outside it, with host names resolved
// by a resolver at 127.0.0.1 where none listens (the private network has no other), a
// small disk that fills up, and files that cannot be made writable. Root only.

#include <cstdint>
#include <string>

// Enters the namespace; call it from a static initialiser, before any thread starts.
// False when it could not be made (not root).
bool EnterPrivateMounts();

// A tmpfs of `bytes` mounted on an existing folder while the object lives.
class CSmallDisk {
public:
    CSmallDisk(const std::string& folder, uint64_t bytes);
    ~CSmallDisk();
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;

    bool IsUp() const { return m_bMounted; }
    // The bytes still free for files.
    uint64_t Free() const;
    // Grows or shrinks it in place, keeping what it holds.
    bool Resize(uint64_t bytes);

private:
    std::string m_strFolder;
    bool m_bMounted = false;
};

// A file (or folder) that nobody can write or change the mode of while the object
// lives: a read-only bind mount of it over itself.
class CReadOnlyMount {
public:
    explicit CReadOnlyMount(const std::string& path);
    ~CReadOnlyMount() { Release(); }
    CReadOnlyMount(const CReadOnlyMount&) = delete;
    CReadOnlyMount& operator=(const CReadOnlyMount&) = delete;

    bool IsUp() const { return m_bMounted; }
    void Release();

private:
    std::string m_strPath;
    bool m_bMounted = false;
};

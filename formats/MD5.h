#pragma once
// MD5 (RFC 1321) and the digest text the patch engine compares with the publisher's
// lists: 32 lowercase hexadecimal digits, or "" when a file cannot be read.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CMD5 {
public:
    CMD5();
    virtual ~CMD5();

    void Update(const void* data, size_t count);
    // Pads, appends the bit count and returns the digest text. The context is spent
    // afterwards; construct a new one for the next digest.
    std::string Final();

private:
    void Transform(const uint8_t* block);

    uint32_t m_state[4];
    uint32_t m_count[2];   // bits hashed so far, low half first
    uint8_t m_buffer[64];  // the bytes of an incomplete block
};

// The digest text of the file's bytes; "" when it is no regular file that can be
// opened (a folder, a device or a FIFO is not: their reads may never end) or a read
// fails.
std::string GetFileMD5(const std::string& path);

// Opens `path` for reading without waiting on a FIFO that has no writer; -1 when it
// cannot be opened. It is left non-blocking: a digest reads only regular files, whose
// reads never wait anyway.
int OpenForDigest(const std::string& path);
// The digest of a file just opened with OpenForDigest, for callers that need the open
// file themselves too; the descriptor stays open. Gives up with "" as soon as
// `stopped` returns true: it is asked before the first read and after every 64 KiB,
// so that a stopped job does not wait for the end of a large file.
std::string GetDescriptorMD5(int fd, const std::function<bool()>& stopped);

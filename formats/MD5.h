#pragma once
// MD5 (RFC 1321) and the digest text the patch engine compares with the publisher's
// lists: 32 lowercase hexadecimal digits, or "" when a file cannot be read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// The same for a stream just opened with OpenFileForDigest or fopen(..., "rb"), for
// callers that have opened the file already. Takes the stream over: it is closed
// before this returns.
std::string GetOpenFileMD5(FILE* file);
// The same, giving up with "" as soon as `stopped` returns true: it is asked before
// the first read and after every 64 KiB, so that a stopped job does not wait for the
// end of a large file.
std::string GetOpenFileMD5(FILE* file, const std::function<bool()>& stopped);

// Opens `path` for reading without waiting on a FIFO that has no writer; null when it
// cannot be opened.
FILE* OpenFileForDigest(const std::string& path);
// The same as a descriptor, -1 when the file cannot be opened. It is left
// non-blocking: a digest reads only regular files, whose reads never wait anyway.
int OpenForDigest(const std::string& path);
// The digest of a file just opened with OpenForDigest, stopped as GetOpenFileMD5 is;
// the descriptor stays open.
std::string GetDescriptorMD5(int fd, const std::function<bool()>& stopped);

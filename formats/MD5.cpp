#include "formats/MD5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/FileSystem.h"
#include "platform/os/LittleEndian.h"

namespace {

// Files are read 64 KiB at a time: past that, system calls are rare enough beside the
// digest itself. A digest that may be stopped asks before each block: soon enough, and
// rare beside the work.
constexpr size_t kReadBlock = 64 * 1024;

inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// The four round functions, written so that the work that does not need b (the
// previous step's result) can run before it is known: the message word and the
// constant are added first, F and H combine c and d first, and G is two disjoint
// terms added one by one.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ ((y) ^ (z)))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    (a) += (x) + (t);                    \
    (a) += f((b), (c), (d));             \
    (a) = Rotl((a), (s)) + (b)
#define MD5_G_STEP(a, b, c, d, x, t, s) \
    (a) += (x) + (t) + (~(d) & (c));    \
    (a) += (d) & (b);                   \
    (a) = Rotl((a), (s)) + (b)

}  // namespace

CMD5::CMD5() {
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_count[0] = m_count[1] = 0;
    std::memset(m_buffer, 0, sizeof m_buffer);
}

CMD5::~CMD5() = default;

void CMD5::Transform(const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = os::LoadLe32(block + 4 * i);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];

    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    MD5_G_STEP(a, b, c, d, x[1], 0xf61e2562, 5);
    MD5_G_STEP(d, a, b, c, x[6], 0xc040b340, 9);
    MD5_G_STEP(c, d, a, b, x[11], 0x265e5a51, 14);
    MD5_G_STEP(b, c, d, a, x[0], 0xe9b6c7aa, 20);
    MD5_G_STEP(a, b, c, d, x[5], 0xd62f105d, 5);
    MD5_G_STEP(d, a, b, c, x[10], 0x02441453, 9);
    MD5_G_STEP(c, d, a, b, x[15], 0xd8a1e681, 14);
    MD5_G_STEP(b, c, d, a, x[4], 0xe7d3fbc8, 20);
    MD5_G_STEP(a, b, c, d, x[9], 0x21e1cde6, 5);
    MD5_G_STEP(d, a, b, c, x[14], 0xc33707d6, 9);
    MD5_G_STEP(c, d, a, b, x[3], 0xf4d50d87, 14);
    MD5_G_STEP(b, c, d, a, x[8], 0x455a14ed, 20);
    MD5_G_STEP(a, b, c, d, x[13], 0xa9e3e905, 5);
    MD5_G_STEP(d, a, b, c, x[2], 0xfcefa3f8, 9);
    MD5_G_STEP(c, d, a, b, x[7], 0x676f02d9, 14);
    MD5_G_STEP(b, c, d, a, x[12], 0x8d2a4c8a, 20);

    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void CMD5::Update(const void* data, size_t count) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t have = (m_count[0] >> 3) & 0x3F;
    uint64_t bits = (static_cast<uint64_t>(m_count[1]) << 32 | m_count[0]) +
                    (static_cast<uint64_t>(count) << 3);
    m_count[0] = static_cast<uint32_t>(bits);
    m_count[1] = static_cast<uint32_t>(bits >> 32);

    if (have) {
        size_t take = 64 - have;
        if (count < take) {
            std::memcpy(m_buffer + have, in, count);
            return;
        }
        std::memcpy(m_buffer + have, in, take);
        Transform(m_buffer);
        in += take;
        count -= take;
    }
    // Whole blocks straight from the caller's bytes.
    for (; count >= 64; in += 64, count -= 64) Transform(in);
    if (count) std::memcpy(m_buffer, in, count);
}

std::string CMD5::Final() {
    uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<uint8_t>(m_count[0] >> (8 * i));
        length[4 + i] = static_cast<uint8_t>(m_count[1] >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    size_t have = (m_count[0] >> 3) & 0x3F;
    size_t pad = have < 56 ? 56 - have : 120 - have;
    Update(kPadding, pad);
    Update(length, 8);

    static const char kHex[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int i = 0; i < 16; ++i) {
        uint8_t byte = static_cast<uint8_t>(m_state[i / 4] >> (8 * (i % 4)));
        text[2 * i] = kHex[byte >> 4];
        text[2 * i + 1] = kHex[byte & 0x0F];
    }
    return text;
}

namespace {

// Fills `block` as far as the file goes: a block that is not full is the file's end.
// -1 on a read error.
ssize_t ReadBlock(int fd, uint8_t* block) {
    size_t have = 0;
    while (have < kReadBlock) {
        const ssize_t n = ::read(fd, block + have, kReadBlock - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(have);
}

// `stopped` may be null: the digest is then never given up. The descriptor stays open.
// Read straight from the descriptor, without a stream: a stream costs an allocation
// and a lock of the process's list of streams for every file, which the threads of a
// comparison of many small files wait on.
std::string DigestDescriptor(int fd, const std::function<bool()>* stopped) {
    if (fd < 0) return {};
    // A folder opens on this platform but is not a file that can be read; a device or
    // a FIFO may be read for ever.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    CMD5 md5;
    // On the stack: each thread that hashes has its own, and only the pages a file
    // fills are touched.
    uint8_t block[kReadBlock];
    for (;;) {
        if (stopped && (*stopped)()) return {};
        const ssize_t n = ReadBlock(fd, block);
        if (n < 0) return {};
        md5.Update(block, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < kReadBlock) return md5.Final();
    }
}

}  // namespace

int OpenForDigest(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    // The path as it is names the file nearly always; only when it does not is the
    // letter case looked up, which costs a lookup of the path first.
    const std::string local = os::ToLocalPath(path);
    int fd = ::open(local.c_str(), kFlags);
    if (fd < 0) {
        const std::string resolved = os::FsPath(path);
        if (resolved != local) fd = ::open(resolved.c_str(), kFlags);
    }
    return fd;
}

std::string GetDescriptorMD5(int fd, const std::function<bool()>& stopped) {
    return DigestDescriptor(fd, &stopped);
}

std::string GetFileMD5(const std::string& path) {
    const int fd = OpenForDigest(path);
    std::string digest = DigestDescriptor(fd, nullptr);
    if (fd >= 0) ::close(fd);
    return digest;
}

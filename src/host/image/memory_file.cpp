// Reading an image's files without trusting them: memory files only inside
// the image's folder, never a link, a FIFO or a device, and never more bytes
// than the address space can take.
#include "host/image/memory_file.h"
#include "host/image/image.h"
#include "host/image/memory_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Reads the files of an image, writes files whole, and converts memory to and from gzip in base64.
// open_inside walks from the image's folder to a memory file and returns an open descriptor;
// read_memory_fd takes such a descriptor over, closes it, and yields the plain bytes whether the
// file is raw, gzip or packed. Other files go through read_regular, and write_file_whole fills a
// temporary file before renaming it over the target. Fd owns descriptors along the way, so that a
// thrown FileError does not leak them.
constexpr size_t read_chunk_bytes = 1u << 20;

// Closes a descriptor when it goes out of scope.
struct Fd {
    // Negative means nothing is owned, and the destructor then closes nothing.
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    // Hands the descriptor to the caller, who must close it; without the reset to -1 the
    // destructor would close it too.
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
    // A copy would close the same number twice, and by then it could belong to another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Takes the error as an argument so that callers can save errno before cleanup calls change it.
[[noreturn]] void fail_errno(int error)
{
    throw FileError(std::strerror(error));
}

// What a file that is not a regular one is, for the refusal.
const char* kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "not a regular file";
}

void require_regular(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        throw FileError(std::string("not a regular file (") + kind_of(st.st_mode) + ")");
}

// Returns 0 to 63, or -1 for a character outside the alphabet; base64_decode deals with blanks and
// `=` before asking.
int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

std::vector<uint8_t> base64_decode(const std::string& text)
{
    std::vector<uint8_t> bytes;
    // Each digit shifts 6 bits in, and four digits give three bytes: TWFu is 19, 22, 5, 46, which
    // becomes 4D 61 6E.
    uint32_t bits = 0;
    int have = 0, pad = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        int v = base64_value(c);
        // No digit may follow padding. The position counts from 1 and includes skipped blanks.
        if (v < 0 || pad)
            throw FileError("bad base64 at character " + std::to_string(i + 1));
        bits = bits << 6 | static_cast<uint32_t>(v);
        if (++have == 4) {
            bytes.push_back(static_cast<uint8_t>(bits >> 16));
            bytes.push_back(static_cast<uint8_t>(bits >> 8));
            bytes.push_back(static_cast<uint8_t>(bits));
            bits = 0;
            have = 0;
        }
    }
    // One digit left over has only 6 bits, too few for a byte. Padding may be left out, but when
    // present it must complete the group of four: TWE and TWE= pass, TWE== does not.
    if (have == 1 || pad > 2 || (pad && have + pad != 4))
        throw FileError("base64 text cut short");
    // Two digits hold 12 bits and three hold 18, so the first byte sits 4 or 10 bits up. TQ gives
    // 1232, and shifted right by 4 that is 4D.
    if (have >= 2)
        bytes.push_back(static_cast<uint8_t>(bits >> (have == 2 ? 4 : 10)));
    if (have == 3)
        bytes.push_back(static_cast<uint8_t>(bits >> 2));
    return bytes;
}

std::string base64_encode(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Bytes missing from the last group count as zero bits, and the digits without any data become
    // `=`: the single byte 4D gives TQ==.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t bits = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            bits |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            bits |= bytes[i + 2];
        text += digits[bits >> 18 & 63];
        text += digits[bits >> 12 & 63];
        text += i + 1 < bytes.size() ? digits[bits >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? digits[bits & 63] : '=';
    }
    return text;
}

namespace {

// Device and inode together identify a file whatever path or hard link leads to it.
FileId id_of(const struct stat& st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The one reader of the files zeplod is given: a regular file only (opened
// without waiting, so that a FIFO is refused and not read), at most `most`
// bytes. A longer file is refused, or with `start_only` cut at `most`.
std::string read_regular(const std::string& path, size_t most, int flags, bool start_only, FileId* id)
{
    // O_NOCTTY keeps a terminal from becoming the controlling one. The extra flags let
    // read_file_start refuse a link, while read_text_file follows it.
    Fd f(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags));
    if (f.fd < 0)
        fail_errno(errno);
    struct stat st;
    // Asks the open descriptor, not the path, so the file checked is the file read.
    if (fstat(f.fd, &st) != 0)
        fail_errno(errno);
    require_regular(st);
    if (id)
        *id = id_of(st);
    std::string text;
    char chunk[65536];
    // Goes on at exactly `most` bytes, so that a file of that length can still report its end; one
    // byte more leaves the loop and is refused.
    while (text.size() <= most) {
        // With `start_only` the request shrinks to what is still wanted, so the text can land on
        // `most` but never pass it.
        ssize_t n = read(f.fd, chunk, start_only ? std::min(sizeof chunk, most - text.size()) : sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail_errno(errno);
        if (n == 0)
            return text;
        text.append(chunk, static_cast<size_t>(n));
        if (start_only && text.size() == most)
            return text;
    }
    throw FileError("larger than " + std::to_string(most >> 20) + " MB");
}

}  // namespace

std::string read_text_file(const std::string& path, size_t most, FileId* id)
{
    return read_regular(path, most, 0, false, id);
}

std::string read_file_start(const std::string& path, size_t count)
{
    return read_regular(path, count, O_NOFOLLOW, true, nullptr);
}

void write_file_whole(const std::string& path, const std::string& bytes, const std::vector<FileId>& keep)
{
    struct stat st;
    // lstat sees a link itself instead of its target. A missing file is fine, since the target may
    // be new.
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            throw FileError("a symbolic link; give the file it names, or a new name");
        require_regular(st);
        for (const FileId& k : keep)
            if (k == id_of(st))
                throw FileError("the machine image itself or one of its memory files");
    } else if (errno != ENOENT) {
        fail_errno(errno);
    }
    // A name of our own beside it: the rename stays on one file system.
    std::string temporary;
    Fd out(-1);
    // O_EXCL refuses a name already in use, so nobody's file is overwritten; the next number is
    // then tried, from 0 up to 100.
    for (unsigned attempt = 0; out.fd < 0; ++attempt) {
        temporary = path + ".zeplod-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        out.fd =
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (out.fd < 0 && (errno != EEXIST || attempt == 100))
            fail_errno(errno);
    }
    int error = 0;
    // A write may take only part of the bytes, so the loop resumes at `done`; an interrupted call
    // leaves `done` alone and is repeated.
    for (size_t done = 0; done < bytes.size() && !error;) {
        ssize_t n = write(out.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += static_cast<size_t>(n);
    }
    // A full disk may show only here, when the file system gives out the blocks.
    if (!error && fsync(out.fd) != 0)
        error = errno;
    // Released first so that the destructor does not close it again. A close error counts only if
    // nothing failed earlier, which keeps the first cause.
    if (close(out.release()) != 0 && !error)
        error = errno;
    // The rename replaces the target in one step, and only after all bytes were written and
    // synced; until then the old content stays in place.
    if (!error && rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        // Removes the unfinished temporary file. The saved `error` is reported because unlink may
        // change errno.
        unlink(temporary.c_str());
        fail_errno(error);
    }
}

int open_inside(const std::string& folder, const std::string& name, FileId* id)
{
    // c_str() would end at the NUL, and the name opened would differ from the name checked.
    if (name.find('\0') != std::string::npos)
        throw FileError("a NUL character in the file name");
    if (!name.empty() && name.front() == '/')
        throw FileError("an absolute path; a memory file must lie in the image's own folder");
    std::vector<std::string> parts;
    // Splits at slashes and drops empty and `.` parts: `a//./b/` gives `a` and `b`. `from` ends
    // one past the length, which stops the loop after the last part.
    for (size_t from = 0; from <= name.size();) {
        size_t slash = name.find('/', from);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(from, slash - from);
        if (part == "..")
            throw FileError("\"..\" leads out of the image's own folder");
        if (!part.empty() && part != ".")
            parts.push_back(part);
        from = slash + 1;
    }
    if (parts.empty())
        throw FileError("not a file name");

    // The folder itself may be reached through a link; only the parts below it are held to the
    // stricter rule.
    Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0)
        fail_errno(errno);
    // Opens one part at a time relative to the folder already held, because O_NOFOLLOW guards only
    // the last part of a path.
    for (size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        // Looked at before it is opened, so that a FIFO or a device is never opened at all.
        struct stat st;
        if (fstatat(dir.fd, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            fail_errno(errno);
        if (S_ISLNK(st.st_mode))
            throw FileError("\"" + parts[i] + "\" is a symbolic link");
        if (!last && !S_ISDIR(st.st_mode))
            throw FileError("\"" + parts[i] + "\" is not a folder");
        if (last)
            require_regular(st);
        int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK | O_NOCTTY : O_DIRECTORY);
        int next = openat(dir.fd, parts[i].c_str(), flags);
        if (next < 0 && errno == ELOOP)
            throw FileError("\"" + parts[i] + "\" is a symbolic link");
        if (next < 0)
            fail_errno(errno);
        Fd opened(next);
        // It may have been swapped between the look and the open.
        if (fstat(opened.fd, &st) != 0)
            fail_errno(errno);
        if (last) {
            require_regular(st);
            if (id)
                *id = id_of(st);
            // The caller now owns the descriptor; the parent folder is closed by `dir`.
            return opened.release();
        }
        if (!S_ISDIR(st.st_mode))
            throw FileError("\"" + parts[i] + "\" is not a folder");
        // The parent is closed before its number is overwritten, or each level would leak a
        // descriptor.
        close(dir.fd);
        dir.fd = opened.release();
    }
    throw FileError("not a file name");  // not reached: the last part returns
}

std::vector<uint8_t> read_memory_fd(int fd, size_t most)
{
    // ZEPCAP.EXE's packed form: read whole (the streams are not large: a
    // packed file is at most a little longer than the memory it holds).
    uint8_t magic[4];
    // pread does not move the file position, so whichever reader follows still starts at byte 0. A
    // file under 4 bytes goes on to the gzip path.
    if (pread(fd, magic, sizeof magic, 0) == sizeof magic && is_packed_memory(magic, sizeof magic)) {
        std::vector<uint8_t> packed;
        // 2 * 10FFF0h is 2228192 bytes. The loop stops at the first chunk that passes this, so an
        // endless file cannot fill memory.
        const size_t packed_most = 2 * memory_space_bytes;
        uint8_t chunk[65536];
        ssize_t n;
        while (packed.size() <= packed_most && (n = read(fd, chunk, sizeof chunk)) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                int error = errno;
                close(fd);
                throw FileError(std::strerror(error));
            }
            packed.insert(packed.end(), chunk, chunk + n);
        }
        close(fd);
        if (packed.size() > packed_most)
            throw FileError("packed memory of more than " + std::to_string(packed_most) + " bytes");
        try {
            return unpack_memory(packed, most);
        } catch (const std::runtime_error& e) {
            throw FileError(e.what());
        }
    }
    // zlib takes over the descriptor and gzclose closes it; only when gzdopen fails is it still
    // ours to close. gzread passes data without a gzip header through unchanged, so raw memory
    // files take this path too.
    gzFile gz = gzdopen(fd, "rb");
    if (!gz) {
        close(fd);
        throw FileError("cannot read it");
    }
    std::vector<uint8_t> bytes;
    int error = Z_OK;
    // Stops at `most` bytes, and what lies beyond is left unread, not refused.
    while (bytes.size() < most) {
        size_t want = std::min(read_chunk_bytes, most - bytes.size());
        size_t had = bytes.size();
        // Grows the buffer by the amount asked for, then trims it to what arrived, so `bytes`
        // holds only real data.
        bytes.resize(had + want);
        int n = gzread(gz, bytes.data() + had, static_cast<unsigned>(want));
        bytes.resize(had + static_cast<size_t>(n > 0 ? n : 0));
        if (n <= 0) {
            gzerror(gz, &error);
            break;
        }
    }
    if (bytes.size() < most && error == Z_OK)
        gzerror(gz, &error);  // a short read ends at the end of the file, or at a fault
    // The reason is copied into a string here because gzclose frees the text gzerror points to.
    std::string why;
    if (error == Z_BUF_ERROR)
        why = "gzip data cut short";
    else if (error == Z_ERRNO)
        why = std::strerror(errno);
    else if (error != Z_OK)
        why = std::string("bad gzip data (") + gzerror(gz, &error) + ")";
    gzclose(gz);
    if (!why.empty())
        throw FileError(why);
    // ZEPCAP.EXE's packed form compressed once more (capture.sh --gzip).
    if (is_packed_memory(bytes.data(), bytes.size())) {
        try {
            return unpack_memory(bytes, most);
        } catch (const std::runtime_error& e) {
            throw FileError(e.what());
        }
    }
    return bytes;
}

std::vector<uint8_t> decode_memory_data(const std::string& data, size_t most)
{
    std::vector<uint8_t> packed = base64_decode(data);
    // The two bytes that open a gzip stream. Raw bytes are refused here, whereas read_memory_fd
    // accepts them.
    if (packed.size() < 2 || packed[0] != 0x1F || packed[1] != 0x8B)
        throw FileError("not gzip data");
    // Zeroed fields make zlib use its own allocator.
    z_stream z{};
    // Adding 16 to the window bits tells zlib to expect a gzip wrapper; encode_memory_data uses
    // the same setting.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        throw FileError("zlib cannot start");
    std::vector<uint8_t> bytes(most);
    z.next_in = packed.data();
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = bytes.data();
    z.avail_out = static_cast<uInt>(most);
    std::string why;
    // Ends when the output is full or the last gzip member is finished.
    while (z.avail_out > 0) {
        int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            if (z.avail_in == 0)
                break;
            // The reset keeps the input and output positions, so the next member's bytes are
            // appended to those already there.
            inflateReset(&z);  // a further gzip member follows
            continue;
        }
        // The input ran out before the stream reported its end.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_in == 0)) {
            why = "gzip data cut short";
            break;
        }
        if (rc != Z_OK) {
            why = std::string("bad gzip data") + (z.msg ? std::string(" (") + z.msg + ")" : "");
            break;
        }
    }
    // avail_out counts the room left unused, so the difference is what was really produced.
    bytes.resize(most - z.avail_out);
    inflateEnd(&z);
    if (!why.empty())
        throw FileError(why);
    return bytes;
}

std::string encode_memory_data(const std::vector<uint8_t>& bytes)
{
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw FileError("zlib cannot start");
    // deflateBound gives the largest size the result can have, which lets a single deflate call
    // with Z_FINISH do all the work.
    std::vector<uint8_t> packed(deflateBound(&z, static_cast<uLong>(bytes.size())));
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    int rc = deflate(&z, Z_FINISH);
    packed.resize(packed.size() - z.avail_out);
    deflateEnd(&z);
    // Only Z_STREAM_END means the stream is complete. The test comes after deflateEnd, so zlib's
    // state is freed even when this throws.
    if (rc != Z_STREAM_END)
        throw FileError("zlib cannot compress");
    return base64_encode(packed);
}

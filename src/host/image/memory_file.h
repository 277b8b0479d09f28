// The files a machine image reads: its JSON text and its memory files. An
// image may come from a stranger, so a memory file is looked up inside the
// image's own folder only, opened without blocking and read no further than
// the caller asks. Hosted code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Why a file could not be read, without its name (the caller names it).
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest JSON text an image may have. A full megabyte written as hex
// pairs takes about 3.3 MB; no honest image comes near this.
constexpr size_t image_text_bytes_max = 16u << 20;

// A file known by its device and inode, whatever name it is reached by.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
};

// The text of a regular file, at most `most` bytes; a longer file is
// refused. Opened without waiting (a FIFO is refused, not read); `id`, when
// given, takes the file's identity.
std::string read_text_file(const std::string& path, size_t most, FileId* id = nullptr);

// The first `count` bytes of a regular file (all of a shorter one), read as
// read_text_file reads and never through a symbolic link: for a look at
// files nobody named. Throws FileError.
std::string read_file_start(const std::string& path, size_t count);

// Writes `bytes` as the file `path`, whole or not at all: into a new file
// beside it (created, never reached through a link), synced, and renamed
// over `path` only then, so that a full disk leaves `path` as it was and
// nothing half-written. An existing `path` is replaced when it is a regular
// file (the user named it); a symbolic link, a FIFO, a device, a folder or
// one of the files of `keep` (the image's own) is refused. Throws FileError.
void write_file_whole(const std::string& path, const std::string& bytes, const std::vector<FileId>& keep);

// Opens `name` inside `folder` for reading: a relative path with no ".."
// part, no symbolic link on its way, naming a regular file. Returns the file
// descriptor; `id`, when given, takes the file's identity. Throws FileError.
int open_inside(const std::string& folder, const std::string& name, FileId* id = nullptr);

// Reads from `fd` (and closes it) at most `most` bytes of memory: the bytes
// as they are, inflated when the file is gzip-compressed (gzip members one
// after another are read in turn), or unpacked when ZEPCAP.EXE packed it. Ask for one byte more than a piece
// may take to learn whether the file holds more. Throws FileError.
std::vector<uint8_t> read_memory_fd(int fd, size_t most);

// Base64 (RFC 4648: its alphabet, "=" padding): the text of `bytes`, and
// the bytes of `text`, where blanks and line breaks are skipped and a bad
// character or a cut text throws FileError.
std::string base64_encode(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> base64_decode(const std::string& text);

// The bytes of `data`: base64 text of gzip-compressed memory, at most `most`
// bytes once inflated (as read_memory_fd). Throws FileError.
std::vector<uint8_t> decode_memory_data(const std::string& data, size_t most);

// The same text made of gzip-compressed bytes in base64, as decode_memory_data reads it.
std::string encode_memory_data(const std::vector<uint8_t>& bytes);

// What the parts of ZEPCAP.EXE's recording platform layer share: the record
// of the run (a far buffer above the program's stack), DOS files, the state.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

constexpr char capture_memory_name[] = "ZEPCAP.MEM";
constexpr char capture_image_name[] = "ZEPCAP.JSN";

// ---- The record: entries one after another in the far buffer. ----

enum class LogKind : uint8_t {
    int_call = 1,   // number: the vector; payload LoggedCall, then the buffer
    xms_call = 2,   // number: the XMS function (AH); payload LoggedCall
    port_read = 3,  // payload LoggedPortRead
    key_ahead = 4,  // number: a key AH=06h DL=FFh found waiting
    key_typed = 5,  // number: a key AH=07h gave
};

struct LogHeader {
    uint8_t kind;     // 00h LogKind
    uint8_t number;   // 01h
    uint16_t length;  // 02h bytes of payload that follow
};
static_assert(sizeof(LogHeader) == 4, "LogHeader is 4 bytes in the record");

struct LoggedCall {
    Regs in;   // 00h the registers as the program set them
    Regs out;  // 1Ah the registers and flags that came back
};
static_assert(sizeof(LoggedCall) == 52, "LoggedCall is 52 bytes in the record");

struct LoggedPortRead {
    uint16_t port;       // 00h
    uint8_t cmos_index;  // 02h the last CMOS register selected at port 70h
    uint8_t value;       // 03h
};

// Places the record past the stack, in the rest of the program's memory
// block (at most 65520 bytes of it).
void log_start();
// Starts an entry of `length` payload bytes, which log_put then appends:
// false when it does not fit, and from then on nothing more is kept and
// log_overflowed() says so.
bool log_entry(LogKind kind, uint8_t number, uint16_t length);
void log_put(const void* bytes, uint16_t count);
bool log_overflowed();
uint16_t log_capacity();
// Reading back: entries lie from offset 0 to log_used().
uint16_t log_used();
void log_read(uint16_t at, void* into, uint16_t count);
uint8_t log_byte(uint16_t at);

// ---- DOS files (INT 21h handle calls). ----

// A file being written. The first failure sticks: later writes are skipped.
struct DosFile {
    uint16_t handle;
    uint16_t error;  // DOS error code of the failed call; 0 with `full` for a full disk
    uint32_t bytes;  // written so far: the file's length once it is complete
    bool open;
    bool failed;
    bool full;
};

// INT 21h AH=3Ch: creates (or truncates) the file; false when DOS refuses.
bool file_create(DosFile& f, const char* name);
// INT 21h AH=40h from the program's own memory; a short count means the disk is full.
void file_write(DosFile& f, const void* from, uint16_t count);
// Closes the file (AH=3Eh); a failed file is deleted (AH=41h). True when the
// file is complete; otherwise `kept` says whether a broken one stays.
bool file_finish(DosFile& f, const char* name, bool& kept);
// INT 21h AH=41h; false when DOS refuses (as for a file that is not there).
bool file_delete(const char* name);

// Writes the memory from 000000h to 10FFEFh, packed, to the created file
// `f` (capture_pack.cpp).
void write_packed_memory(DosFile& f);

// On standard error, one line rewritten in place while ZEPCAP.MEM is
// written: how much of the memory is saved (capture_main.cpp).
void say_progress(uint32_t saved_bytes, uint32_t all_bytes);

// ---- The capture as a whole. ----

// Bytes as they stood when the report began, written into the image after
// the memory file: DOS's own writes of ZEPCAP.MEM move its disk-buffer
// pointers, so the saved memory no longer holds what the report read.
struct SavedBytes {
    uint16_t segment;
    uint16_t offset;
    uint8_t length;  // 0: nothing saved
    uint8_t bytes[0x1D];
};

struct CaptureStateRecord {
    uint8_t dos_major;  // INT 21h AH=30h
    uint8_t dos_minor;
    uint8_t dos_oem;
    uint16_t year;  // INT 21h AH=2Ah
    uint8_t month;
    uint8_t day;
    uint16_t device_info;  // INT 21h AX=4400h on handle 1 at start-up
    uint8_t tail_length;   // the command tail as DOS gave it (PSP 80h)
    char tail[127];
    uint32_t stdout_bytes;  // what standard output took in all
    bool stdout_short;      // a write to it failed or came back short
    DosFile memory_file;    // ZEPCAP.MEM as it was saved
    bool memory_written;
    bool memory_kept;          // a broken ZEPCAP.MEM is left behind
    SavedBytes after_save[2];  // the List of Lists' buffer fields, the record they point to
};
extern CaptureStateRecord CaptureState;

// Writes ZEPCAP.JSN, a machine image naming ZEPCAP.MEM, from the record and
// the state. False when it cannot: `f` says why and `kept` whether a broken
// file stays behind.
bool write_image_file(DosFile& f, bool& kept);

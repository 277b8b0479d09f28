// Writes ZEPCAP.JSN: the machine image of the run (format 1) with its
// description, PSP, memory file, standard output, keys, CMOS values and calls,
// from the record. Writes only that file.
#include "dos/capture/capture.h"
#include "dos/dos_low.h"

constexpr uint16_t out_buffer_bytes = 256;
constexpr uint8_t cmos_registers = 128;

static DosFile* file;
static char out_buffer[out_buffer_bytes];
static uint16_t out_used;
static bool cmos_seen[cmos_registers];

static void flush()
{
    file_write(*file, out_buffer, out_used);
    out_used = 0;
}

static void put_char(char c)
{
    if (out_used == out_buffer_bytes)
        flush();
    out_buffer[out_used++] = c;
}

static void put(const char* text)
{
    while (*text)
        put_char(*text++);
}

static void put_hex(uint16_t value, uint8_t digits)
{
    const char hex[] = "0123456789ABCDEF";
    while (digits-- != 0)
        put_char(hex[(value >> (4 * digits)) & 15]);
}

// A hex value as the image writes it: "3000", "FF".
static void put_value(uint16_t value, uint8_t digits)
{
    put_char('"');
    put_hex(value, digits);
    put_char('"');
}

static void put_decimal(uint32_t value)
{
    char text[10];
    uint8_t n = 0;
    do {
        text[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n != 0)
        put_char(text[--n]);
}

// A byte of a JSON string: quotes and backslashes escaped, control and high
// bytes as \u00XX (as Latin-1), so that the file stays plain ASCII.
static void put_string_byte(uint8_t b)
{
    if (b == '"' || b == '\\') {
        put_char('\\');
        put_char(static_cast<char>(b));
    } else if (b < 0x20 || b >= 0x7F) {
        put("\\u00");
        put_hex(b, 2);
    } else {
        put_char(static_cast<char>(b));
    }
}

static void put_decimal_2(uint8_t value)
{
    put_char(static_cast<char>('0' + value / 10 % 10));
    put_char(static_cast<char>('0' + value % 10));
}

static void put_description()
{
    const CaptureStateRecord& s = CaptureState;
    put("  \"description\": \"ZEPCAP.EXE on DOS ");
    put_decimal(s.dos_major);
    put_char('.');
    put_decimal_2(s.dos_minor);
    put(" (OEM ");
    put_hex(s.dos_oem, 2);
    put("h), ");
    put_decimal(s.year);
    put_char('-');
    put_decimal_2(s.month);
    put_char('-');
    put_decimal_2(s.day);
    put(", command tail \\\"");
    for (uint8_t i = 0; i < s.tail_length; ++i)
        put_string_byte(static_cast<uint8_t>(s.tail[i]));
    put("\\\"\",\n");
}

// The registers of a call in the image's order, and on the way back the
// carry and zero flags. An answer that left an upper half of EAX, ECX or
// EDX set gives the whole register ("eax": "0003F9C6").
static void put_registers(const char* key, const Regs& r, bool flags)
{
    static const char* const names[] = {"ax", "bx", "cx", "dx", "si", "di", "bp", "ds", "es"};
    const uint16_t values[] = {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.ds, r.es};
    const uint16_t highs[] = {r.ax_high, 0, r.cx_high, r.dx_high, 0, 0, 0, 0, 0};
    put(", \"");
    put(key);
    put("\": {");
    for (uint8_t i = 0; i < 9; ++i) {
        put(i == 0 ? " \"" : ", \"");
        if (flags && highs[i]) {
            put_char('e');
            put(names[i]);
            put("\": \"");
            put_hex(highs[i], 4);
            put_hex(values[i], 4);
            put_char('"');
            continue;
        }
        put(names[i]);
        put("\": ");
        put_value(values[i], 4);
    }
    if (flags) {
        put(", \"cf\": \"");
        put_char((r.flags & carry_flag) ? '1' : '0');
        put("\", \"zf\": \"");
        put_char((r.flags & zero_flag) ? '1' : '0');
        put_char('"');
    }
    put(" }");
}

// Walks the record; calls `visit` with each entry's header and the offset
// of its payload.
template <typename Visit>
static void each_entry(Visit visit)
{
    for (uint16_t at = 0; at < log_used();) {
        LogHeader h;
        log_read(at, &h, sizeof h);
        const uint16_t payload = static_cast<uint16_t>(at + sizeof h);
        visit(h, payload);
        at = static_cast<uint16_t>(payload + h.length);
    }
}

static void put_keys(LogKind kind)
{
    const char* separator = "";
    each_entry([&](const LogHeader& h, uint16_t) {
        if (h.kind != static_cast<uint8_t>(kind))
            return;
        put(separator);
        put_value(h.number, 2);
        separator = ", ";
    });
}

// The first value read from each CMOS register; port 71h reads the register
// last selected at port 70h.
static void put_cmos()
{
    for (bool& seen : cmos_seen)
        seen = false;
    const char* separator = " ";
    each_entry([&](const LogHeader& h, uint16_t payload) {
        if (h.kind != static_cast<uint8_t>(LogKind::port_read))
            return;
        LoggedPortRead read;
        log_read(payload, &read, sizeof read);
        if (read.port != 0x71 || cmos_seen[read.cmos_index])
            return;
        cmos_seen[read.cmos_index] = true;
        put(separator);
        put_value(read.cmos_index, 2);
        put(": ");
        put_value(read.value, 2);
        separator = ", ";
    });
    put(separator[0] == ',' ? " " : "");
}

static void put_calls()
{
    const char* separator = "\n";
    each_entry([&](const LogHeader& h, uint16_t payload) {
        const bool xms = h.kind == static_cast<uint8_t>(LogKind::xms_call);
        if (!xms && h.kind != static_cast<uint8_t>(LogKind::int_call))
            return;
        LoggedCall call;
        log_read(payload, &call, sizeof call);
        put(separator);
        put(xms ? "    { \"xms\": " : "    { \"int\": ");
        put_value(h.number, 2);
        put_registers("in", call.in, false);
        put_registers("out", call.out, true);
        if (h.length > sizeof call) {
            put(", \"buffer\": \"");
            for (uint16_t i = sizeof call; i < h.length; ++i) {
                if (i != sizeof call)
                    put_char(' ');
                put_hex(log_byte(static_cast<uint16_t>(payload + i)), 2);
            }
            put_char('"');
        }
        put(" }");
        separator = ",\n";
    });
    put(separator[0] == ',' ? "\n  " : "");
}

bool write_image_file(DosFile& f, bool& kept)
{
    file = &f;
    out_used = 0;
    if (!file_create(f, capture_image_name)) {
        kept = false;
        return false;
    }
    const CaptureStateRecord& s = CaptureState;
    put("{\n  \"zeplod_machine\": 1,\n");
    put_description();
    put("  \"psp\": ");
    put_value(dos_psp_segment, 4);
    put(",\n  \"memory\": [\n    { \"at\": \"0000:0000\", \"file\": \"");
    put(capture_memory_name);
    put("\" }");
    for (const SavedBytes& b : s.after_save) {
        if (b.length == 0)
            continue;
        put(",\n    { \"at\": \"");
        put_hex(b.segment, 4);
        put_char(':');
        put_hex(b.offset, 4);
        put("\", \"hex\": \"");
        for (uint8_t i = 0; i < b.length; ++i) {
            if (i != 0)
                put_char(' ');
            put_hex(b.bytes[i], 2);
        }
        put("\" }");
    }
    put("\n  ],\n  \"stdout\": { \"device_info\": ");
    put_value(s.device_info, 4);
    if (s.stdout_short) {
        put(", \"fail_after\": ");
        put_decimal(s.stdout_bytes);
    }
    put(" },\n  \"keys\": { \"typed_ahead\": [");
    put_keys(LogKind::key_ahead);
    put("], \"typed\": [");
    put_keys(LogKind::key_typed);
    put("] },\n  \"cmos\": {");
    put_cmos();
    put("},\n  \"calls\": [");
    put_calls();
    put("]\n}\n");
    flush();
    return file_finish(f, capture_image_name, kept);
}

// Machine image loader: a full image read as written, gzip memory files, and
// bad images each refused with one line naming the file and the key.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/image/image.h"
#include "host/image/memory_file.h"

namespace {

// Checks the path from JSON text or a JSON file to a MachineImage, and from there to the flat
// memory made by flatten_memory(). Good images are compared field by field; bad ones must throw
// ImageError, whose message is searched for the place and the cause. The helpers write plain and
// gzip memory files into one directory shared by the tests, so the directory has to be made before
// a file is written, and each test uses file names of its own. One further test times the loader
// on a short and a long image to see how its cost grows.
std::string temp_dir()
{
    std::string dir = ::testing::TempDir() + "zeplod_image_test";
    std::string cmd = "mkdir -p '" + dir + "'";
    // `mkdir -p` also succeeds when the directory exists, so each test can call this without
    // regard to order. The check is an EXPECT because an ASSERT returns without a value and cannot
    // be used in a function that returns a string.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir;
}

// Replaces a file that exists already, which the cut gzip case relies on when it writes its
// shortened copy over the original. The stream closes on return, so the loader can read the file
// at once.
void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Usable only from a void function because of the ASSERT, which leaves this helper but not the
// calling test. gzclose() writes out what is still buffered and the gzip trailer; without it the
// file would be incomplete.
void write_gzip(const std::string& path, const std::string& bytes)
{
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
}

// The name "test.json" is only a label here: no such file is opened, but it has to begin each
// error message. `folder` is where the names under "file" are looked up, so a test whose image
// names a memory file passes temp_dir().
MachineImage load(const std::string& json, const std::string& folder = ".")
{
    return load_image_text(json, "test.json", folder);
}

// The image mixes the accepted spellings on purpose: hex in either case, words and bytes without
// their leading zeros ("192", "C", "d"), and hex strings with or without spaces between the bytes.
// Tidying them into one form would lose that coverage.
TEST(SimImage, ReadsEveryKeyAsWritten)
{
    std::string dir = temp_dir();
    write_file(dir + "/low.mem", std::string("\x01\x02\x03\x04", 4));
    MachineImage image = load(R"({
      "zeplod_machine": 1,
      "description": "hand-made",
      "psp": "192",
      "fill": "f6",
      "memory": [
        { "at": "0000:0000", "file": "low.mem" },
        { "at": "0000:0002", "hex": "aa BB" },
        { "at": "FFFF:FFFF", "hex": "5A" }
      ],
      "stdout": { "device_info": "0802", "fail_after": 4096 },
      "keys": { "typed_ahead": ["61"], "typed": ["d", "00", "3B"] },
      "cmos": { "17": "00", "18": "C" },
      "calls": [
        { "int": "21", "in": { "ax": "3000" }, "out": { "ax": "1606", "bh": "ff" } },
        { "int": "2f", "in": { "ax": "5500" }, "out": { "cf": "1", "zf": "0" } },
        { "int": "67", "in": { "ah": "4D" }, "out": { "ah": "00", "bl": "02" },
          "buffer": "00 00 04 00 0100 0800" },
        { "xms": "08", "out": { "ax": "3B40", "dx": "3B40", "bl": "00" } }
      ]
    })", dir);

    EXPECT_EQ(image.description, "hand-made");
    // "192" is hex, not decimal, and may be shorter than four digits.
    EXPECT_EQ(image.psp, 0x0192);
    EXPECT_EQ(image.fill, 0xF6);
    ASSERT_EQ(image.memory.size(), 3u);
    EXPECT_EQ(image.memory[0].bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(image.memory[1].bytes, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(image.device_info, 0x0802);
    EXPECT_EQ(image.fail_after, 4096u);
    EXPECT_EQ(image.typed_ahead, (std::vector<uint8_t>{0x61}));
    EXPECT_EQ(image.typed, (std::vector<uint8_t>{0x0D, 0x00, 0x3B}));
    EXPECT_EQ(image.cmos.at(0x18), 0x0C);
    ASSERT_EQ(image.calls.size(), 4u);
    // Registers keep the order in which they are written: "ax" is out[0] and "bh" is out[1].
    EXPECT_EQ(image.calls[0].out[1].reg, RegName::bh);
    EXPECT_EQ(image.calls[0].out[1].value, 0xFF);
    EXPECT_EQ(image.calls[1].number, 0x2F);
    EXPECT_EQ(image.calls[1].cf, true);
    EXPECT_EQ(image.calls[1].zf, false);
    // Spaces may stand between bytes but need not: "0100" gives 01 then 00, in the order written,
    // with no swapping as for a little-endian word.
    EXPECT_EQ(image.calls[2].buffer, (std::vector<uint8_t>{0, 0, 4, 0, 1, 0, 8, 0}));
    EXPECT_EQ(image.calls[3].kind, CallKind::xms);
    // A flag that the call does not give stays without a value, which differs from the false that
    // "0" gives for zf in the second call.
    EXPECT_FALSE(image.calls[0].cf.has_value());

    // Pieces over the fill, later over earlier, the last byte of the space usable.
    std::vector<uint8_t> memory = flatten_memory(image);
    // low.mem fills addresses 0 to 3 with 01 02 03 04, then the second piece puts AA BB over
    // addresses 2 and 3. So address 1 keeps 02, address 2 changes from 03 to AA, and address 4,
    // which no piece reaches, holds the fill F6.
    EXPECT_EQ(memory[1], 0x02);
    EXPECT_EQ(memory[2], 0xAA);
    EXPECT_EQ(memory[4], 0xF6);
    // FFFF:FFFF is FFFF0 + FFFF = 10FFEF, the highest address a segment and offset can form.
    EXPECT_EQ(memory[0x10FFEF], 0x5A);
}

// Only the three required keys are given. An absent fail_after has to stay without a value, since
// a number there, even 0, would mean a limit on the output.
TEST(SimImage, DefaultsForOptionalKeys)
{
    MachineImage image = load(R"({"zeplod_machine": 1, "psp": "0192", "memory": []})");
    EXPECT_EQ(image.fill, 0x00);
    EXPECT_EQ(image.device_info, 0x00D3);
    EXPECT_FALSE(image.fail_after.has_value());
    EXPECT_TRUE(image.calls.empty());
}

TEST(SimImage, GzipMemoryFileIsInflated)
{
    std::string dir = temp_dir();
    // 70000 bytes is more than the 65536 of one segment, so a piece is shown to run on past its
    // segment's end.
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    write_gzip(dir + "/packed.mem", bytes);
    // Nothing in the JSON says that the file is packed: it is named under "file" like a plain one,
    // and the loader has to tell from the contents.
    MachineImage image = load(R"({"zeplod_machine": 1, "psp": "0192",
        "memory": [{ "at": "1000:0000", "file": "packed.mem" }]})", dir);
    EXPECT_EQ(std::string(image.memory[0].bytes.begin(), image.memory[0].bytes.end()), bytes);
}

// Both `key` and `what` are searched for as plain substrings of the message. Places are written as
// a path with indexes from 0, such as memory[0].at or calls[0].in.ax.
struct BadCase {
    const char* name;
    const char* json;
    const char* key;   // the key the message must name
    const char* what;  // and a word of what is wrong
};

TEST(SimImage, BadImagesAreRefusedWithOneLine)
{
    std::string dir = temp_dir();
    write_file(dir + "/four.mem", "1234");
    std::string packed = dir + "/cut.mem";
    write_gzip(packed, std::string(5000, 'x'));
    {
        // The whole file is in `all` before write_file() empties it. Half of it keeps the gzip
        // signature at the start, so the loader still takes it for gzip and then meets the early
        // end, where a file without the signature would pass as plain bytes.
        std::ifstream in(packed, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        write_file(packed, all.substr(0, all.size() / 2));
    }

// Builds a valid image plus one extra key by joining string literals, so the argument must itself
// be a literal and begin with a comma. IMG(", \"fill\": \"100\"") becomes {"zeplod_machine": 1,
// "psp": "0192", "memory": [], "fill": "100"}. The rest of the image is correct, so the refusal
// can only come from the key under test.
#define IMG(rest) "{\"zeplod_machine\": 1, \"psp\": \"0192\", \"memory\": []" rest "}"
    // Some keys carry colons, as in ": fil: ", so that a longer name such as "fill" or a nested
    // path cannot satisfy the search. In the case with "at" twice, the element [1, {}] is no
    // object but still counts as memory[1], so the doubled key is at memory[2]; the message has to
    // name that one although the odd element comes first.
    const BadCase cases[] = {
        {"not JSON", "{\"zeplod_machine\": 1,", "test.json", "not a JSON"},
        {"not an object", "[1]", "test.json", "object"},
        {"no version", R"({"psp": "0192", "memory": []})", "zeplod_machine", "missing"},
        {"version 2", R"({"zeplod_machine": 2, "psp": "0192", "memory": []})", "zeplod_machine", "version"},
        {"version as text", R"({"zeplod_machine": "1", "psp": "0192", "memory": []})", "zeplod_machine", "version"},
        {"no psp", R"({"zeplod_machine": 1, "memory": []})", "psp", "missing"},
        {"psp of five digits", R"({"zeplod_machine": 1, "psp": "01920", "memory": []})", "psp", "hex word"},
        {"psp with a prefix", R"({"zeplod_machine": 1, "psp": "0x19", "memory": []})", "psp", "hex word"},
        {"psp empty", R"({"zeplod_machine": 1, "psp": "", "memory": []})", "psp", "hex word"},
        {"psp as a number", R"({"zeplod_machine": 1, "psp": 402, "memory": []})", "psp", "number"},
        {"fill of three digits", IMG(", \"fill\": \"100\""), "fill", "hex byte"},
        {"description not text", IMG(", \"description\": 5"), "description", "string"},
        {"no memory", R"({"zeplod_machine": 1, "psp": "0192"})", "memory", "missing"},
        {"memory not a list", R"({"zeplod_machine": 1, "psp": "0192", "memory": {}})", "memory", "array"},
        {"piece without at",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"hex": "00"}]})", "memory[0].at", "missing"},
        {"at without offset",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0192", "hex": "00"}]})", "memory[0].at",
         "segment:offset"},
        {"at with a bad offset",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0192:G0", "hex": "00"}]})", "memory[0].at",
         "hex word"},
        {"piece with file and hex",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "hex": "00", "file": "four.mem"}]})",
         "memory[0]", "both"},
        {"piece with neither",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0"}]})", "memory[0]", "needs"},
        {"hex with an odd digit",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "hex": "00 1"}]})", "memory[0].hex",
         "hex byte"},
        {"hex split inside a pair",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "hex": "0 0"}]})", "memory[0].hex",
         "hex byte"},
        {"piece past the end of the space",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "FFFF:FFFF", "hex": "00 00"}]})", "memory[0]",
         "past the end"},
        {"memory file missing",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "file": "none.mem"}]})",
         "memory[0].file", "none.mem"},
        {"memory file shorter than its length",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "file": "four.mem", "length": 5}]})",
         "memory[0].file", "fewer"},
        {"gzip memory file cut short",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "file": "cut.mem"}]})",
         "memory[0].file", "gzip"},
        {"device info not hex", IMG(", \"stdout\": {\"device_info\": \"D3X\"}"), "stdout.device_info", "hex word"},
        {"fail_after as text", IMG(", \"stdout\": {\"fail_after\": \"4096\"}"), "stdout.fail_after", "number"},
        {"fail_after negative", IMG(", \"stdout\": {\"fail_after\": -1}"), "stdout.fail_after", "number"},
        {"typed not a list", IMG(", \"keys\": {\"typed\": \"0D\"}"), "keys.typed", "array"},
        {"typed key of a word", IMG(", \"keys\": {\"typed\": [\"0D\", \"100\"]}"), "keys.typed[1]", "hex byte"},
        {"cmos register not hex", IMG(", \"cmos\": {\"1G\": \"00\"}"), "cmos.1G", "hex byte"},
        {"call without int or xms", IMG(", \"calls\": [{\"in\": {\"ax\": \"3000\"}}]"), "calls[0]", "needs"},
        {"call word register too wide", IMG(", \"calls\": [{\"int\": \"21\", \"in\": {\"ax\": \"30000\"}}]"),
         "calls[0].in.ax", "hex word"},
        {"call byte register given a word", IMG(", \"calls\": [{\"int\": \"21\", \"in\": {\"ah\": \"130\"}}]"),
         "calls[0].in.ah", "hex byte"},
        {"call unknown register", IMG(", \"calls\": [{\"int\": \"21\", \"out\": {\"ex\": \"0\"}}]"),
         "calls[0].out.ex", "unknown register"},
        {"flag in in", IMG(", \"calls\": [{\"int\": \"21\", \"in\": {\"cf\": \"1\"}}]"), "calls[0].in.cf",
         "unknown register"},
        {"flag of 2", IMG(", \"calls\": [{\"int\": \"21\", \"out\": {\"cf\": \"2\"}}]"), "calls[0].out.cf",
         "\"0\" or \"1\""},
        {"buffer not hex", IMG(", \"calls\": [{\"int\": \"67\", \"buffer\": \"0G\"}]"), "calls[0].buffer",
         "hex byte"},
        // Keys the format does not have, and keys given twice: never a silent default or a last-one-wins.
        {"a misspelt length",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "file": "four.mem", "lenght": 2}]})",
         "memory[0].lenght", "unknown key"},
        {"an unknown key at the top", IMG(", \"fil\": \"00\""), ": fil: ", "unknown key"},
        {"an unknown key in stdout", IMG(", \"stdout\": {\"device\": \"00D3\"}"), "stdout.device", "unknown key"},
        {"an unknown key in keys", IMG(", \"keys\": {\"typed_ahaed\": []}"), "keys.typed_ahaed", "unknown key"},
        {"an unknown key in a call", IMG(", \"calls\": [{\"int\": \"21\", \"ot\": {}}]"), "calls[0].ot",
         "unknown key"},
        {"the psp twice", R"({"zeplod_machine": 1, "psp": "0192", "psp": "0200", "memory": []})", ": psp: ",
         "given twice"},
        {"at twice in the second piece",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "hex": "00"}, [1, {}],
             {"at": "0:0", "at": "0:1", "hex": "00"}]})",
         "memory[2].at", "given twice"},
        {"a register twice", IMG(", \"calls\": [{\"int\": \"21\", \"out\": {\"ax\": \"1\", \"ax\": \"2\"}}]"),
         "calls[0].out.ax", "given twice"},
        {"a length with hex",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "hex": "00", "length": 1}]})",
         "memory[0].length", "with \"file\" only"},
        {"file, hex and data",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "hex": "00", "file": "four.mem",
             "data": ""}]})",
         "memory[0]", "takes one"},
        {"data not base64",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "data": "H4sI*AAA"}]})", "memory[0].data",
         "base64"},
        {"data not gzip",
         R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "data": "AAAA"}]})", "memory[0].data",
         "not gzip"},
    };
#undef IMG
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            load(c.json, dir);
            // Reached only when load() did not throw. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const ImageError& e) {
            std::string line = e.what();
            // The exception text has no line feed at all, not even at the end.
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
            // rfind() with position 0 can match only at the start, so this tests for a prefix
            // without searching the whole line.
            EXPECT_EQ(line.rfind("test.json: ", 0), 0u) << line;
            EXPECT_NE(line.find(c.key), std::string::npos) << line;
            // For the first two cases `key` is "test.json", which the prefix already contains, so
            // there it is this check that tells the cause.
            EXPECT_NE(line.find(c.what), std::string::npos) << line;
        }
    }
}

// Memory carried in the JSON itself: gzip, then base64; cut short or too
// long for the space it is refused like a file.
TEST(SimImage, MemoryInsideTheImage)
{
    std::vector<uint8_t> bytes(70000);
    // i * 13 alone repeats every 256 bytes; i / 256 shifts each block by one more. Byte 0 is 0 and
    // byte 256 is 3329, stored as 1, so a block that is lost, repeated or moved to its neighbour's
    // place shows in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 256);
    // The encoder's output goes straight back through the loader, so the two are tested as a pair
    // and must agree on the format.
    std::string data = encode_memory_data(bytes);
    auto piece = [](const std::string& at, const std::string& text) {
        return "{\"zeplod_machine\": 1, \"psp\": \"0192\", \"memory\": [{\"at\": \"" + at +
               "\", \"data\": \"" + text + "\"}]}";
    };
    MachineImage image = load(piece("1000:0000", data));
    EXPECT_EQ(image.memory[0].bytes, bytes);
    // `source` holds the JSON key that the bytes came from.
    EXPECT_EQ(image.memory[0].source, "data");

    struct Case {
        const char* name;
        std::string json;
        const char* what;
    };
    // Half of the base64 text must be refused for its gzip contents, not for its base64. FFFF:0000
    // is address FFFF0, which leaves 65536 bytes up to the last address 10FFEF, too few for the
    // 70000 unpacked bytes.
    const Case cases[] = {
        {"cut short", piece("1000:0000", data.substr(0, data.size() / 2)), "gzip data cut short"},
        {"past the end", piece("FFFF:0000", data), "runs past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            load(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const ImageError& e) {
            // The place and the cause are searched for as one string, so the cause has to follow
            // the key directly.
            EXPECT_NE(std::string(e.what()).find(std::string("memory[0].data: ") + c.what), std::string::npos)
                << e.what();
        }
    }
}

// Long lists of calls and pieces: loading takes time in proportion to their
// length (a parse that looked through every earlier entry at each new one
// took 16 times as long for 4 times the entries).
TEST(SimImage, LongListsLoadInTimeLinearInTheirLength)
{
    // Makes an image with the same number of pieces and calls, so that one load exercises both
    // lists.
    auto image_text = [](size_t entries) {
        std::string text = R"({"zeplod_machine": 1, "psp": "1000", "memory": [)";
        for (size_t i = 0; i < entries; ++i) {
            // snprintf() cuts silently at the buffer's size, which would leave broken JSON. A
            // piece takes 33 characters with its comma, so there is room, but a longer pattern
            // needs the size checked again.
            char piece[64];
            // The comma goes before each entry but the first, as JSON allows none after the last.
            // The modulus keeps the segment between 1000 and 8FFF, always four digits.
            std::snprintf(piece, sizeof piece, R"(%s{"at": "%04X:0000", "hex": "4D"})", i ? "," : "",
                          static_cast<unsigned>(0x1000 + i % 0x8000));
            text += piece;
        }
        text += R"(], "calls": [)";
        for (size_t i = 0; i < entries; ++i) {
            char call[96];
            // An entry takes 73 characters with its comma, within the 96. dx differs from call to
            // call up to 65536 entries, so the calls in this test are all distinct.
            std::snprintf(call, sizeof call, R"(%s{"int": "67", "in": {"ax": "5300", "dx": "%04X"}, "out": {"ax": "0000"}})",
                          i ? "," : "", static_cast<unsigned>(i & 0xFFFF));
            text += call;
        }
        return text + "]}";
    };
    auto seconds_to_load = [&](size_t entries) {
        // The text is built before the clock starts, so only loading and the check of its result
        // are timed.
        const std::string text = image_text(entries);
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(load(text).calls.size(), entries);
            // The shortest of three runs is kept, because other work on the machine can only
            // lengthen a run. The start value of 1e9 seconds gives way to the first one.
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    // Sixteen times the entries: a linear loader takes about 16 times as long, a quadratic one
    // 256 times. The wide margin keeps a busy machine (tests run in parallel) from failing it.
    const double small = seconds_to_load(500);
    const double large = seconds_to_load(8000);
    // If 500 entries take 1 ms, the limit is 64 + 100 = 164 ms: linear loading needs about 16 ms
    // and passes, quadratic loading about 256 ms and fails. The fixed 0.1 s matters most when the
    // small time is tiny and a short delay would outweigh it.
    EXPECT_LT(large, 64 * small + 0.1) << small << " s for 500 entries, " << large << " s for 8000";
}

TEST(SimImage, UnreadableFileIsNamed)
{
    try {
        // load_image_file() has no separate label as load_image_text() does: the message must
        // carry the path exactly as it was passed in.
        load_image_file("/nonexistent/machine.json");
        ADD_FAILURE() << "accepted";
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/machine.json: cannot read"), std::string::npos)
            << e.what();
    }
}

TEST(SimImage, MemoryFilesAreFoundBesideTheJsonFile)
{
    std::string dir = temp_dir();
    write_file(dir + "/beside.mem", "AB");
    write_file(dir + "/beside.json",
               R"({"zeplod_machine": 1, "psp": "0192", "memory": [{"at": "0:0", "file": "beside.mem"}]})");
    // The JSON gives the bare name "beside.mem" and no folder is passed, so the loader has to take
    // the folder from the path of the JSON file. The test never changes to that directory, so a
    // lookup in the working directory would not do.
    MachineImage image = load_image_file(dir + "/beside.json");
    EXPECT_EQ(image.memory[0].bytes, (std::vector<uint8_t>{'A', 'B'}));
}

}  // namespace

// The probe's memory-manager steps on simulated machines: XMS and its UMB
// requests, the DOS UMB link left as found, Windows, EMS and extended memory.
#include <gtest/gtest.h>

#include <vector>

#include "core/records.h"
#include "host/sim/sim_run.h"
#include "probe/probe.h"
#include "summary_run.h"
#include "support/image_builder.h"

namespace {

// The interrupt calls with AX = ax on entry, in order.
std::vector<TraceEvent> int_calls(const RunResult& run, uint8_t vector, uint16_t ax)
{
    // The whole of AX is compared, so a caller interested in AH alone must still settle AL: 0x8800
    // further down finds an AH=88h call made with AL = 0 and misses one made with AL = 1.
    std::vector<TraceEvent> calls;
    for (const TraceEvent& e : trace_calls(run.trace, CallKind::interrupt, vector))
        if (e.in.ax == ax)
            calls.push_back(e);
    return calls;
}

// An XMS driver is entered by a far call, not through an interrupt, so its calls are picked from
// the trace by call kind. The numbers stay in call order, which the first test compares.
std::vector<uint8_t> xms_functions(const RunResult& run)
{
    std::vector<uint8_t> f;
    for (const TraceEvent& e : run.trace)
        if (e.kind == TraceKind::call && e.call_kind == CallKind::xms)
            f.push_back(e.number);
    return f;
}

TEST(ProbeXms, DriverIsAskedForUmbsTwiceThenItsVersion)
{
    XmsSetup setup;
    // FarAddress takes the offset first, then the segment: this is C800:0456, and the two
    // xms_entry checks below would show them swapped.
    setup.entry = FarAddress{0x0456, 0xC800};
    RunResult run = run_probe(ImageBuilder().with_xms(setup));
    // The lists must match as a whole: function 10h requests a UMB, 00h asks for the version, and
    // an extra, lost or reordered driver call fails here.
    EXPECT_EQ(xms_functions(run), (std::vector<uint8_t>{0x10, 0x10, 0x00}));
    EXPECT_EQ(SystemFacts.xms_present, 1);
    EXPECT_EQ(SystemFacts.xms_entry.segment, 0xC800);
    EXPECT_EQ(SystemFacts.xms_entry.offset, 0x0456);
    EXPECT_EQ(SystemFacts.xms_version, setup.version);
}

TEST(ProbeXms, WithoutDriverNoDriverCall)
{
    RunResult run = run_probe(ImageBuilder());
    EXPECT_TRUE(xms_functions(run).empty());
    // 4310h returns the driver's entry point, which means nothing when no driver is installed, so
    // the probe must not ask for it.
    EXPECT_EQ(int_calls(run, 0x2F, 0x4310).size(), 0u);
    EXPECT_EQ(SystemFacts.xms_present, 0);
    EXPECT_EQ(SystemFacts.xms_entry.segment, 0);
    EXPECT_EQ(SystemFacts.xms_entry.offset, 0);
    // The result reads 1 although no driver was called, so it cannot stand in for xms_present.
    EXPECT_EQ(SystemFacts.xms_result, 1);
    EXPECT_EQ(SystemFacts.xms_error, 0);
}

// Either source is enough: in the table, present is via_xms OR link_ok. via_xms is 0 without a
// driver or for error 80h, function not implemented; B0h and B1h refuse the request but show that
// the driver has UMB functions. The link is tried in the DOS 5 and 6 rows and left alone in the
// DOS 4 rows.
TEST(ProbeUmb, DecisionFromXmsAndTheDosLink)
{
    enum Link { no_call, fails, works };
    struct Case {
        const char* name;
        int umb_error;  // -1: no XMS driver
        uint8_t dos_major;
        Link link;
        uint8_t state;  // the link state DOS reports before the test
        uint8_t via_xms, link_ok, present;
    };
    const Case cases[] = {
        {"no UMB functions, DOS 4", 0x80, 4, no_call, 0, 0, 0, 0},
        {"no UMB free, link fails", 0xB1, 5, fails, 0, 1, 0, 1},
        {"smaller UMB, link works", 0xB0, 6, works, 1, 1, 1, 1},
        {"no driver, link works, unlinked", -1, 5, works, 0, 0, 1, 1},
        {"no driver, link works, linked", -1, 5, works, 1, 0, 1, 1},
        {"no driver, link fails", -1, 6, fails, 0, 0, 0, 0},
        // 81h is no UMB status code, but the driver implements the request
        {"VDISK answer, DOS 4", 0x81, 4, no_call, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder image;
        image.with_dos_version(c.dos_major, 0);
        // -1 has to be kept from the cast below, which would turn it into error FFh from a driver
        // that should not exist.
        if (c.umb_error >= 0) {
            XmsSetup setup;
            setup.umb_error = static_cast<uint8_t>(c.umb_error);
            image.with_xms(setup);
        }
        // The DOS answers are set up for the DOS 4 rows too, so a call absent from the trace was
        // left out by the probe's own decision.
        image.answer_int(0x21, {{"ax", 0x5802}}, {{"ax", c.state}, {"cf", 0}});
        if (c.link == works) {
            // BX is part of the match, so linking (1) and unlinking (0) need an answer of their
            // own; the restoring call may use either.
            image.answer_int(0x21, {{"ax", 0x5803}, {"bx", 1}}, {{"cf", 0}});
            image.answer_int(0x21, {{"ax", 0x5803}, {"bx", 0}}, {{"cf", 0}});
        } else {
            image.answer_int(0x21, {{"ax", 0x5803}}, {{"ax", 1}, {"cf", 1}});
        }
        RunResult run = run_probe(image);
        EXPECT_EQ(SystemFacts.umb_via_xms, c.via_xms);
        EXPECT_EQ(SystemFacts.umb_link_ok, c.link_ok);
        EXPECT_EQ(SystemFacts.umb_present, c.present);

        std::vector<TraceEvent> link = int_calls(run, 0x21, 0x5803);
        if (c.link == no_call) {
            EXPECT_TRUE(link.empty());
            EXPECT_TRUE(int_calls(run, 0x21, 0x5802).empty());
        } else {
            // switched on, then back to the state read, or nothing to restore
            ASSERT_EQ(link.size(), c.link == works ? 2u : 1u);
            // The size is asserted first because indexing a shorter vector is undefined. In the
            // rows where the link works, BX goes 1, 0 if DOS reported unlinked and 1, 1 if it
            // reported linked: the old state is written back even when it equals the new one.
            EXPECT_EQ(link[0].in.bx, 1);
            if (c.link == works)
                EXPECT_EQ(link[1].in.bx, c.state);
        }
    }
}

// 1600h tells of enhanced mode in AL: 00h and 80h mean it is not running. In 0A03h AL is 3 and AH
// is 10, version 3.10. For 4680h the sign of standard or real mode is AX = 0, so an AX still
// holding 4680h counts as no.
TEST(ProbeWindows, AnswersOfTheMultiplexInterrupt)
{
    struct Case {
        const char* name;
        RegList answer_1600;  // empty: not answered
        RegList answer_4680;
        uint8_t enhanced, std_real;
    };
    const Case cases[] = {
        {"no Windows", {}, {}, 0, 0},
        {"AL 00h", {{"al", 0x00}}, {}, 0, 0},
        {"AL 80h", {{"al", 0x80}}, {}, 0, 0},
        {"Windows/386 2.x, AL 01h", {{"al", 0x01}}, {}, 1, 0},
        {"Windows/386 2.x, AL FFh", {{"al", 0xFF}}, {}, 1, 0},
        {"enhanced mode 3.1", {{"ax", 0x0A03}}, {}, 1, 0},
        {"standard mode", {{"al", 0x00}}, {{"ax", 0x0000}}, 0, 1},
        {"4680h answered otherwise", {}, {{"ax", 0x0001}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder image;
        // An empty list registers no answer, which leaves the call to the machine's default.
        if (!c.answer_1600.empty())
            image.answer_int(0x2F, {{"ax", 0x1600}}, c.answer_1600);
        if (!c.answer_4680.empty())
            image.answer_int(0x2F, {{"ax", 0x4680}}, c.answer_4680);
        run_probe(image);
        EXPECT_EQ(SystemFacts.windows_enhanced, c.enhanced);
        EXPECT_EQ(SystemFacts.windows_std_real, c.std_real);
    }
}

TEST(ProbeEms, DeviceNameAtTheVectorsSegment)
{
    struct Case {
        const char* name;
        const char* device_name;  // at offset 0Ah of the INT 67h vector's segment
        uint16_t vector_offset;
        uint8_t frame_status;     // AH of INT 67h AH=41h
        uint8_t present;
        uint16_t frame;
    };
    const Case cases[] = {
        {"manager with a frame", "EMMXXXX0", 0x0000, 0x00, 1, 0xD000},
        {"vector offset elsewhere", "EMMXXXX0", 0x1234, 0x00, 1, 0xD000},
        {"frame call fails", "EMMXXXX0", 0x0000, 0x84, 1, 0},
        {"name in lower case", "emmxxxx0", 0x0000, 0x00, 0, 0},
        {"last byte differs", "EMMXXXX1", 0x0000, 0x00, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector and the name share this segment: with vector offset 1234h the handler is at
        // 0C50:1234, yet the name is still expected at 0C50:000A.
        const uint16_t device = 0x0C50;
        ImageBuilder image;
        // BX is D000h in every row, even where AH reports an error, so the frame of 0 in the 84h
        // row has to come from checking the status before using BX.
        image.with_vector(0x67, device, c.vector_offset)
            .with_text(device, 0x000A, c.device_name)
            .answer_int(0x67, {{"ah", 0x41}}, {{"ah", c.frame_status}, {"bx", 0xD000}});
        RunResult run = run_probe(image);
        EXPECT_EQ(SystemFacts.ems_present, c.present);
        EXPECT_EQ(SystemFacts.ems_frame_segment, c.frame);
        // without a manager INT 67h is not called at all
        EXPECT_EQ(trace_calls(run.trace, CallKind::interrupt, 0x67).size(), c.present ? 1u : 0u);
    }
}

// The total comes from CMOS in the DOS 3 rows and from the List of Lists from DOS 4 on. xms_total
// is total minus available in 16 bits: 3072 - 1024 = 2048, while 3072 - 4096 wraps to FC00h. With
// carry set the 1234 in AX is dropped and available is 0.
TEST(ProbeExtendedMemory, SourcesByBiosAndDosVersion)
{
    struct Case {
        const char* name;
        uint8_t dos_major, dos_minor;
        bool bios_config;
        RegList answer_88;
        uint8_t config_ok;
        uint16_t avail, total, xms_total;
        bool cmos_read;
    };
    // CMOS says 3072 KB (18h = 0Ch, 17h = 00h); the List of Lists says 7168 KB.
    const Case cases[] = {
        {"DOS 3.30, all taken by XMS", 3, 30, true, {{"ax", 0}, {"cf", 0}}, 1, 0, 3072, 3072, true},
        {"DOS 3.30, BIOS keeps some", 3, 30, true, {{"ax", 1024}, {"cf", 0}}, 1, 1024, 3072, 2048, true},
        {"DOS 4 reads the List of Lists", 4, 0, true, {{"ax", 0}, {"cf", 0}}, 1, 0, 7168, 7168, false},
        {"DOS 6.22", 6, 22, true, {{"ax", 7168}, {"cf", 0}}, 1, 7168, 7168, 0, false},
        {"88h fails", 5, 0, true, {{"ax", 1234}, {"cf", 1}}, 1, 0, 7168, 7168, false},
        // BIOS without C0h: nothing more is asked, even though 88h would answer
        {"no configuration call", 5, 0, false, {{"ax", 1024}, {"cf", 0}}, 0, 0, 0, 0, false},
        {"DOS 3, more available than installed", 3, 30, true, {{"ax", 4096}, {"cf", 0}}, 1, 4096, 3072,
         0xFC00, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder image;
        // Both sources are filled with different sizes whatever the DOS version, so the total
        // found tells which one was read: 0Ch * 256 + 0 = 3072 or 7168.
        image.with_dos_version(c.dos_major, c.dos_minor).with_cmos(0x18, 0x0C).with_cmos(0x17, 0x00)
            .with_lol_ext_memory_kb(7168).answer_int(0x15, {{"ah", 0x88}}, c.answer_88);
        if (!c.bios_config)
            image.without_bios_config();
        RunResult run = run_probe(image);
        EXPECT_EQ(SystemFacts.bios_config_ok, c.config_ok);
        EXPECT_EQ(SystemFacts.ext_avail_kb, c.avail);
        EXPECT_EQ(SystemFacts.ext_total_kb, c.total);
        EXPECT_EQ(SystemFacts.xms_total_kb, c.xms_total);
        // The answer is matched on AH alone but the count on all of AX, so the probe also has to
        // enter with AL = 0.
        EXPECT_EQ(int_calls(run, 0x15, 0x8800).size(), c.bios_config ? 1u : 0u);

        // Port 70h selects the CMOS register to be read next, so the bytes written there show
        // which registers were asked for and in what order.
        std::vector<uint8_t> ports_written;
        for (const TraceEvent& e : run.trace)
            if (e.kind == TraceKind::port_out && e.port == 0x70)
                ports_written.push_back(e.value);
        if (c.cmos_read)
            EXPECT_EQ(ports_written, (std::vector<uint8_t>{0x18, 0x17}));  // high byte first, NMI bit clear
        else
            EXPECT_TRUE(ports_written.empty());
    }
}

}  // namespace

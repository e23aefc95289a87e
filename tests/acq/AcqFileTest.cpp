/*
 * Runs real saves and loads in a temporary folder and compares the outcome with the bytes on disk
 * or with a second record. An acquisition is a pair of files: a text file in INI form with
 * settings, view and signal names, and the binary data file it names, with signal records and raw
 * samples. The fixture supplies the definitions and a fully filled record, while OsdBuilder makes
 * data files that a normal save would not. Much of the code guards one rule: settings are loaded
 * only with a data file that fits them, whether a save failed, was killed or the files were
 * swapped. Forks, signals, links and resource limits tie these tests to POSIX.
 */
#include "acq/AcqData.h"
#include "acq/IniFile.h"
#include "acq/OsdFormat.h"

#include "platform/sys/CNum.h"

#include "tests/harness/AcqTestSupport.h"
#include "tests/harness/KillWhileSaving.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kym {
namespace {

namespace fs = std::filesystem;
using test::FakeOwner;
using test::MakeSignal;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a missing file shows up as a failed comparison.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    // Writes by length and not up to a terminator, because the data files contain zero bytes.
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The lines of one section of an INI text, in file order.
std::vector<std::string> sectionLines(const std::string& text, const std::string& section) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // getline removes only the line feed, so the carriage return of a CRLF file is taken off
        // here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Each heading switches collecting on or off, and the name has to match exactly. A
            // section that appears twice would have the lines of both parts collected.
            inside = line == "[" + section + "]";
            continue;
        }
        if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
}

// A data file built by hand: preamble, then whole or cut blocks.
struct OsdBuilder {
    // Holds the complete file image, so tests can cut it at a byte offset or append to it before
    // writing it out.
    std::string bytes;

    // Writes the 272-byte header and the two 4-byte trigger indexes, so the first block starts at
    // byte 280. The count goes into the header as given and is not tied to the blocks added later,
    // which lets a test announce more or fewer than it writes.
    OsdBuilder(int32_t count, std::string_view defsName, int32_t start = 10, int32_t end = 20) {
        uint8_t header[kOsdHeaderSize];
        EncodeOsdHeader(header, count, defsName);
        bytes.assign(reinterpret_cast<const char*>(header), sizeof header);
        append32(uint32_t(start));
        append32(uint32_t(end));
    }
    void append32(uint32_t v) {
        uint8_t b[4];
        PutLE32(b, v);
        bytes.append(reinterpret_cast<const char*>(b), 4);
    }
    // Appends 200 bytes of record, 28 bytes of channel fields and 4 bytes per sample. The block
    // does not store its sample count, so SamplesNum in the acquisition file has to agree with it.
    // Returns the builder so that calls can be chained.
    OsdBuilder& block(const SIGN_REC& rec, uint16_t scope, const std::vector<uint32_t>& samples) {
        bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
        ChannelBuffer ch;
        ch.scopeParam = scope;
        ch.dataType = rec.type;
        ch.scale = 2.0;
        uint8_t fields[kOsdChannelFieldsSize];
        EncodeChannelFields(fields, ch);
        bytes.append(reinterpret_cast<const char*>(fields), sizeof fields);
        for (uint32_t s : samples) append32(s);
        return *this;
    }
};

class AcqFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/kym-acq-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        speed = defs.Add(MakeSignal("Speed", 1, kTrgSampleAndTrigger));
        torque = defs.Add(MakeSignal("Torque", 2, kTrgSampleOnly, kTypeFloat));
        current = defs.Add(MakeSignal("Current", 3));
        // A trigger-only signal: it can be the trigger of an acquisition while Speed and Torque
        // are the ones sampled.
        edge = defs.Add(MakeSignal("Edge", -1, kTrgTriggerOnly, kTypeBit));
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const char* name) const { return (dir / name).string(); }

    // Makes a record that knows the definitions but has no signals yet. The default path ends in
    // the "drive.osc" that hand-built files name for the same-definitions case. Another path
    // changes only that name, as the manager still offers the same four signals.
    std::unique_ptr<AcquisitionRecord> fresh(const char* name = "run1", const char* defsPath = "/defs/drive.osc") {
        auto acq = std::make_unique<AcquisitionRecord>(defsPath);
        acq->SetName(name);
        acq->SetManager(&defs);
        return acq;
    }

    // Two signals on four channels of five samples, a trigger, a view and track settings.
    std::unique_ptr<AcquisitionRecord> captured() {
        // The name differs from the file names used in the tests, so the renaming done by Save can
        // be seen.
        auto acq = fresh("Acquisition1");
        OscSetup& s = acq->Setup();
        s.samples = 5;
        s.rate = 3;
        s.trgLevel = 12.5f;
        s.trgSlope = 2;
        s.trgOffset = -7;
        s.trgStartIdx = 2;
        // The end lies below the start on purpose: the pair is saved and loaded as it stands,
        // without being put in order.
        s.trgEndIdx = 1;
        s.scope[0] = 1;
        s.chType[0] = kTypeInt16;
        s.chDim[1] = 4;
        s.gain[1] = 0.5;
        s.offset[1] = -3.25;
        acq->SetType(1);
        acq->AddSignal(speed);
        acq->AddSignal(torque);
        acq->SetTriggerSignal(edge);
        // Has to follow the sample count and the channel fields, which it copies into the buffers,
        // and come before the samples are written, since it zeroes them.
        acq->RebuildChannels();
        // The top byte tells the channel and the low part the position: sample 2 of channel 1 is
        // 0x81000022. Bit 31 is set in each value, so a signed conversion on the way would show.
        for (int c = 0; c < acq->ChannelCount(); ++c)
            for (uint32_t i = 0; i < 5; ++i) acq->Channel(c)->samples[i] = 0x01000000u * uint32_t(c) + i * 0x11u + 0x80000000u;
        AcqViewState view;
        view.startIndex = 3;
        view.viewRange = 1.25;
        view.timeDiv = 0.125;
        view.grid = true;
        view.measureBar = 2;
        view.triggerBar = true;
        // The record still counts as loading at this point, so the view is taken in and not handed
        // out.
        acq->ExchangeView(&view);
        SignalView sv;
        sv.color = 0x0000FF;
        sv.show = 1;
        sv.digital = 0;
        sv.min = -100;
        sv.max = 250.5;
        acq->SetSignalView("Speed", sv);
        // The same block is used again, so Torque keeps the show, min and max values set for
        // Speed. The expected MinValue1 and MaxValue1 lines rely on this.
        sv.color = 0x00FF00;
        sv.digital = 1;
        acq->SetSignalView("Torque", sv);
        return acq;
    }

    fs::path dir;
    FakeOwner defs;
    const SIGN_REC* speed = nullptr;
    const SIGN_REC* torque = nullptr;
    const SIGN_REC* current = nullptr;
    const SIGN_REC* edge = nullptr;
};

TEST(IniConversions, DecimalPrefixOrZero) {
    struct Row {
        const char* text;
        int32_t integer;
        double real;
    };
    // Both conversions read the longest valid decimal start and give 0 when there is none. "1e3"
    // is 1 as an integer, which stops at the "e", but 1000 as a real, and integers out of range
    // stop at the 32-bit limits. Hex, infinity and nan count as text, although strtod would accept
    // them.
    for (const Row& r : {Row{"", 0, 0.0}, Row{"  12abc", 12, 12.0}, Row{"-5.9", -5, -5.9}, Row{"+3", 3, 3.0},
                         Row{"1e3", 1, 1000.0}, Row{"2.5E-1x", 2, 0.25}, Row{"1e+", 1, 1.0}, Row{".5", 0, 0.5},
                         Row{"7.", 7, 7.0}, Row{".", 0, 0.0}, Row{"-", 0, 0.0}, Row{"0x10", 0, 0.0},
                         Row{"inf", 0, 0.0}, Row{"-infinity", 0, 0.0}, Row{"nan", 0, 0.0}, Row{"x1", 0, 0.0},
                         Row{"99999999999", 0x7FFFFFFF, 99999999999.0}, Row{"-99999999999", -0x7FFFFFFF - 1, -99999999999.0}}) {
        EXPECT_EQ(IniToInt(r.text), r.integer) << '"' << r.text << '"';
        EXPECT_EQ(IniToReal(r.text), r.real) << '"' << r.text << '"';
    }
}

TEST_F(AcqFileTest, SaveUnderANewPathRenamesAndLoadRestoresEverything) {
    auto acq = captured();
    const std::string acqPath = path("run1.acq");
    ASSERT_TRUE(acq->Save(acqPath));
    // Save takes the name from the file's stem, so "Acquisition1" becomes "run1", and the data
    // file is named after it.
    EXPECT_EQ(acq->Name(), "run1");
    EXPECT_EQ(acq->AcqFile(), acqPath);
    EXPECT_EQ(acq->DataFile(), "run1.osd");
    EXPECT_TRUE(fs::exists(dir / "run1.osd"));

    auto back = fresh("run1");
    ASSERT_EQ(back->Load(acqPath), kAcqLoaded);
    EXPECT_FALSE(back->IsLoading());
    EXPECT_TRUE(back->SameDefinitions());
    EXPECT_EQ(back->Name(), "run1");
    EXPECT_EQ(back->DataFile(), "run1.osd");
    EXPECT_EQ(back->Type(), 1);
    const OscSetup& s = back->Setup();
    EXPECT_EQ(s.samples, 5);
    EXPECT_EQ(s.rate, 3);
    EXPECT_EQ(s.trgLevel, 12.5f);
    EXPECT_EQ(s.trgSlope, 2);
    EXPECT_EQ(s.trgOffset, -7);
    EXPECT_EQ(s.trgStartIdx, 2);
    EXPECT_EQ(s.trgEndIdx, 1);
    ASSERT_EQ(back->SignalCount(), 2);
    // The file stores only names. Equal pointers show that Load looked them up in the manager and
    // did not make copies.
    EXPECT_EQ(back->Signal(0), speed);
    EXPECT_EQ(back->Signal(1), torque);
    EXPECT_EQ(back->TriggerSignal(), edge);

    ASSERT_EQ(back->ChannelCount(), 4);
    // Two signals were saved, so only the first two of the four channels have blocks to compare.
    for (int c = 0; c < 2; ++c) {
        const ChannelBuffer& want = *acq->Channel(c);
        const ChannelBuffer& got = *back->Channel(c);
        EXPECT_EQ(got.scopeParam, want.scopeParam);
        EXPECT_EQ(got.dataSize, want.dataSize);
        EXPECT_EQ(got.dataType, want.dataType);
        EXPECT_EQ(got.bitPos, want.bitPos);
        EXPECT_EQ(got.scale, want.scale);
        EXPECT_EQ(got.offset, want.offset);
        EXPECT_EQ(got.samples, want.samples) << "channel " << c;
    }
    // Only signals have blocks; the two spare channels stay as the set-up made them.
    EXPECT_EQ(back->Channel(2)->samples, std::vector<uint32_t>(5, 0u));

    AcqViewState view;
    // After a successful load the exchange runs the other way and fills this empty block with the
    // view from the file.
    ASSERT_TRUE(back->ExchangeView(&view));
    EXPECT_EQ(view.startIndex, 3);
    EXPECT_EQ(view.viewRange, 1.25);
    EXPECT_EQ(view.timeDiv, 0.125);
    EXPECT_TRUE(view.grid);
    EXPECT_FALSE(view.points);
    EXPECT_EQ(view.measureBar, 2);
    EXPECT_TRUE(view.triggerBar);

    // Even a first save keeps the track settings.
    SignalView sv;
    ASSERT_TRUE(back->GetSignalView("Speed", &sv));
    EXPECT_EQ(sv.color, 0x0000FFu);

    ASSERT_TRUE(acq->Save(acqPath));
    auto again = fresh("run1");
    ASSERT_EQ(again->Load(acqPath), kAcqLoaded);
    ASSERT_TRUE(again->GetSignalView("Torque", &sv));
    EXPECT_EQ(sv.color, 0x00FF00u);
    EXPECT_EQ(sv.show, 1);
    EXPECT_EQ(sv.digital, 1);
    EXPECT_EQ(sv.min, -100.0);
    EXPECT_EQ(sv.max, 250.5);
    ASSERT_TRUE(again->GetSignalView("Speed", &sv));
    EXPECT_EQ(sv.color, 0x0000FFu);
}

TEST_F(AcqFileTest, AcquisitionFileKeysAndFormats) {
    auto acq = captured();
    const std::string acqPath = path("run1.acq");
    // Reals are written with six decimals and colours as decimal numbers, so 0x00FF00 becomes
    // 65280. The number at the end of a track key is the position of the signal in the list.
    const std::vector<std::string> viewLines{"ViewRange=1.250000", "StartTime=3", "ViewGrid=1", "ViewPoint=0", "ViewBar=2",
                                             "ViewTrg=1", "TimeDiv=0.125000", "Color0=255", "Show0=1", "Digital0=0",
                                             "MinValue0=-100.000000", "MaxValue0=250.500000", "Color1=65280", "Show1=1",
                                             "Digital1=1", "MinValue1=-100.000000", "MaxValue1=250.500000"};
    // The first save writes the track settings already, and a second one the same lines.
    ASSERT_TRUE(acq->Save(acqPath));
    EXPECT_EQ(sectionLines(readFile(acqPath), "View"), viewLines);
    ASSERT_TRUE(acq->Save(acqPath));
    const std::string text = readFile(acqPath);
    EXPECT_EQ(sectionLines(text, "View"), viewLines);
    const std::string osd = readFile(dir / "run1.osd");
    // Check holds the data file's size in decimal and the CRC-32 of all its bytes as eight hex
    // digits. Both are worked out here from the file on disk, independently of what Save computed.
    EXPECT_EQ(sectionLines(text, "Data"),
              (std::vector<std::string>{"File=run1.osd",
                                        cformat("Check=%zu,%08X", osd.size(),
                                                unsigned(crc32_z(0, reinterpret_cast<const Bytef*>(osd.data()), osd.size())))}));
    EXPECT_EQ(sectionLines(text, "Settings"),
              (std::vector<std::string>{"Name=run1", "SamplesNum=5", "SamplesTime=3", "Type=1", "SignalsNum=2",
                                        "Signal0=Speed", "Signal1=Torque", "TriggerSignal=Edge",
                                        "TriggerLevel=12.500000", "TriggerSlope=2", "TriggerDelayTime=-7"}));
}

TEST_F(AcqFileTest, DataFileLayout) {
    auto acq = captured();
    ASSERT_TRUE(acq->Save(path("run1.acq")));
    const std::string bytes = readFile(dir / "run1.osd");
    // 228 is the 200-byte record plus 28 bytes of channel fields. With five 4-byte samples a block
    // has 248 bytes, and the file 280 + 2 × 248 = 776.
    const std::size_t block = 228 + 4 * 5;
    ASSERT_EQ(bytes.size(), 280 + 2 * block);
    // The cast keeps bytes above 0x7F from turning negative where char is signed.
    auto u8 = [&](std::size_t at) { return uint8_t(bytes[at]); };
    auto le32 = [&](std::size_t at) { return GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + at); };
    // The length is given because the terminating zero is part of the 7-byte signature, and a
    // plain literal would stop before it.
    EXPECT_EQ(bytes.substr(0, 7), std::string("ZU_OSC\0", 7));
    EXPECT_EQ(bytes.substr(7, 5), std::string("11\0\0\0", 5));
    EXPECT_EQ(le32(12), 2u);
    // Only the file name of "/defs/drive.osc" is stored, filled up with zeros to 256 bytes.
    EXPECT_EQ(bytes.substr(16, 256), std::string("drive.osc") + std::string(256 - 9, '\0'));
    EXPECT_EQ(le32(272), 2u);
    EXPECT_EQ(le32(276), 1u);

    const std::size_t b1 = 280 + block;
    EXPECT_EQ(std::memcmp(bytes.data() + 280, speed, 200), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + b1, torque, 200), 0);
    // Channel 1: scope 0, data size 4, type unknown, bit 0, scale 0.5, offset -3.25.
    EXPECT_EQ(u8(b1 + 200) | u8(b1 + 201) << 8, 0);
    EXPECT_EQ(u8(b1 + 202) | u8(b1 + 203) << 8, 4);
    EXPECT_EQ(le32(b1 + 204), 0x7FFFFFFFu);
    EXPECT_EQ(le32(b1 + 208), 0u);
    double scale = 0, offset = 0;
    // Copied out byte by byte because the value starts at byte 740 of the file, which is no
    // multiple of 8, so reading it through a double pointer would be misaligned.
    std::memcpy(&scale, bytes.data() + b1 + 212, 8);
    std::memcpy(&offset, bytes.data() + b1 + 220, 8);
    EXPECT_EQ(scale, 0.5);
    EXPECT_EQ(offset, -3.25);
    // Channel 1 starts at 0x80000000 + 0x01000000, and each sample adds 0x11.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(le32(b1 + 228 + 4 * i), 0x81000000u + i * 0x11u);
}

TEST_F(AcqFileTest, LoadResults) {
    auto acq = captured();
    ASSERT_TRUE(acq->Save(path("good.acq")));
    // The chart's text file starts with the same signature, then a tab and "10".
    writeFile(dir / "chart.osd", "ZU_OSC\t10\t2\n");
    writeFile(dir / "chart.acq", "[Data]\nFile=chart.osd\n");
    writeFile(dir / "missing.acq", "[Data]\nFile=nothere.osd\n");
    writeFile(dir / "nofile.acq", "[Settings]\nSamplesNum=5\n");
    // Ten bytes are enough to pass the signature and version check, but the rest of the header is
    // missing. The literal is in two parts because \0 followed by 11 would be read as the single
    // octal escape \011.
    writeFile(dir / "header.osd", std::string("ZU_OSC\0" "11\0", 10));
    writeFile(dir / "header.acq", "[Data]\nFile=header.osd\n");

    struct Row {
        const char* name;
        std::string path;
        bool manager;
        int result;
    };
    // The result tells how far the load got: 1 when there is no manager or path to work with, 3
    // when no data file of the right kind is found, and the data file error when the file is
    // recognised but its content is cut short.
    for (const Row& r : {Row{"loaded", path("good.acq"), true, kAcqLoaded}, Row{"no manager", path("good.acq"), false, 1},
                         Row{"empty path", "", true, 1}, Row{"version 10", path("chart.acq"), true, 3},
                         Row{"data file missing", path("missing.acq"), true, 3},
                         Row{"no Data/File key", path("nofile.acq"), true, 3},
                         Row{"header cut after the version", path("header.acq"), true, kAcqDataFileError}}) {
        auto back = fresh();
        if (!r.manager) back->SetManager(nullptr);
        EXPECT_EQ(back->Load(r.path), r.result) << r.name;
        // Only a successful load ends the loading state, so after a failure the record still hands
        // out no track views.
        EXPECT_EQ(back->IsLoading(), r.result != kAcqLoaded) << r.name;
    }
}

TEST_F(AcqFileTest, CheckDataFile) {
    writeFile(dir / "ok.osd", std::string("ZU_OSC\0" "11\0", 10));
    writeFile(dir / "v10.osd", std::string("ZU_OSC\0" "10\0", 10));
    // The version is compared together with its terminating zero, so "111" is not taken for "11"
    // with something after it.
    writeFile(dir / "v111.osd", std::string("ZU_OSC\0" "111", 10));
    writeFile(dir / "sig.osd", std::string("ZU_OSX\0" "11\0", 10));
    writeFile(dir / "short.osd", "ZU_OSC");
    EXPECT_TRUE(CheckDataFile(path("ok.osd")));
    EXPECT_FALSE(CheckDataFile(path("v10.osd")));
    EXPECT_FALSE(CheckDataFile(path("v111.osd")));
    EXPECT_FALSE(CheckDataFile(path("sig.osd")));
    EXPECT_FALSE(CheckDataFile(path("short.osd")));
    EXPECT_FALSE(CheckDataFile(path("absent.osd")));
    EXPECT_FALSE(CheckDataFile(dir.string()));
    EXPECT_FALSE(CheckDataFile(""));
}

TEST_F(AcqFileTest, OtherDefinitionsGiveOwnedCopiesBesideTheSignalsFoundByName) {
    SIGN_REC foreignA = MakeSignal("Speed", 11);   // also in the loaded definitions
    SIGN_REC foreignB = MakeSignal("Pressure", 12);
    // Fills the whole field, so reading the name has to stop at the end of the field. The 29
    // characters expected below are its full size.
    std::memset(foreignB.name, 'P', sizeof foreignB.name); // no terminator, as a foreign file may hold
    // The header names other definitions than the record's "drive.osc", which makes Load look at
    // the records in the file instead of skipping them. Speed is found by name in the manager, so
    // only the second record has to be kept as a copy.
    writeFile(dir / "run.osd", OsdBuilder(2, "OTHER.OSC").block(foreignA, 11, {1, 2}).block(foreignB, 12, {3, 4}).bytes);
    writeFile(dir / "run.acq",
              "[Data]\nFile=run.osd\n[Settings]\nSamplesNum=2\nSignalsNum=2\nSignal0=Speed\nSignal1=Pressure\n");

    auto acq = fresh("run");
    ASSERT_EQ(acq->Load(path("run.acq")), kAcqLoaded);
    EXPECT_FALSE(acq->SameDefinitions());
    EXPECT_EQ(acq->DefinitionsName(), "OTHER.OSC");
    ASSERT_EQ(acq->SignalCount(), 2);
    EXPECT_EQ(acq->Signal(0), speed) << "the copy of a name already present is released";
    const SIGN_REC* copy = acq->Signal(1);
    EXPECT_TRUE(acq->IsOwnedSignal(copy));
    EXPECT_EQ(copy->ownedCopy, 1);
    EXPECT_EQ(copy->idx, 12);
    EXPECT_EQ(SignalName(*copy).size(), 29u);
    EXPECT_EQ(acq->Channel(0)->samples, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(acq->Channel(1)->samples, (std::vector<uint32_t>{3, 4}));
    EXPECT_EQ(acq->Channel(1)->scopeParam, 12);

    // Saved again, the owned copy is written with its mark as it is held.
    ASSERT_TRUE(acq->Save(path("copy.acq")));
    std::string bytes = readFile(dir / "copy.osd");
    ASSERT_GE(bytes.size(), 280u + 228 + 8 + 200);
    // With two samples a block has 228 + 8 = 236 bytes, and the mark is byte 195 of the record.
    // The second block carries it, while the first holds Speed from the definitions and has 0
    // there.
    EXPECT_EQ(uint8_t(bytes[280 + 236 + 195]), 1);
    EXPECT_EQ(uint8_t(bytes[280 + 195]), 0);
}

TEST_F(AcqFileTest, SettingsValuesAsTheyCome) {
    // Same definitions: the records in the file are skipped, block i fills buffer i
    // even when the name of signal i was not found.
    SIGN_REC any = MakeSignal("Whatever", 5);
    // Three blocks match SignalsNum=3, although only two of the listed names exist in the
    // definitions.
    writeFile(dir / "run.osd",
              OsdBuilder(3, "drive.osc").block(any, 1, {7, 8}).block(any, 2, {9, 10}).block(any, 3, {11, 12}).bytes);
    // 65538 and 65537 are cut to 16 bits and become 2 and 1. Signal3 lies beyond SignalsNum, so
    // Current is not added although the definitions have it.
    writeFile(dir / "run.acq",
              "[Data]\nFile=run.osd\n[Settings]\nName=Kept\nSamplesNum=65538\nSamplesTime=  12abc\nType=x\n"
              "SignalsNum=3\nSignal0=Lost\nSignal1=Torque\nSignal2=Speed\nSignal3=Current\n"
              "TriggerSignal=Nowhere\nTriggerLevel=1e3\nTriggerSlope=65537\nTriggerDelayTime=-5.9\n"
              "[View]\nColor1=77\nMaxValue2=oops\n");
    auto acq = fresh("run");
    // Set beforehand so that the unknown name in the file has something to clear.
    acq->SetTriggerSignal(speed);
    ASSERT_EQ(acq->Load(path("run.acq")), kAcqLoaded);
    EXPECT_EQ(acq->Name(), "Kept");
    EXPECT_EQ(acq->Setup().samples, 2) << "kept to 16 bits";
    EXPECT_EQ(acq->Setup().rate, 12);
    EXPECT_EQ(acq->Type(), 0);
    EXPECT_EQ(acq->Setup().trgLevel, 1000.0f);
    EXPECT_EQ(acq->Setup().trgSlope, 1);
    EXPECT_EQ(acq->Setup().trgOffset, -5);
    EXPECT_FALSE(acq->HasTriggerSignal()) << "an unknown trigger name clears it";
    ASSERT_EQ(acq->SignalCount(), 2);
    EXPECT_EQ(acq->Signal(0), torque);
    EXPECT_EQ(acq->Signal(1), speed);
    // Lost is not in the definitions, so Torque moves up to position 0 and is shown with the
    // samples of block 0, not with those of its own list number 1.
    EXPECT_EQ(acq->Channel(0)->samples, (std::vector<uint32_t>{7, 8}));
    EXPECT_EQ(acq->Channel(1)->samples, (std::vector<uint32_t>{9, 10}));
    SignalView sv;
    // Track keys follow the number in the file's list and not the final position: Color1 belongs
    // to Signal1, which is Torque, even though Torque is now signal 0.
    ASSERT_TRUE(acq->GetSignalView("Torque", &sv));
    EXPECT_EQ(sv.color, 77u);
    ASSERT_TRUE(acq->GetSignalView("Speed", &sv));
    EXPECT_EQ(sv.max, 0.0);

    // Signal0 is not read because SignalsNum is absent.
    writeFile(dir / "nolist.acq", "[Data]\nFile=run.osd\n[Settings]\nSamplesNum=2\nSignal0=Speed\n[View]\nColor0=5\n");
    auto none = fresh("nolist");
    ASSERT_EQ(none->Load(path("nolist.acq")), kAcqLoaded);
    // Without a list the file's own records are taken.
    ASSERT_EQ(none->SignalCount(), 1);
    EXPECT_EQ(SignalName(*none->Signal(0)), "Whatever");
    EXPECT_FALSE(none->GetSignalView("Speed", &sv));
}

TEST_F(AcqFileTest, NonsenseSignalCountCostsNothing) {
    // The header count equals SignalsNum below, so the two agree. With no blocks at all the file
    // still ends on a block boundary, and it loads.
    writeFile(dir / "run.osd", OsdBuilder(0x7FFFFFFF, "drive.osc").bytes);
    writeFile(dir / "run.acq",
              "[Data]\nFile=run.osd\n[Settings]\nSignalsNum=2147483647\nSignal2147483646=Speed\nSignal07=Torque\n");
    auto acq = fresh("run");
    ASSERT_EQ(acq->Load(path("run.acq")), kAcqLoaded);
    ASSERT_EQ(acq->SignalCount(), 1);
    // The signal with the highest valid number is found, so the load cannot depend on walking up
    // to the count. "Signal07" is not the way a number is written in these keys, so Torque is not
    // added.
    EXPECT_EQ(acq->Signal(0), speed);
}

TEST_F(AcqFileTest, DataFileNameIsABareNameInTheAcquisitionFolder) {
    fs::create_directories(dir / "acqs");
    fs::create_directories(dir / "elsewhere");
    auto acq = captured();
    ASSERT_TRUE(acq->Save(path("acqs/run.acq")));
    const std::string good = readFile(dir / "acqs/run.osd");
    const std::string victim = "not a data file";
    writeFile(dir / "elsewhere/run.osd", victim);
    // A valid data file is placed outside the folder, so a load that followed the path would
    // succeed and be noticed.
    writeFile(dir / "elsewhere/x.osd", good);

    struct Row {
        const char* name;
        std::string file;
    };
    for (const Row& r : {Row{"absolute", (dir / "elsewhere/x.osd").string()}, Row{"climbing", "../elsewhere/x.osd"},
                         Row{"backslashes", "..\\elsewhere\\x.osd"}}) {
        writeFile(dir / "acqs/run.acq", "[Data]\nFile=" + r.file + "\n");
        auto back = fresh("run");
        EXPECT_EQ(back->Load(path("acqs/run.acq")), kAcqDataFileMissing) << r.name << ": read outside";
        // The folder part is dropped for either kind of slash. The bare name is then looked for
        // beside the acquisition file, where no "x.osd" exists.
        EXPECT_EQ(back->DataFile(), "x.osd") << r.name;
    }

    // Here the bare name does exist beside the acquisition file, so the load succeeds. The save
    // that follows has to write to that same file and not to the one the path pointed at.
    writeFile(dir / "acqs/run.acq",
              "[Data]\nFile=../elsewhere/run.osd\n[Settings]\nSamplesNum=5\nSignalsNum=2\nSignal0=Speed\n");
    auto back = fresh("run");
    ASSERT_EQ(back->Load(path("acqs/run.acq")), kAcqLoaded);
    EXPECT_EQ(back->DataFile(), "run.osd");
    ASSERT_TRUE(back->Save(path("acqs/run.acq")));
    EXPECT_EQ(readFile(dir / "elsewhere/run.osd"), victim);
    EXPECT_EQ(sectionLines(readFile(dir / "acqs/run.acq"), "Data").at(0), "File=run.osd");
}

TEST_F(AcqFileTest, FailedDataFileWriteKeepsThePreviousFile) {
    auto acq = captured();
    const std::string acqPath = path("run.acq");
    ASSERT_TRUE(acq->Save(acqPath));
    const std::string before = readFile(dir / "run.osd");

    // Each buffer now needs 65535 × 4 = 262140 bytes, so the two blocks go far beyond the 64 KiB
    // limit set below.
    acq->Setup().samples = 65535;
    acq->RebuildChannels();
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024; // room for the acquisition file, not for 2 × 256 KiB of samples
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored the write fails with an error instead, which is the case Save has to handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved = acq->Save(acqPath);
    // The limit is put back before any expectation runs, because it covers the whole process,
    // including whatever the test program itself writes to files.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(dir / "run.osd"), before);
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
    // The two files are the earlier pair, run.acq and run.osd.
    EXPECT_EQ(files, 2) << "no temporary file is left";
}

// A data file that cannot even be created leaves no acquisition file (nor its folder)
// behind either: a load would take the settings without their samples.
TEST_F(AcqFileTest, ADataFileThatCannotBeCreatedWritesNoAcquisitionFile) {
    auto acq = captured();
    EXPECT_FALSE(acq->Save(path("missing/run.acq")));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A data file that does not fit its header and the acquisition file (a cut file, bytes
// beyond its blocks, another sample or signal count: what a save cut short or a mixed-up
// pair leaves) ends the load with the data file's result and loads nothing from it.
TEST_F(AcqFileTest, DataFilesThatDoNotFitAreRefused) {
    SIGN_REC a = MakeSignal("A", 21), b = MakeSignal("B", 22);
    const std::string whole = OsdBuilder(2, "other.osc").block(a, 1, {1, 2, 3}).block(b, 2, {4, 5, 6}).bytes;
    const std::string settings = "[Data]\nFile=run.osd\n[Settings]\nSamplesNum=3\n";
    struct Row {
        const char* name;
        std::string osd;
        std::string acq;
        int result;
    };
    // End of the first block: 280 bytes before the blocks, 228 of record and fields, and three
    // samples of 4 bytes, 520 in all.
    const std::size_t b1 = 280 + 228 + 12;
    // None of these settings has a Check line, so size and counts decide alone. A file may hold
    // fewer blocks than its header counts as long as it ends on a block boundary. With
    // SamplesNum=4 a block would have 244 bytes, and the 480 bytes present are no whole number of
    // those.
    for (const Row& r : {Row{"whole", whole, settings, kAcqLoaded},
                         Row{"whole, with the signal count", whole, settings + "SignalsNum=2\n", kAcqLoaded},
                         Row{"one whole block of two", whole.substr(0, b1), settings, kAcqLoaded},
                         Row{"inside the last samples", whole.substr(0, whole.size() - 8), settings, kAcqDataFileError},
                         Row{"inside the second record", whole.substr(0, b1 + 100), settings, kAcqDataFileError},
                         Row{"inside the first fields", whole.substr(0, 280 + 210), settings, kAcqDataFileError},
                         Row{"inside the trigger window", whole.substr(0, 276), settings, kAcqDataFileError},
                         Row{"bytes beyond the blocks", whole + "x", settings, kAcqDataFileError},
                         Row{"more blocks than the header counts",
                             OsdBuilder(1, "other.osc").block(a, 1, {1, 2, 3}).block(b, 2, {4, 5, 6}).bytes, settings,
                             kAcqDataFileError},
                         Row{"a negative count", OsdBuilder(-1, "other.osc").bytes, settings, kAcqDataFileError},
                         Row{"another sample count", whole, "[Data]\nFile=run.osd\n[Settings]\nSamplesNum=4\n",
                             kAcqDataFileError},
                         Row{"another signal count", whole, settings + "SignalsNum=1\nSignal0=Speed\n",
                             kAcqDataFileError}}) {
        writeFile(dir / "run.osd", r.osd);
        writeFile(dir / "run.acq", r.acq);
        auto acq = fresh("run");
        ASSERT_EQ(acq->Load(path("run.acq")), r.result) << r.name;
        if (r.result == kAcqLoaded) {
            EXPECT_EQ(acq->Channel(0)->samples, (std::vector<uint32_t>{1, 2, 3})) << r.name;
            // 20 is the builder's default end index, so the trigger window was read from the file.
            EXPECT_EQ(acq->Setup().trgEndIdx, 20) << r.name;
            continue;
        }
        EXPECT_TRUE(acq->IsLoading()) << r.name;
        // The data file has to be judged before anything is taken from it: after a refusal the
        // trigger window, definitions name, samples and signals show no trace of its content.
        EXPECT_EQ(acq->Setup().trgEndIdx, 0x7FFFFFFF) << r.name << ": the trigger window is not taken";
        EXPECT_TRUE(acq->SameDefinitions()) << r.name << ": the header is not taken";
        for (int c = 0; c < acq->ChannelCount(); ++c)
            for (uint32_t v : acq->Channel(c)->samples) EXPECT_EQ(v, 0u) << r.name << ": channel " << c;
        for (int i = 0; i < acq->SignalCount(); ++i) EXPECT_FALSE(acq->IsOwnedSignal(acq->Signal(i))) << r.name;
    }

    // More blocks announced and present than there are buffers: the last buffer ends it.
    OsdBuilder many(6, "other.osc");
    // Each block holds its own number as its only sample, so a 3 in the last buffer shows that
    // blocks 0 to 3 went to their own channels.
    for (int i = 0; i < 6; ++i) many.block(MakeSignal(("S" + std::to_string(i)).c_str(), i), uint16_t(i), {uint32_t(i)});
    writeFile(dir / "run.osd", many.bytes);
    writeFile(dir / "run.acq", "[Data]\nFile=run.osd\n[Settings]\nSamplesNum=1\n");
    auto acq = fresh("run");
    ASSERT_EQ(acq->Load(path("run.acq")), kAcqLoaded);
    EXPECT_EQ(acq->SignalCount(), 4);
    EXPECT_EQ(acq->Channel(3)->samples, (std::vector<uint32_t>{3}));
}

TEST_F(AcqFileTest, SaveWithMoreSignalsThanBuffersWritesOneBlockPerBuffer) {
    auto acq = fresh("run");
    acq->Setup().numCh = 2;
    acq->Setup().samples = 4;
    acq->RebuildChannels();
    for (const SIGN_REC* s : {speed, torque, current}) acq->AddSignal(s);
    acq->Setup().samples = 6; // changed after the buffers were built: blocks still match SamplesNum
    ASSERT_TRUE(acq->Save(path("run.acq")));
    const std::string bytes = readFile(dir / "run.osd");
    // Three signals but only two buffers give two blocks. Each is written with the six samples of
    // the set-up although the buffers hold four, so that the file fits its SamplesNum: 280 + 2 ×
    // 252 = 784 bytes.
    EXPECT_EQ(bytes.size(), 280u + 2 * (228 + 4 * 6));
    // The header counts the signals and not the blocks, so it says 3. Load accepts this because
    // fewer whole blocks than announced are allowed.
    EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 12), 3u);

    auto back = fresh("run");
    ASSERT_EQ(back->Load(path("run.acq")), kAcqLoaded);
    EXPECT_EQ(back->SignalCount(), 3);
    EXPECT_EQ(back->Channel(1)->samples, std::vector<uint32_t>(6, 0u));
}

// What a load of the pair shows: set-up, view, trigger, the signals by name and the raw
// samples of each.
std::string loadedContent(const AcquisitionRecord& acq) {
    // Puts the content into one string, so two records can be compared as a whole and a mix of
    // them equals neither. Signal i is read from channel i, so the record needs a buffer for each
    // signal.
    const OscSetup& s = acq.Setup();
    const AcqViewState& view = acq.View();
    std::string out = cformat("%u %u %d %f %u %d | %d %f %f %d %d %d %d |", s.samples, s.rate, acq.Type(), s.trgLevel,
                              s.trgSlope, s.trgOffset, view.startIndex, view.viewRange, view.timeDiv, view.grid,
                              view.points, view.measureBar, view.triggerBar);
    for (int i = 0; i < acq.SignalCount(); ++i) {
        out += " " + std::string(SignalName(*acq.Signal(i))) + ":";
        for (uint32_t v : acq.Channel(i)->samples) out += " " + std::to_string(v);
    }
    return out;
}

TEST_F(AcqFileTest, ASaveKilledAtAnyMomentLeavesTheOldPairTheNewPairOrARefusedDataFile) {
    auto a = captured();
    auto b = captured();
    b->AddSignal(current);
    b->Setup().samples = 7;
    // The buffers have to be rebuilt for seven samples before the loop below writes that many,
    // since captured() left them at five.
    b->RebuildChannels();
    for (int c = 0; c < b->ChannelCount(); ++c)
        for (uint32_t i = 0; i < 7; ++i) b->Channel(c)->samples[i] = 0x5000u + uint32_t(c) * 16 + i;
    // Every key differs between the two, so a mix of them shows.
    b->Setup().rate = 9;
    b->SetType(2);
    b->Setup().trgLevel = -4.0f;
    b->Setup().trgSlope = 1;
    b->Setup().trgOffset = 3;
    AcqViewState view;
    view.startIndex = 11;
    view.viewRange = 7.5;
    view.timeDiv = 0.5;
    view.points = true;
    view.measureBar = 1;
    // The record has not been loaded, so this replaces the view set by captured(). The assertion
    // after it makes sure the two records really differ there.
    b->ExchangeView(&view);
    ASSERT_EQ(b->View().startIndex, 11);
    const std::string acqPath = path("run.acq");
    ASSERT_TRUE(a->Save(acqPath));
    const std::string contentA = loadedContent(*a), contentB = loadedContent(*b);

    int oldOrNew = 0, refused = 0;
    // Odd calls save b and even ones a, so a save usually replaces the other record's pair and a
    // mix of old and new can be told apart.
    test::KillWhileSaving(
        100, [&](long n) { (n % 2 ? b : a)->Save(acqPath); },
        [&](int round) {
            auto back = fresh("run");
            const int result = back->Load(acqPath);
            // The one failure allowed: the new data file is already in place while the settings
            // are still the old ones, and Load turns the pair down.
            if (result == kAcqDataFileError) {
                ++refused;
            } else {
                ASSERT_EQ(result, kAcqLoaded) << "round " << round;
                const std::string got = loadedContent(*back);
                ASSERT_TRUE(got == contentA || got == contentB) << "round " << round << ": " << got;
                ++oldOrNew;
            }
            // A killed save may leave its temporary file behind, but such leftovers must not pile
            // up from round to round.
            EXPECT_LE(test::TemporariesBeside(dir / "run.acq"), 1) << "round " << round;
            EXPECT_LE(test::TemporariesBeside(dir / "run.osd"), 1) << "round " << round;
        });
    // How the kills divide depends on timing, so the split is printed for information, and only
    // the presence of some loadable rounds is required.
    std::printf("%d kills: %d left a whole pair, %d a data file that does not fit\n", oldOrNew + refused, oldOrNew, refused);
    EXPECT_GT(oldOrNew, 0);
    ASSERT_TRUE(a->Save(acqPath));
    EXPECT_EQ(test::TemporariesBeside(dir / "run.acq"), 0) << "the next save removes what a killed one left";
    EXPECT_EQ(test::TemporariesBeside(dir / "run.osd"), 0);
}

// The acquisition file names the data file it was saved with: a data file of another save
// that fits the settings by size is refused all the same, and a pair saved before the
// check existed loads as it did.
TEST_F(AcqFileTest, ADataFileFromAnotherSaveIsRefused) {
    auto a = captured();
    ASSERT_TRUE(a->Save(path("run.acq")));
    auto b = captured();
    // The same number of signals and samples gives a file of the same size, so only the checksum
    // can tell the two data files apart.
    for (int c = 0; c < b->ChannelCount(); ++c) b->Channel(c)->samples.assign(5, 0x7777u + uint32_t(c));
    ASSERT_TRUE(b->Save(path("other.acq")));
    const std::string settings = readFile(dir / "run.acq");
    EXPECT_NE(settings.find("\n[Data]\nFile=run.osd\nCheck=" + std::to_string(fs::file_size(dir / "run.osd")) + ","),
              std::string::npos)
        << settings;

    fs::copy_file(dir / "other.osd", dir / "run.osd", fs::copy_options::overwrite_existing);
    auto mixed = fresh("run");
    EXPECT_EQ(mixed->Load(path("run.acq")), kAcqDataFileError);
    for (int c = 0; c < mixed->ChannelCount(); ++c)
        for (uint32_t v : mixed->Channel(c)->samples) EXPECT_EQ(v, 0u) << "channel " << c;

    // A Check value that cannot be read, or that does not match, refuses the file. Treating it as
    // absent would switch the check off for a damaged line.
    for (const char* value : {"garbage", "12,1234567", "-5,00000000"}) {
        std::string changed = settings;
        // 6 is the length of "Check=", so the replacement covers just the value up to the end of
        // the line.
        const std::size_t at = changed.find("Check=") + 6;
        changed.replace(at, changed.find('\n', at) - at, value);
        writeFile(dir / "run.acq", changed);
        EXPECT_EQ(fresh("run")->Load(path("run.acq")), kAcqDataFileError) << value;
    }

    std::string older = settings;
    const std::size_t at = older.find("Check=");
    // The extra 1 removes the line feed as well, so no empty line stays in the section.
    older.erase(at, older.find('\n', at) + 1 - at);
    writeFile(dir / "run.acq", older);
    auto back = fresh("run");
    ASSERT_EQ(back->Load(path("run.acq")), kAcqLoaded);
    // Without the Check line the swapped file is accepted on its size, and channel 1 shows the
    // other record's 0x7777 + 1.
    EXPECT_EQ(back->Channel(1)->samples, std::vector<uint32_t>(5, 0x7778u));
}

// A save stopped after each of its steps (KYMORIS_SAVE_STOP kills the saving process
// there) leaves the old pair, the new pair or a refused one, never the new data file
// loaded under the old settings.
TEST_F(AcqFileTest, ASaveStoppedAfterAnyStepLeavesTheOldPairTheNewPairOrARefusedOne) {
    auto a = captured();
    auto b = captured();
    // Rate, type and samples differ while the sizes stay equal, so a mixed pair would not be
    // caught by its size.
    b->Setup().rate = 9;
    b->SetType(2);
    for (int c = 0; c < b->ChannelCount(); ++c) b->Channel(c)->samples.assign(5, 0x5000u + uint32_t(c));
    const std::string acqPath = path("run.acq");
    ASSERT_TRUE(a->Save(acqPath));
    const std::string contentA = loadedContent(*a), contentB = loadedContent(*b);
    // Which record's settings and which record's data file are in place.
    const AcquisitionRecord* settingsOf = a.get();
    const AcquisitionRecord* dataOf = a.get();
    const char* const steps[] = {"data-written", "data-renamed", "settings-renamed"};
    // The two remainders have no common factor, so over six rounds each record is saved once with
    // each of the three stops.
    for (int round = 0; round < 300; ++round) { // 100 at each step
        const char* step = steps[round % 3];
        const AcquisitionRecord* next = round % 2 ? a.get() : b.get();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The variable is set in the child only, so saves in the test process run to their end. If
        // the save does not stop, _exit leaves without running the test program's exit handlers,
        // and the normal exit fails the signal check below.
        if (child == 0) {
            ::setenv("KYMORIS_SAVE_STOP", step, 1);
            const_cast<AcquisitionRecord*>(next)->Save(acqPath);
            ::_exit(3); // the save did not stop
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << step;
        // After the first step only a temporary file has been written, so the old pair stands.
        // From the second step on the data file is the new one, and after the third the settings
        // are too. Comparing the pointers is enough because step comes from the same array.
        if (step != steps[0]) dataOf = next;
        if (step == steps[2]) settingsOf = next;
        auto back = fresh("run");
        const int result = back->Load(acqPath);
        if (settingsOf == dataOf) {
            ASSERT_EQ(result, kAcqLoaded) << "round " << round << ", " << step;
            EXPECT_EQ(loadedContent(*back), settingsOf == a.get() ? contentA : contentB) << "round " << round;
        } else {
            ASSERT_EQ(result, kAcqDataFileError) << "round " << round << ", " << step;
        }
    }
    ASSERT_TRUE(a->Save(acqPath));
    EXPECT_EQ(fresh("run")->Load(acqPath), kAcqLoaded);
    EXPECT_EQ(test::TemporariesBeside(dir / "run.osd"), 0);
}

// A data file that is no regular file (a FIFO, a link to a device) is refused at once
// instead of blocking the load, and so is a link out of the acquisition's folder.
TEST_F(AcqFileTest, DataFilesThatAreNoRegularFileOrLeadOutOfTheFolderAreRefused) {
    auto acq = captured();
    ASSERT_TRUE(acq->Save(path("run.acq")));
    fs::create_directories(dir / "elsewhere");
    // Moved and not deleted, so the link out of the folder leads to a data file that is valid in
    // itself.
    fs::rename(dir / "run.osd", dir / "elsewhere" / "run.osd");
    struct Row {
        const char* name;
        // Returns void because a fatal assertion inside it leaves the function with a plain
        // return.
        std::function<void()> make;
    };
    const Row rows[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo((dir / "run.osd").c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", dir / "run.osd"); }},
        {"a folder", [&] { fs::create_directory(dir / "run.osd"); }},
        {"a link out of the folder", [&] { fs::create_symlink(dir / "elsewhere" / "run.osd", dir / "run.osd"); }},
    };
    for (const Row& r : rows) {
        // Removes whatever the row before left under this name. A link is removed itself, without
        // touching the file it leads to.
        fs::remove_all(dir / "run.osd");
        r.make();
        // CheckDataFile judges only the file it reaches, so it accepts the valid file behind the
        // link. Keeping to the acquisition's folder is a rule of Load, which refuses all four
        // rows.
        EXPECT_EQ(CheckDataFile(path("run.osd")), std::string_view(r.name) == "a link out of the folder") << r.name;
        EXPECT_EQ(fresh("run")->Load(path("run.acq")), kAcqDataFileMissing) << r.name;
    }
    // A link inside the folder is just another name for the file there.
    fs::remove_all(dir / "run.osd");
    fs::rename(dir / "elsewhere" / "run.osd", dir / "real.osd");
    // A relative target is resolved from the link's own folder, so this one stays beside the
    // acquisition file.
    fs::create_symlink("real.osd", dir / "run.osd");
    EXPECT_EQ(fresh("run")->Load(path("run.acq")), kAcqLoaded);
}

// A fresh acquisition takes the set-up of the one before it, whose capture may have used
// two channels: a file of three signals still loads all three.
TEST_F(AcqFileTest, AFileWithMoreSignalsThanTheSetUpsChannelsLoadsThemAll) {
    auto saved = fresh("run");
    saved->Setup().samples = 3;
    for (const SIGN_REC* s : {speed, torque, current}) saved->AddSignal(s);
    saved->RebuildChannels();
    for (int c = 0; c < saved->ChannelCount(); ++c) saved->Channel(c)->samples.assign(3, 10u + uint32_t(c));
    ASSERT_TRUE(saved->Save(path("run.acq")));
    // Both ways of getting signals are covered: found by name in the same definitions, and loaded
    // from a file that names other definitions than the record's.
    for (bool sameDefinitions : {true, false}) {
        auto back = fresh("run", sameDefinitions ? "/defs/drive.osc" : "/defs/other.osc");
        // Two channels would leave no buffer for the third signal, so Load has to raise the count
        // to three by itself. The third buffer then holds 10 + 2 = 12 in each sample.
        back->Setup().numCh = 2;
        ASSERT_EQ(back->Load(path("run.acq")), kAcqLoaded);
        ASSERT_EQ(back->ChannelCount(), 3) << sameDefinitions;
        EXPECT_EQ(back->Channel(2)->samples, std::vector<uint32_t>(3, 12u)) << sameDefinitions;
    }
}

TEST_F(AcqFileTest, SaveRefusals) {
    auto acq = captured();
    EXPECT_FALSE(acq->Save(""));
    acq->SetManager(nullptr);
    EXPECT_FALSE(acq->Save(path("x.acq")));
    // Without a manager the save gives up before it creates the acquisition file.
    EXPECT_FALSE(fs::exists(dir / "x.acq"));
    acq->SetManager(&defs);
    fs::create_directories(dir / "blocked.osd"); // the data file cannot be created
    EXPECT_FALSE(acq->Save(path("blocked.acq")));
}

} // namespace
} // namespace kym

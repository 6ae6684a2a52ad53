/*
 * Tests the file connection's protocol code on bytes built in memory: the packet reader and
 * writer, the record codecs, the manifest codec and the check of stored forms. IPacket and
 * IServerStream make streams, which IFeed cuts into pieces and turns back into Seen packets for
 * comparison. IStore, IManifest and IEncode build good stored forms and manifests, which the later
 * tests break in one place and expect to be refused with one particular error. Where a broken
 * input has several faults, the expected code also pins which check comes first. Some edits write
 * at fixed byte offsets, so a change of the wire layout must be followed here.
 */
#include <gtest/gtest.h>

#include "net/filecli/fcproto.h"

#include "base/crypt/cptapi.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/exefile.h"
#include "tests/support/testbytes.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Owns its payload: an FcPacket only points at bytes, and those may lie in a chunk that IFeed
// frees long before the comparison runs.
struct Seen {
    uint16_t sequence;
    uint16_t type;
    Bytes payload;
    bool operator==(const Seen& other) const {
        return sequence == other.sequence && type == other.type && payload == other.payload;
    }
};

// A packet of any header, for streams that break the rules.
Bytes IPacket(uint16_t sequence, uint16_t type, const Bytes& payload, int64_t length = -1) {
    Bytes bytes(FC_PACKET_HEADER_BYTES);
    // The header may announce a length the payload does not have. A negative length takes the
    // payload's own size, and the 64-bit parameter leaves the whole uint32_t range, UINT32_MAX
    // included, free to be announced. The sequence is written as given, not counted.
    FcPacketEncodeHeader(bytes.data(), sequence, type,
                         length < 0 ? (uint32_t)payload.size() : (uint32_t)length);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Feeds stream in pieces of the given sizes (cycling; empty: whole) and
// collects the packets until the stream ends or the reader fails.
FcReadStatus IFeed(FcReader* reader, const Bytes& stream, const std::vector<uint32_t>& pieces,
                   std::vector<Seen>* seen) {
    size_t offset = 0;
    // Counts cuts over the whole stream, not per packet: {3, 13} gives 3, 13, 3, 13 and so on, so
    // the cuts fall at different places in successive packets.
    size_t piece = 0;
    while (offset < stream.size()) {
        uint32_t bytes = (uint32_t)(stream.size() - offset);
        if (!pieces.empty())
            bytes = std::min(bytes, pieces[piece++ % pieces.size()]);
        // Copied, so a payload handed out in place must not outlive its call.
        const Bytes chunk(stream.begin() + (std::ptrdiff_t)offset,
                          stream.begin() + (std::ptrdiff_t)(offset + bytes));
        offset += bytes;
        uint32_t at = 0;
        // One chunk can hold several packets. The reader stops after each, so the rest of the
        // chunk is fed again from where used left off.
        while (at < chunk.size()) {
            uint32_t used = 0;
            FcPacket packet;
            const FcReadStatus status =
                FcReaderFeed(reader, chunk.data() + at, (uint32_t)chunk.size() - at, &used, &packet);
            EXPECT_LE(used, chunk.size() - at);
            at += used;
            // The rest of the stream stays unread, but the packets collected so far remain in
            // seen, where the sequence test counts them.
            if (status == FC_READ_ERROR)
                return status;
            // Any status other than a packet or an error must mean that the reader took the whole
            // chunk and wants more.
            if (status == FC_READ_PACKET)
                seen->push_back(
                    {packet.sequence, packet.type, Bytes(packet.payload, packet.payload + packet.bytes)});
            else
                EXPECT_EQ(chunk.size(), at);
        }
    }
    // Returned as well when the last byte completed a packet or the stream was empty. Whether a
    // packet was left half read has to be asked of FcReaderGetPending.
    return FC_READ_MORE;
}

// i * 31 alone would repeat every 256 bytes; the i / 251 term shifts each round. With seed 1, byte
// 0 is 1 and byte 256 is 2, so a block read from the wrong place shows up in the comparison.
Bytes IPattern(size_t bytes, uint32_t seed) {
    Bytes pattern(bytes);
    for (size_t i = 0; i < bytes; ++i)
        pattern[i] = (uint8_t)(i * 31 + seed + i / 251);
    return pattern;
}

// The server's side of a whole exchange.
Bytes IServerStream(std::vector<Seen>* expected) {
    FcWriter writer;
    FcWriterInit(&writer);
    TArray<uint8_t> out;
    auto add = [&](uint16_t type, const Bytes& payload) {
        // The sequence is read before FcWriterAdd moves it on; the other way round every expected
        // number would be one too high.
        expected->push_back({writer.m_nextSequence, type, payload});
        FcWriterAdd(&writer, type, payload.data(), (uint32_t)payload.size(), &out);
    };
    Bytes record(FC_HELLO_REPLY_BYTES);
    FcHelloReplyEncode({FC_PROTOCOL_VERSION, FC_STATUS_OK}, record.data());
    add(FC_MSG_HELLO_REPLY, record);
    // The buffer can be reused for the next record because add has already copied the last one
    // into both expected and out.
    record.resize(FC_BEGIN_BYTES);
    // The announced file is ten bytes larger than one DATA packet can carry, so it takes two:
    // FC_DATA_MAX bytes, then 10, which add up to the size given here.
    FcBeginEncode({{FC_KIND_FILE, 77, 2}, (uint32_t)(FC_DATA_MAX + 10)}, record.data());
    add(FC_MSG_BEGIN, record);
    add(FC_MSG_DATA, IPattern(FC_DATA_MAX, 1));
    add(FC_MSG_DATA, IPattern(10, 2));
    // A packet of a header alone, in the middle of the stream: the reader must hand it out without
    // waiting for a payload byte.
    add(FC_MSG_END, {});
    record.resize(FC_OBJECT_BYTES);
    FcObjectEncode({FC_KIND_PROGRAM, 0, 0}, record.data());
    add(FC_MSG_MISSING, record);
    return Bytes(out.Data(), out.Data() + out.Count());
}

} // namespace

// However the stream is cut, the same packets come out, whole and in order.
TEST(FcProto, PacketsSurviveEverySplitOfTheStream) {
    std::vector<Seen> expected;
    const Bytes stream = IServerStream(&expected);
    // Empty feeds the stream whole, and 1 cuts inside every header and payload. FC_DATA_MAX + 7
    // makes pieces about as long as the full DATA packet but out of step with it. The last entry
    // mixes tiny pieces with one of 70000, which IFeed shortens to what is left.
    const std::vector<std::vector<uint32_t>> splits = {
        {}, {1}, {7}, {8}, {9}, {3, 13}, {4096}, {FC_DATA_MAX + 7}, {5, 70000, 1},
    };
    for (const std::vector<uint32_t>& split : splits) {
        SCOPED_TRACE(split.empty() ? 0 : split[0]);
        FcReader reader;
        FcReaderInit(&reader, FC_SIDE_SERVER);
        std::vector<Seen> seen;
        EXPECT_EQ(FC_READ_MORE, IFeed(&reader, stream, split, &seen));
        EXPECT_EQ(FC_ERROR_NONE, FcReaderGetError(&reader));
        // The stream ends on a packet's last byte, so anything still pending would mean that a
        // length was misread.
        EXPECT_EQ(0u, FcReaderGetPending(&reader));
        // Compared inside EXPECT_TRUE, so a failure prints only the expression and not the bytes
        // of every payload.
        EXPECT_TRUE(expected == seen);
    }
}

// A header outside its type's limits fails the reader before any payload
// byte is taken, and the reader stays failed.
TEST(FcProto, TheReaderRefusesTypesAndLengthsOutsideTheirLimits) {
    // length is what the header announces, not what follows it: four payload bytes are sent in
    // every case. sender is the side whose packets the reader expects.
    struct Case {
        FcSide sender;
        uint16_t type;
        uint32_t length;
        FcError error;
    };
    // The limits are tried on their edges: DATA takes 1 to FC_DATA_MAX bytes, END exactly 0, the
    // records exactly their size. A type that belongs to the other side, such as GET from the
    // server, is FC_ERROR_TYPE even when its length is right, and so are 0, FC_MSGS and 0xFFFF.
    static const Case kCases[] = {
        {FC_SIDE_SERVER, FC_MSG_DATA, 1, FC_ERROR_NONE},
        {FC_SIDE_SERVER, FC_MSG_DATA, FC_DATA_MAX, FC_ERROR_NONE},
        {FC_SIDE_SERVER, FC_MSG_DATA, 0, FC_ERROR_LENGTH},
        {FC_SIDE_SERVER, FC_MSG_DATA, FC_DATA_MAX + 1, FC_ERROR_LENGTH},
        {FC_SIDE_SERVER, FC_MSG_DATA, UINT32_MAX, FC_ERROR_LENGTH},
        {FC_SIDE_SERVER, FC_MSG_END, 0, FC_ERROR_NONE},
        {FC_SIDE_SERVER, FC_MSG_END, 1, FC_ERROR_LENGTH},
        {FC_SIDE_SERVER, FC_MSG_BEGIN, FC_BEGIN_BYTES - 1, FC_ERROR_LENGTH},
        {FC_SIDE_SERVER, FC_MSG_BEGIN, FC_BEGIN_BYTES + 1, FC_ERROR_LENGTH},
        {FC_SIDE_SERVER, FC_MSG_HELLO_REPLY, FC_HELLO_REPLY_BYTES - 1, FC_ERROR_LENGTH},
        {FC_SIDE_SERVER, FC_MSG_MISSING, FC_OBJECT_BYTES + 1, FC_ERROR_LENGTH},
        {FC_SIDE_SERVER, FC_MSG_GET, FC_OBJECT_BYTES, FC_ERROR_TYPE},
        {FC_SIDE_SERVER, FC_MSG_HELLO, FC_HELLO_BYTES, FC_ERROR_TYPE},
        {FC_SIDE_SERVER, 0, 0, FC_ERROR_TYPE},
        {FC_SIDE_SERVER, FC_MSGS, 0, FC_ERROR_TYPE},
        {FC_SIDE_SERVER, 0xFFFF, 8, FC_ERROR_TYPE},
        {FC_SIDE_CLIENT, FC_MSG_HELLO, FC_HELLO_BYTES, FC_ERROR_NONE},
        {FC_SIDE_CLIENT, FC_MSG_HELLO, FC_HELLO_BYTES + 1, FC_ERROR_LENGTH},
        {FC_SIDE_CLIENT, FC_MSG_GET, FC_OBJECT_BYTES, FC_ERROR_NONE},
        {FC_SIDE_CLIENT, FC_MSG_GET, FC_OBJECT_BYTES - 1, FC_ERROR_LENGTH},
        {FC_SIDE_CLIENT, FC_MSG_DATA, 1, FC_ERROR_TYPE},
        {FC_SIDE_CLIENT, FC_MSG_END, 0, FC_ERROR_TYPE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.sender << " type " << c.type << " length " << c.length);
        FcReader reader;
        FcReaderInit(&reader, c.sender);
        // The header and a few bytes: a payload that fits is not whole yet.
        Bytes stream = IPacket(0, c.type, Bytes(4, 0xAB), c.length);
        uint32_t used = 0;
        FcPacket packet;
        const FcReadStatus status =
            FcReaderFeed(&reader, stream.data(), (uint32_t)stream.size(), &used, &packet);
        EXPECT_EQ(c.error, FcReaderGetError(&reader));
        if (c.error == FC_ERROR_NONE) {
            // Both other statuses are right here: DATA of length 1 and END are complete within
            // these bytes, while DATA of FC_DATA_MAX still waits for the rest.
            EXPECT_NE(FC_READ_ERROR, status);
            continue;
        }
        EXPECT_EQ(FC_READ_ERROR, status);
        EXPECT_EQ(FC_PACKET_HEADER_BYTES, used);
        // The failed reader may keep the header or drop it, but it may not hold payload bytes.
        EXPECT_LE(FcReaderGetPending(&reader), FC_PACKET_HEADER_BYTES);
        // Failed for good: nothing more is taken.
        const Bytes good = IPacket(1, FC_MSG_END, {});
        // Sequence 1 follows the refused 0, so this packet has no fault of its own. used still
        // holds the header's size from the first call; the 0 expected next shows that the reader
        // sets it on the failed path too.
        EXPECT_EQ(FC_READ_ERROR, FcReaderFeed(&reader, good.data(), (uint32_t)good.size(), &used, &packet));
        EXPECT_EQ(0u, used);
    }
}

// Sequences count from 0 and wrap; a skipped, repeated or restarted number
// is refused.
TEST(FcProto, TheSequenceCountsEveryPacketAndWraps) {
    {
        FcWriter writer;
        FcWriterInit(&writer);
        TArray<uint8_t> out;
        // 65539 packets: the numbers run from 0 to 65535, then 0, 1, 2, which leaves 3 as the next
        // one. The reader has to wrap at the same point as the writer.
        for (uint32_t i = 0; i < 65536 + 3; ++i)
            FcWriterAdd(&writer, FC_MSG_END, nullptr, 0, &out);
        EXPECT_EQ(3u, writer.m_nextSequence);
        FcReader reader;
        FcReaderInit(&reader, FC_SIDE_SERVER);
        std::vector<Seen> seen;
        EXPECT_EQ(FC_READ_MORE, IFeed(&reader, Bytes(out.Data(), out.Data() + out.Count()), {}, &seen));
        // An ASSERT, because the lines after it index seen up to 65536.
        ASSERT_EQ(65536u + 3, seen.size());
        EXPECT_EQ(0xFFFF, seen[65535].sequence);
        EXPECT_EQ(0, seen[65536].sequence);
    }
    // In {0, 1, 1} the reader takes two packets and then expects 2, so good is 2. In {0, 65535}
    // the second number would be right only just before a wrap, so good is 1.
    struct Case {
        const char* name;
        std::vector<uint16_t> sequences;
        size_t good; // packets read before the refusal
    };
    static const Case kCases[] = {
        {"starts at 1", {1}, 0},           {"skips one", {0, 1, 3}, 2},       {"repeats one", {0, 1, 1}, 2},
        {"starts again", {0, 1, 2, 0}, 3}, {"runs backwards", {0, 65535}, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes stream;
        for (const uint16_t sequence : c.sequences) {
            const Bytes packet = IPacket(sequence, FC_MSG_END, {});
            stream.insert(stream.end(), packet.begin(), packet.end());
        }
        FcReader reader;
        FcReaderInit(&reader, FC_SIDE_SERVER);
        std::vector<Seen> seen;
        EXPECT_EQ(FC_READ_ERROR, IFeed(&reader, stream, {5}, &seen));
        EXPECT_EQ(FC_ERROR_SEQUENCE, FcReaderGetError(&reader));
        EXPECT_EQ(c.good, seen.size());
    }
}

// Every record goes through and back; each malformed one gets its own error.
TEST(FcProto, RecordsRoundTripAndRefuseWhatTheyCannotMean) {
    // The packet points into the caller's bytes and copies nothing. A temporary passed as payload
    // lives only to the end of the full expression, so the decode must be in the same statement,
    // as it is in every use below.
    auto packet = [](uint16_t type, const Bytes& payload) {
        return FcPacket{0, type, (uint32_t)payload.size(), payload.data()};
    };
    {
        Bytes bytes(FC_HELLO_BYTES);
        FcHelloEncode({FC_PROTOCOL_VERSION, 1234}, bytes.data());
        FcHello hello;
        ASSERT_EQ(FC_ERROR_NONE, FcHelloDecode(packet(FC_MSG_HELLO, bytes), &hello));
        EXPECT_EQ(FC_PROTOCOL_VERSION, hello.version);
        EXPECT_EQ(1234u, hello.build);
        // The bytes are a whole, valid HELLO under another type, so the decoder has to look at the
        // type and not only at the size.
        EXPECT_EQ(FC_ERROR_TYPE, FcHelloDecode(packet(FC_MSG_GET, bytes), &hello));
        bytes.pop_back();
        EXPECT_EQ(FC_ERROR_LENGTH, FcHelloDecode(packet(FC_MSG_HELLO, bytes), &hello));
    }
    {
        Bytes bytes(FC_HELLO_REPLY_BYTES);
        FcHelloReplyEncode({FC_PROTOCOL_VERSION, FC_STATUS_BUSY}, bytes.data());
        FcHelloReply reply;
        ASSERT_EQ(FC_ERROR_NONE, FcHelloReplyDecode(packet(FC_MSG_HELLO_REPLY, bytes), &reply));
        EXPECT_EQ(FC_STATUS_BUSY, reply.status);
        // One byte too many is refused just as one too few was for the HELLO: a record's length is
        // exact, not a minimum.
        bytes.push_back(0);
        EXPECT_EQ(FC_ERROR_LENGTH, FcHelloReplyDecode(packet(FC_MSG_HELLO_REPLY, bytes), &reply));
    }

    struct ObjectCase {
        FcObject object;
        FcError error;
    };
    // Only a file carries an id and a stream, and its id may not be 0. The manifest and the
    // program must have both at 0, so that each object has a single spelling. The kinds 0 and 4
    // are refused even with an id that would suit a file.
    static const ObjectCase kObjects[] = {
        {{FC_KIND_FILE, 1, 0}, FC_ERROR_NONE},
        {{FC_KIND_FILE, UINT32_MAX, 255}, FC_ERROR_NONE},
        {{FC_KIND_MANIFEST, 0, 0}, FC_ERROR_NONE},
        {{FC_KIND_PROGRAM, 0, 0}, FC_ERROR_NONE},
        {{FC_KIND_FILE, 0, 0}, FC_ERROR_RECORD},
        {{FC_KIND_MANIFEST, 5, 0}, FC_ERROR_RECORD},
        {{FC_KIND_MANIFEST, 0, 1}, FC_ERROR_RECORD},
        {{FC_KIND_PROGRAM, 1, 0}, FC_ERROR_RECORD},
        {{0, 1, 0}, FC_ERROR_RECORD},
        {{4, 1, 0}, FC_ERROR_RECORD},
    };
    for (const ObjectCase& c : kObjects) {
        SCOPED_TRACE(testing::Message()
                     << c.object.kind << "/" << c.object.fileId << "/" << (int)c.object.stream);
        Bytes bytes(FC_OBJECT_BYTES);
        FcObjectEncode(c.object, bytes.data());
        // GET and MISSING carry the same record, so both types must give the same verdict on it.
        for (const uint16_t type : {FC_MSG_GET, FC_MSG_MISSING}) {
            FcObject object;
            ASSERT_EQ(c.error, FcObjectDecode(packet(type, bytes), &object));
            if (c.error == FC_ERROR_NONE) {
                EXPECT_EQ(c.object.kind, object.kind);
                EXPECT_EQ(c.object.fileId, object.fileId);
                EXPECT_EQ(c.object.stream, object.stream);
            }
        }
        // BEGIN holds an object followed by a size. The 100 bytes are within the limit of every
        // kind, so an error here can come only from the object.
        Bytes begin(FC_BEGIN_BYTES);
        FcBeginEncode({c.object, 100}, begin.data());
        FcBegin decoded;
        EXPECT_EQ(c.error, FcBeginDecode(packet(FC_MSG_BEGIN, begin), &decoded));
    }
    FcObject object;
    Bytes bytes(FC_OBJECT_BYTES + 1);
    EXPECT_EQ(FC_ERROR_LENGTH, FcObjectDecode(packet(FC_MSG_GET, bytes), &object));
    // The length is right for an object this time, which leaves the type as the only reason to
    // refuse.
    EXPECT_EQ(FC_ERROR_TYPE, FcObjectDecode(packet(FC_MSG_DATA, Bytes(FC_OBJECT_BYTES)), &object));

    struct BeginCase {
        uint32_t kind;
        uint32_t bytes;
        FcError error;
    };
    // Each kind has its own limit, and the limit itself is still allowed; one byte more is
    // refused. A file of 0 bytes is legal.
    static const BeginCase kBegins[] = {
        {FC_KIND_MANIFEST, FC_SIGNED_MANIFEST_MAX_BYTES, FC_ERROR_NONE},
        {FC_KIND_MANIFEST, FC_SIGNED_MANIFEST_MAX_BYTES + 1, FC_ERROR_RECORD},
        {FC_KIND_FILE, EXE_FILE_MAX_CONTENT, FC_ERROR_NONE},
        {FC_KIND_FILE, EXE_FILE_MAX_CONTENT + 1, FC_ERROR_RECORD},
        {FC_KIND_PROGRAM, FC_PROGRAM_MAX_BYTES, FC_ERROR_NONE},
        {FC_KIND_PROGRAM, FC_PROGRAM_MAX_BYTES + 1, FC_ERROR_RECORD},
        {FC_KIND_FILE, 0, FC_ERROR_NONE},
    };
    for (const BeginCase& c : kBegins) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.bytes);
        // A file needs an id other than 0 and the other kinds need 0. With the wrong one the
        // object itself would give FC_ERROR_RECORD, and the size limit would seem to work without
        // being tested.
        const FcObject what = {c.kind, c.kind == FC_KIND_FILE ? 9u : 0u, 0};
        Bytes begin(FC_BEGIN_BYTES);
        FcBeginEncode({what, c.bytes}, begin.data());
        FcBegin decoded;
        ASSERT_EQ(c.error, FcBeginDecode(packet(FC_MSG_BEGIN, begin), &decoded));
        if (c.error == FC_ERROR_NONE) {
            EXPECT_EQ(c.bytes, decoded.bytes);
        }
    }
}

namespace {

// A stored form as the archive makes it.
Bytes IStore(const Bytes& content, uint32_t* extraBytes) {
    // The buffer is only as large as the content, so the stored form, its trailer included, has to
    // fit in that. The returned count then cuts the buffer to the bytes really used.
    Bytes stored(content.size());
    const uint32_t bytes =
        ExeArchiveStoreContent(stored.data(), content.data(), (uint32_t)content.size(), extraBytes);
    stored.resize(bytes);
    return stored;
}

// The entries are added in rising order of file id, then stream, which FcManifestCheck and the
// encoder demand. The tests below rely on these positions: 0 is (3, 0), 1 is (3, 1), 2 is (10, 0)
// and 3 is the largest key possible.
FcManifest IManifest() {
    FcManifest manifest;
    const std::string program = "a program image";
    manifest.programBytes = (uint32_t)program.size();
    CryptHash(CRYPT_ALGORITHM_SHA256, manifest.programSha256, program.size(), program.data());
    const uint32_t ids[][2] = {{3, 0}, {3, 1}, {10, 0}, {UINT32_MAX, 255}};
    for (const auto& id : ids) {
        uint32_t extra = 0;
        // 5000 equal bytes compress and so get a trailer; the 300 patterned bytes are stored as
        // they are. The seed keeps the contents apart: 3, 4, and for the last entry UINT32_MAX +
        // 255, which wraps to 254.
        const Bytes stored = IStore(id[0] == 10 ? Bytes(5000, 'z') : IPattern(300, id[0] + id[1]), &extra);
        FcManifestEntry entry;
        FcManifestEntryMake(id[0], (uint8_t)id[1],
                            (uint8_t)(FC_ENTRY_REQUIRED | (id[1] ? FC_ENTRY_LOADING : 0)), stored.data(),
                            (uint32_t)stored.size(), extra, &entry);
        manifest.entries.Add(entry);
    }
    return manifest;
}

Bytes IEncode(const FcManifest& manifest) {
    TArray<uint8_t> out;
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one. After a refusal out is empty, and so is the result.
    EXPECT_TRUE(FcManifestEncode(manifest, &out));
    return Bytes(out.Data(), out.Data() + out.Count());
}

// Compares field by field, so padding in the struct cannot make equal entries differ. A field
// added to the entry must be added here, or the round trip would not cover it.
bool ISameEntry(const FcManifestEntry& a, const FcManifestEntry& b) {
    return a.fileId == b.fileId && a.stream == b.stream && a.flags == b.flags &&
           a.extraBytes == b.extraBytes && a.storedBytes == b.storedBytes && a.crc == b.crc &&
           !memcmp(a.sha256, b.sha256, sizeof(a.sha256));
}

} // namespace

TEST(FcProto, TheManifestRoundTripsAndFindsItsEntries) {
    const FcManifest manifest = IManifest();
    ASSERT_EQ(FC_ERROR_NONE, FcManifestCheck(manifest));
    // The compressible file takes the trailer, the others do not.
    EXPECT_EQ(EXE_ARCHIVE_SIZE_TRAILER_BYTES, FcManifestFind(manifest, 10, 0)->extraBytes);
    EXPECT_EQ(0u, FcManifestFind(manifest, 3, 1)->extraBytes);
    const Bytes bytes = IEncode(manifest);
    // The encoding is the header and the entries with nothing between or after them, which the
    // offsets used by the next test depend on.
    ASSERT_EQ(FC_MANIFEST_HEADER_BYTES + 4 * FC_MANIFEST_ENTRY_BYTES, bytes.size());
    EXPECT_EQ(FC_MANIFEST_MAGIC, ByteLoadLe32(bytes.data()));

    FcManifest decoded;
    ASSERT_EQ(FC_ERROR_NONE, FcManifestDecode(bytes.data(), (uint32_t)bytes.size(), &decoded));
    EXPECT_EQ(manifest.programBytes, decoded.programBytes);
    EXPECT_EQ(0, memcmp(manifest.programSha256, decoded.programSha256, FC_SHA256_BYTES));
    ASSERT_EQ(manifest.entries.Count(), decoded.entries.Count());
    for (uint32_t i = 0; i < manifest.entries.Count(); ++i)
        EXPECT_TRUE(ISameEntry(manifest.entries[i], decoded.entries[i])) << i;

    // The hit is the last entry, at the far end of the search. (3, 2) and (4, 0) would both stand
    // between (3, 1) and (10, 0), so the search must not settle for a neighbour.
    EXPECT_NE(nullptr, FcManifestFind(decoded, UINT32_MAX, 255));
    EXPECT_EQ(nullptr, FcManifestFind(decoded, 3, 2));
    EXPECT_EQ(nullptr, FcManifestFind(decoded, 4, 0));
    EXPECT_EQ(nullptr, FcManifestFind(FcManifest(), 3, 0));

    // An empty manifest offers nothing and no program.
    FcManifest empty;
    const Bytes none = IEncode(empty);
    // decoded still holds the four entries from above, so the zeros that follow also show that a
    // decode replaces what was there.
    EXPECT_EQ(FC_ERROR_NONE, FcManifestDecode(none.data(), (uint32_t)none.size(), &decoded));
    EXPECT_EQ(0u, decoded.entries.Count());
    EXPECT_EQ(0u, decoded.programBytes);

    // Sorting puts a manifest built in any order right.
    FcManifest shuffled = IManifest();
    // Puts the largest key first and (3, 0) last, so the check must fail before the sort and pass
    // after it.
    std::swap(shuffled.entries[0], shuffled.entries[3]);
    EXPECT_EQ(FC_ERROR_ORDER, FcManifestCheck(shuffled));
    FcManifestSort(&shuffled);
    EXPECT_EQ(FC_ERROR_NONE, FcManifestCheck(shuffled));
}

// Each broken manifest is refused with its reason and leaves nothing behind.
TEST(FcProto, TheManifestDecoderRefusesEveryBrokenLimit) {
    const Bytes good = IEncode(IManifest());
    // The byte offset of an entry. The edits below count on the layout from there: file id at 0,
    // stream at 4, flags at 5, extra bytes at 6, the reserved byte at 7, stored bytes at 8. In the
    // header the version is at 4, the count at 8 and the program's size at 12.
    auto entry = [](uint32_t index) { return FC_MANIFEST_HEADER_BYTES + index * FC_MANIFEST_ENTRY_BYTES; };
    struct Case {
        const char* name;
        std::function<void(Bytes*)> edit;
        FcError error;
    };
    // Not static, since some of the edits hold a reference to the local entry. The two counts over
    // the limit do not fit the bytes' length either, yet FC_ERROR_COUNT is expected: the count
    // must be checked before a length is worked out from it. A count of 5 or 3 is within the limit
    // and fails on the length.
    const Case kCases[] = {
        {"empty", [](Bytes* b) { b->clear(); }, FC_ERROR_LENGTH},
        {"short header", [](Bytes* b) { b->resize(FC_MANIFEST_HEADER_BYTES - 1); }, FC_ERROR_LENGTH},
        {"magic", [](Bytes* b) { (*b)[0] ^= 1; }, FC_ERROR_MAGIC},
        {"version", [](Bytes* b) { ByteStoreLe32(b->data() + 4, 2); }, FC_ERROR_MAGIC},
        {"count over the limit", [](Bytes* b) { ByteStoreLe32(b->data() + 8, FC_MANIFEST_MAX_ENTRIES + 1); },
         FC_ERROR_COUNT},
        {"count of all ones", [](Bytes* b) { ByteStoreLe32(b->data() + 8, UINT32_MAX); }, FC_ERROR_COUNT},
        {"one entry more said", [](Bytes* b) { ByteStoreLe32(b->data() + 8, 5); }, FC_ERROR_LENGTH},
        {"one entry less said", [](Bytes* b) { ByteStoreLe32(b->data() + 8, 3); }, FC_ERROR_LENGTH},
        {"a byte after", [](Bytes* b) { b->push_back(0); }, FC_ERROR_LENGTH},
        {"a byte short", [](Bytes* b) { b->pop_back(); }, FC_ERROR_LENGTH},
        {"program too big", [](Bytes* b) { ByteStoreLe32(b->data() + 12, FC_PROGRAM_MAX_BYTES + 1); },
         FC_ERROR_SIZE},
        {"file id 0", [&](Bytes* b) { ByteStoreLe32(b->data() + entry(0), 0); }, FC_ERROR_RECORD},
        {"out of order", [&](Bytes* b) { ByteStoreLe32(b->data() + entry(2), 2); }, FC_ERROR_ORDER},
        {"stream out of order", [&](Bytes* b) { (*b)[entry(1) + 4] = 0; }, FC_ERROR_ORDER},
        {"repeated",
         [&](Bytes* b) { memcpy(b->data() + entry(1), b->data() + entry(0), FC_MANIFEST_ENTRY_BYTES); },
         FC_ERROR_ORDER},
        {"extra bytes 4", [&](Bytes* b) { (*b)[entry(0) + 6] = 4; }, FC_ERROR_SIZE},
        {"extra bytes over stored",
         [&](Bytes* b) {
             (*b)[entry(0) + 6] = 8;
             // A trailer of 8 bytes cannot be part of a stored form of 7.
             ByteStoreLe32(b->data() + entry(0) + 8, 7);
         },
         FC_ERROR_SIZE},
        {"stored over the limit",
         [&](Bytes* b) { ByteStoreLe32(b->data() + entry(3) + 8, EXE_FILE_MAX_CONTENT + 1); }, FC_ERROR_SIZE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.edit(&bytes);
        // Starts out full, so the zeros checked below prove that a refused decode clears its
        // output.
        FcManifest manifest = IManifest();
        EXPECT_EQ(c.error, FcManifestDecode(bytes.data(), (uint32_t)bytes.size(), &manifest));
        EXPECT_EQ(0u, manifest.entries.Count());
        EXPECT_EQ(0u, manifest.programBytes);
    }
    // What the decoder refuses, the encoder will not write.
    FcManifest bad = IManifest();
    bad.entries[1].extraBytes = 3;
    TArray<uint8_t> out;
    // A byte already in the output, to show that a refused encode empties it and does not just
    // leave it alone.
    out.Add(1);
    EXPECT_FALSE(FcManifestEncode(bad, &out));
    EXPECT_EQ(0u, out.Count());
    bad = IManifest();
    // Repeats the last key at the end: equal neighbours break the order as much as falling ones
    // do.
    bad.entries.Add(bad.entries[3]);
    EXPECT_EQ(FC_ERROR_ORDER, FcManifestCheck(bad));
    bad = IManifest();
    bad.programBytes = FC_PROGRAM_MAX_BYTES + 1;
    EXPECT_EQ(FC_ERROR_SIZE, FcManifestCheck(bad));
    // Unknown flags and the reserved byte pass through.
    Bytes flagged = good;
    // Replaces all the flags of entry 0. They must come back as they are, not masked or refused,
    // so a manifest with flags this code does not know can still be read.
    flagged[entry(0) + 5] = 0xF0;
    flagged[entry(0) + 7] = 0x11;
    FcManifest decoded;
    ASSERT_EQ(FC_ERROR_NONE, FcManifestDecode(flagged.data(), (uint32_t)flagged.size(), &decoded));
    EXPECT_EQ(0xF0, decoded.entries[0].flags);
}

// A received stored form is accepted only as its entry describes it.
TEST(FcProto, AStoredFormMustMatchItsEntryInEveryWay) {
    uint32_t extra = 0;
    const Bytes packed = IStore(Bytes(4000, 'q'), &extra);
    // The trailer cases below write into the last 8 bytes, which are a trailer only if the content
    // was really compressed.
    ASSERT_EQ(EXE_ARCHIVE_SIZE_TRAILER_BYTES, extra);
    FcManifestEntry entry;
    FcManifestEntryMake(5, 0, 0, packed.data(), (uint32_t)packed.size(), extra, &entry);
    // The CRC starts from 0 and covers the whole stored form, trailer included, not the unpacked
    // content.
    EXPECT_EQ(CrcCompute(0, packed.data(), packed.size()), entry.crc);
    EXPECT_EQ(FC_CHECK_OK, FcCheckStored(entry, packed.data(), (uint32_t)packed.size()));

    const Bytes plain = IPattern(100, 9);
    FcManifestEntry plainEntry;
    FcManifestEntryMake(6, 0, 0, plain.data(), (uint32_t)plain.size(), 0, &plainEntry);
    EXPECT_EQ(FC_CHECK_OK, FcCheckStored(plainEntry, plain.data(), (uint32_t)plain.size()));
    // An empty file is a valid entry: null data with 0 bytes must pass both the making of the
    // entry and the check.
    FcManifestEntry emptyEntry;
    FcManifestEntryMake(7, 0, 0, nullptr, 0, 0, &emptyEntry);
    EXPECT_EQ(FC_CHECK_OK, FcCheckStored(emptyEntry, nullptr, 0));

    {
        SCOPED_TRACE("size");
        // A form one byte short has a wrong CRC as well; FC_CHECK_SIZE shows that the size is
        // compared first.
        EXPECT_EQ(FC_CHECK_SIZE, FcCheckStored(entry, packed.data(), (uint32_t)packed.size() - 1));
        EXPECT_EQ(FC_CHECK_SIZE, FcCheckStored(emptyEntry, plain.data(), 1));
    }
    {
        SCOPED_TRACE("a flipped byte");
        Bytes bad = packed;
        // The flip spoils the digest too, so the expected FC_CHECK_CRC puts the CRC before the
        // SHA-256.
        bad[3] ^= 0x40;
        EXPECT_EQ(FC_CHECK_CRC, FcCheckStored(entry, bad.data(), (uint32_t)bad.size()));
    }
    {
        SCOPED_TRACE("a digest that does not match while the CRC does");
        FcManifestEntry wrong = entry;
        // The entry is changed and not the data, because any ordinary change to the data would
        // already fail on the CRC.
        wrong.sha256[31] ^= 1;
        EXPECT_EQ(FC_CHECK_SHA256, FcCheckStored(wrong, packed.data(), (uint32_t)packed.size()));
    }
    // Forms whose CRC and digest the entry gives, with a broken trailer: a
    // server that stored them wrong.
    struct TrailerCase {
        const char* name;
        std::function<void(Bytes*)> edit;
    };
    // The record's 16-bit length stands 8 bytes before the end and the content's size in the last
    // 4. A length of 3 is less than the record's own head, and 12 would reach past the 8 bytes
    // there are.
    const TrailerCase kTrailers[] = {
        {"record shorter than its head", [](Bytes* b) { ByteStoreLe16(b->data() + b->size() - 8, 3); }},
        {"record longer than the trailer", [](Bytes* b) { ByteStoreLe16(b->data() + b->size() - 8, 12); }},
        {"size past the largest content",
         [](Bytes* b) { ByteStoreLe32(b->data() + b->size() - 4, UINT32_MAX); }},
    };
    for (const TrailerCase& c : kTrailers) {
        SCOPED_TRACE(c.name);
        Bytes bad = packed;
        c.edit(&bad);
        FcManifestEntry badEntry;
        // The entry is made from the bytes after the edit, so size, CRC and digest all agree and
        // only the walk through the trailer can refuse them.
        FcManifestEntryMake(5, 0, 0, bad.data(), (uint32_t)bad.size(), extra, &badEntry);
        EXPECT_EQ(FC_CHECK_TRAILER, FcCheckStored(badEntry, bad.data(), (uint32_t)bad.size()));
    }
    EXPECT_STREQ("its SHA-256 does not match", FcCheckGetText(FC_CHECK_SHA256));
    EXPECT_TRUE(FcSha256Matches(packed.data(), (uint32_t)packed.size(), entry.sha256));
    // The same start with one byte less must not match: the digest is bound to the length given.
    EXPECT_FALSE(FcSha256Matches(packed.data(), (uint32_t)packed.size() - 1, entry.sha256));
}

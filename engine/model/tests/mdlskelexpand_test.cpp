// Skeleton expansion on hand-made stored chunks: the layout of the bloated
// chunk section by section, rotation keys, sounds, chunks cut short or out
// of range, and the merge of animation sources kept in a test archive (and
// in loose files), with the lists that repeat, nest too deep, or name files
// they may not.

#include <gtest/gtest.h>

#include "engine/model/mdlfile.h"
#include "engine/model/mdlskeleton.h"
#include "engine/model/mdlskelexpand.h"
#include "engine/model/mdlskelexpandint.h"
#include "tests/support/testarchive.h"
#include "tests/support/testbytes.h"
#include "tests/support/testlog.h"
#include "tests/support/testmodel.h"
#include "tests/support/testsupport.h"

#include "base/rtl/file.h"
#include "base/services/riff.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void U8(Bytes* out, uint8_t value) {
    out->push_back(value);
}
void U16(Bytes* out, uint16_t value) {
    TestAppendLe16(out, value);
}
void U32(Bytes* out, uint32_t value) {
    TestAppendLe32(out, value);
}
void F32(Bytes* out, float value) {
    TestAppendLe32(out, std::bit_cast<uint32_t>(value));
}
// The appended bytes must come from another vector than the one written to: inserting a vector's
// own range into itself is undefined.
void Append(Bytes* out, const Bytes& more) {
    out->insert(out->end(), more.begin(), more.end());
}
// Reads four bytes without a bounds check, so callers walk only chunks they have already asserted
// to be whole.
uint32_t Le32(const Bytes& bytes, size_t at) {
    return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
           (uint32_t)bytes[at + 3] << 24;
}
uint16_t Le16(const Bytes& bytes, size_t at) {
    return (uint16_t)(bytes[at] | bytes[at + 1] << 8);
}
float LeF32(const Bytes& bytes, size_t at) {
    return std::bit_cast<float>(Le32(bytes, at));
}

// The signed delta code that takes previous to value the short way.
void SignedDelta(Bytes* out, uint16_t previous, uint16_t value) {
    // Both distances are taken modulo 65536 and the shorter one is coded. From 0 to 40000, going
    // up costs 40000 and going down 25536, so the code says "subtract 25536". On a tie, 0 or
    // 32768, it adds.
    const uint16_t up = (uint16_t)(value - previous);
    const uint16_t down = (uint16_t)(previous - value);
    const bool subtract = down < up;
    const uint32_t magnitude = subtract ? down : up;
    uint8_t first = (uint8_t)((magnitude & 0x3F) | (subtract ? 0x40 : 0));
    // Six bits fit into the first byte, seven more into the second, the rest into a third.
    // "Subtract 25536" has the low bits 0, the middle bits 15 and 3 on top: C0 8F 03. Bit 0x80
    // says that another byte follows, bit 0x40 of the first byte that the delta is subtracted.
    if (magnitude < 0x40) {
        U8(out, first);
        return;
    }
    U8(out, first | 0x80);
    const uint8_t second = (uint8_t)((magnitude >> 6) & 0x7F);
    if (magnitude < 0x2000) {
        U8(out, second);
        return;
    }
    U8(out, second | 0x80);
    // The magnitude is at most 0x8000, so this byte is never above 4.
    U8(out, (uint8_t)(magnitude >> 13));
}

// Never-decreasing values in the delta-delta code, always in five bytes
// where a long form is asked for (the decoder takes any length).
void DeltaDelta(Bytes* out, const std::vector<uint32_t>& values) {
    uint32_t last = 0;
    uint32_t beforeLast = 0;
    for (uint32_t value : values) {
        // Predicts that the last step repeats, so evenly spaced times cost one byte each. With
        // nothing before it the first value is predicted as 0, and the second as twice the first.
        // For 100, 200: the first is "add 100" (E4 01), the second "add 0" (40).
        const uint32_t predicted = last + (last - beforeLast);
        const bool add = value >= predicted;
        uint32_t magnitude = add ? value - predicted : predicted - value;
        // Bit 0x40 means "add" here, the reverse of its meaning in SignedDelta.
        uint8_t byte = (uint8_t)((magnitude & 0x3F) | (add ? 0x40 : 0));
        magnitude >>= 6;
        // Takes as many bytes as the magnitude needs: 6 bits, then up to three groups of 7, which
        // makes 27. The 5 bits that can still remain of a 32-bit magnitude go into a fifth byte
        // below.
        for (int more = 0; more < 3 && magnitude; ++more) {
            U8(out, byte | 0x80);
            byte = (uint8_t)(magnitude & 0x7F);
            magnitude >>= 7;
        }
        if (magnitude) {
            U8(out, byte | 0x80);
            byte = (uint8_t)magnitude;
        }
        U8(out, byte);
        // The order matters: the old last value has to move on before it is overwritten, or the
        // predicted step would always be 0.
        beforeLast = last;
        last = value;
    }
}

struct Key {
    uint32_t time;
    std::array<float, 3> value;
};
// Each angle is a 16-bit word over a full turn: 0 is -pi, 65535 is +pi, and 32767 lies just below
// zero, so three times 32767 is very nearly the identity.
struct RotationKey {
    uint32_t time;
    uint16_t a, b, c;
};
// The 16 bytes of the record are opaque here: they are written as given, in front of the bone's
// three key counts, and expected unchanged in the bloated chunk.
struct Bone {
    std::array<uint8_t, 16> record = {};
    std::vector<Key> positions;
    std::vector<RotationKey> rotations;
    std::vector<Key> scales;
};
// The tests fill sequences by position, as in {3, 0, 50, 0, 1, 0.5f, 11}, so moving a member
// changes what they mean. The event range is half-open, and source, which only the bloated form
// has, must stay last.
struct Sequence {
    uint32_t id;
    uint32_t start = 0;
    uint32_t end = 100;
    uint8_t firstEvent = 0;
    uint8_t endEvent = 0;
    float floatValue = 1.5f;
    uint32_t value = 7;
    uint8_t source = 0; // bloated sources only
};
struct Sound {
    uint32_t time;
    uint32_t sequence;
    // Tells sequences of the same id apart, counted from 0: id 20 with occurrence 1 is the second
    // sequence of id 20.
    uint16_t occurrence;
    uint8_t file;
    float radius = 2.0f;
    int16_t x = 1, y = -2, z = 3;
};

// A section copied through: its stored bytes (count included) and where
// its count lands in the bloated header.
struct CopiedSection {
    // Serves both as the bit that announces the section in the header and as the key by which
    // Copied finds it.
    uint32_t flag;
    Bytes stored;
};

// A stored skeleton chunk, written the way the expansion reads it.
struct StoredSkeleton {
    // Left as it is, this describes a small chunk that expands: one bone without keys and one
    // sequence of id 1. Its two signatures and bone count equal the defaults of BloatedSource, so
    // a source merges unless a test changes one of them.
    uint32_t modelSignature = 0x5151A0A0;
    uint32_t visSignature = 0x71710000;
    uint32_t flagsWord = 0x30;
    uint32_t extraFlags = 0;
    std::vector<std::array<uint8_t, 16>> extents;
    bool withBones = true;
    uint32_t boneValue = 0xFFFFFFFE;
    std::vector<Bone> bones = {Bone()};
    std::vector<std::pair<uint32_t, uint8_t>> events;
    std::vector<Sequence> sequences = {{1}};
    std::vector<Sound> sounds;
    bool wideSounds = false;
    Bytes soundTail; // 12 bytes each
    std::vector<CopiedSection> copied;
    std::vector<std::array<uint32_t, 2>> textureAnims; // offset and scale key counts

    // Derives the flags from the sections that are filled in, so header and body can't disagree.
    // Extents and sequences have no flag; their counts stand in the header. The default skeleton
    // gives 0x10, for its bones.
    uint32_t Flags() const {
        uint32_t flags = extraFlags;
        flags |= withBones ? 0x10 : 0;
        flags |= events.empty() ? 0 : 0x100;
        flags |= sounds.empty() && soundTail.empty() ? 0 : 0x200;
        flags |= textureAnims.empty() ? 0 : 0x20;
        for (const CopiedSection& section : copied)
            flags |= section.flag;
        return flags;
    }

    // Gives nothing for a section that was not asked for, so Bytes_ can append every section
    // without a check. If a flag is listed twice, the first one is used.
    Bytes Copied(uint32_t flag) const {
        for (const CopiedSection& section : copied)
            if (section.flag == flag)
                return section.stored;
        return {};
    }

    // Eleven words, 44 bytes. Tests patch and cut by these offsets: the extent count is at byte 20
    // and the sequence count at byte 24, and the sections start at 44.
    Bytes Header() const {
        Bytes out;
        U32(&out, 38);
        U32(&out, 0xABCD);
        U32(&out, Flags());
        U32(&out, modelSignature);
        U32(&out, visSignature);
        U32(&out, (uint32_t)extents.size());
        U32(&out, (uint32_t)sequences.size());
        U32(&out, flagsWord);
        F32(&out, 900.0f);
        U32(&out, 0x1234);
        F32(&out, 0.25f);
        return out;
    }

    // Writes the sections one behind the other. None of them carries a tag, so a reader can find
    // them only by the header flags and this fixed order; moving one block here makes the chunk
    // unreadable.
    Bytes Bytes_() const {
        Bytes out = Header();
        for (const auto& extent : extents)
            out.insert(out.end(), extent.begin(), extent.end());
        Append(&out, Copied(0x8));
        if (withBones) {
            U32(&out, (uint32_t)bones.size());
            U32(&out, boneValue);
            for (const Bone& bone : bones) {
                out.insert(out.end(), bone.record.begin(), bone.record.end());
                // The three counts come together, ahead of any key. With the record they make 22
                // bytes, which is why the first bone's key codes start at 44 + 8 + 22 in the
                // tests.
                U16(&out, (uint16_t)bone.positions.size());
                U16(&out, (uint16_t)bone.rotations.size());
                U16(&out, (uint16_t)bone.scales.size());
                WriteKeys(&out, bone.positions);
                std::vector<uint32_t> times;
                for (const RotationKey& key : bone.rotations)
                    times.push_back(key.time);
                DeltaDelta(&out, times);
                // Each bone starts again from 0, and each axis has a running value of its own. A
                // first angle of 32767 is thus coded as "add 32767", whatever the bone before it
                // ended with.
                uint16_t previous[3] = {};
                for (const RotationKey& key : bone.rotations) {
                    const uint16_t angles[3] = {key.a, key.b, key.c};
                    for (int axis = 0; axis < 3; ++axis) {
                        SignedDelta(&out, previous[axis], angles[axis]);
                        previous[axis] = angles[axis];
                    }
                }
                WriteKeys(&out, bone.scales);
            }
        }
        // All times come first and all values after them, not in pairs; the bloated form keeps
        // this arrangement.
        if (!events.empty()) {
            U32(&out, (uint32_t)events.size());
            for (const auto& event : events)
                U32(&out, event.first);
            for (const auto& event : events)
                U8(&out, event.second);
        }
        // Written with neither flag nor count in front. A stored sequence has 22 bytes and holds
        // the float ahead of the last word; the bloated one has these two the other way round and
        // a source byte in front.
        for (const Sequence& sequence : sequences) {
            U32(&out, sequence.id);
            U32(&out, sequence.start);
            U32(&out, sequence.end);
            U8(&out, sequence.firstEvent);
            U8(&out, sequence.endEvent);
            F32(&out, sequence.floatValue);
            U32(&out, sequence.value);
        }
        Append(&out, Copied(0x4000));
        if (!sounds.empty() || !soundTail.empty()) {
            // Bit 16 of the count word says that the occurrences are 16 bits wide instead of 8;
            // the count itself is in the bits below.
            U32(&out, (uint32_t)sounds.size() | (wideSounds ? 0x10000 : 0));
            U32(&out, (uint32_t)(soundTail.size() / 12));
            for (const Sound& sound : sounds) {
                U32(&out, sound.time);
                U32(&out, sound.sequence);
                if (wideSounds)
                    U16(&out, sound.occurrence);
                else
                    U8(&out, (uint8_t)sound.occurrence);
                U8(&out, sound.file);
                F32(&out, sound.radius);
                U16(&out, (uint16_t)sound.x);
                U16(&out, (uint16_t)sound.y);
                U16(&out, (uint16_t)sound.z);
            }
            Append(&out, soundTail);
        }
        Append(&out, Copied(0x40));
        if (!textureAnims.empty()) {
            U32(&out, (uint32_t)textureAnims.size());
            U32(&out, 0x77);
            // A record is 20 raw bytes, the two key counts, the offset keys and the scale keys.
            // The raw bytes are 0xC0 plus the record's number, and key n has time 10n and value
            // (n, 0.5, -1), so every place can be told from the others.
            for (size_t record = 0; record < textureAnims.size(); ++record) {
                for (int byte = 0; byte < 20; ++byte)
                    U8(&out, (uint8_t)(0xC0 + record));
                U16(&out, (uint16_t)textureAnims[record][0]);
                U16(&out, (uint16_t)textureAnims[record][1]);
                for (uint32_t part = 0; part < 2; ++part) {
                    std::vector<Key> keys;
                    for (uint32_t key = 0; key < textureAnims[record][part]; ++key)
                        keys.push_back({10 * key, {(float)key, 0.5f, -1.0f}});
                    WriteKeys(&out, keys);
                }
            }
        }
        Append(&out, Copied(0x800));
        Append(&out, Copied(0x2000));
        Append(&out, Copied(0x1000));
        Append(&out, Copied(0x8000));
        Append(&out, Copied(0x80));
        Append(&out, Copied(0x400));
        return out;
    }

    // All time codes come first, then three raw floats per key. The codes vary in length, so a
    // reader has to decode every time before it knows where the floats begin.
    static void WriteKeys(Bytes* out, const std::vector<Key>& keys) {
        std::vector<uint32_t> times;
        for (const Key& key : keys)
            times.push_back(key.time);
        DeltaDelta(out, times);
        for (const Key& key : keys)
            for (float value : key.value)
                F32(out, value);
    }
};

// A section of records {head with u32 count at countOffset, count entries}.
Bytes Records(uint32_t count, uint32_t headBytes, uint32_t countOffset, uint32_t entries, uint32_t entryBytes,
              uint8_t fill) {
    Bytes out;
    U32(&out, count);
    // Head words other than the count are the fill byte four times over plus the record number:
    // fill 0x30 gives 0x30303030 and 0x30303031 for two records. Heads must be a multiple of four
    // bytes long.
    for (uint32_t record = 0; record < count; ++record) {
        for (uint32_t byte = 0; byte < headBytes; byte += 4)
            U32(&out, byte == countOffset ? entries : fill * 0x01010101u + record);
        for (uint32_t byte = 0; byte < entries * entryBytes; ++byte)
            U8(&out, (uint8_t)(fill + byte));
    }
    return out;
}

// What one expansion gave.
struct Expanded {
    // A true result with an empty chunk is an outcome of its own, which chunks of 0 to 4 bytes
    // give; a failed expansion leaves the chunk empty too.
    bool ok = false;
    Bytes bloated;
    uint32_t flagsWord = 0;
    uint32_t extentCount = 0;
    Bytes extents;
    uint32_t sourceCount = 0;
    std::vector<std::u16string> sourceNames;
};

// The lineage names as the list holds them.
std::vector<std::u16string> Names(const TArray<uint8_t>& bytes) {
    std::vector<std::u16string> names;
    std::u16string name;
    // A name is added at its closing zero, so units behind the last zero are dropped and an empty
    // name still counts as one.
    for (uint32_t at = 0; at + 1 < bytes.Count(); at += 2) {
        const char16_t unit = (char16_t)(bytes[at] | bytes[at + 1] << 8);
        if (unit) {
            name.push_back(unit);
            continue;
        }
        names.push_back(name);
        name.clear();
    }
    return names;
}

// Copies the results out whether or not the expansion succeeded, because the tests for failures
// check that nothing was written. The container stays the caller's to close.
Expanded Expand(const Bytes& stored, const std::u16string& modelName, HRiff container) {
    Expanded result;
    TArray<uint8_t> bloated;
    TArray<uint8_t> extents;
    TArray<uint8_t> names;
    result.ok = MdlBloatSkeleton(stored.data(), stored.data() + stored.size(), &bloated, modelName.c_str(),
                                 &result.flagsWord, &result.extentCount, container, &extents,
                                 &result.sourceCount, &names);
    result.bloated.assign(bloated.begin(), bloated.end());
    result.extents.assign(extents.begin(), extents.end());
    result.sourceNames = Names(names);
    return result;
}

// A container of the chunks given, saved.
Bytes Container(const std::vector<std::pair<uint32_t, Bytes>>& chunks) {
    // Each chunk is filled between its begin and end call. The container is closed before
    // returning, and what comes back is a copy of its saved image.
    const HRiff riff = RiffCreate(MDL_RIFF_TYPE_MODEL);
    for (const auto& chunk : chunks) {
        TArray<uint8_t>* data = RiffBeginChunk(riff, chunk.first);
        data->AddRange(chunk.second.data(), (uint32_t)chunk.second.size());
        RiffEndChunk(riff, chunk.first);
    }
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    RiffClose(riff);
    return Bytes(saved.begin(), saved.end());
}

// The source list chunk 3005 naming the files given.
Bytes SourceList(const std::vector<std::u16string>& names) {
    // A word of 1, the number of names, then the names as 16-bit units, each closed by a zero.
    Bytes out;
    U32(&out, 1);
    U32(&out, (uint32_t)names.size());
    for (const std::u16string& name : names) {
        for (char16_t unit : name)
            U16(&out, unit);
        U16(&out, 0);
    }
    return out;
}

// The expansion of a model without a source list.
Expanded ExpandAlone(const Bytes& stored) {
    // The container has no chunk, hence no source list. The model gets the id 0x4000, which the
    // expected log line "Model (0x004000)" relies on.
    const HRiff container = RiffCreate(MDL_RIFF_TYPE_MODEL);
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, 0x4000);
    Expanded result = Expand(stored, path, container);
    RiffClose(container);
    return result;
}

// The bloated chunk's sequences and events, found by walking its sections.
struct BloatedSequences {
    std::vector<Sequence> sequences;
    std::vector<std::pair<uint32_t, uint8_t>> events;
    size_t end = 0; // the offset after the sequences
};

BloatedSequences ReadSequences(const Bytes& chunk) {
    BloatedSequences out;
    // The fixed header takes 88 bytes, each extent 16 and each action point 24. The walk trusts
    // the counts in the chunk and checks no bounds, so it is for chunks of expansions that
    // succeeded.
    size_t at = 88 + (size_t)Le32(chunk, 20) * 16 + (size_t)Le32(chunk, 52) * 24;
    const uint32_t bones = Le32(chunk, 44);
    at += (size_t)bones * 16;
    // Three 16-bit counts, then the keys: a position or scale key is a time and three floats, 16
    // bytes; a rotation key is a time and four floats, 20 bytes.
    for (uint32_t bone = 0; bone < bones; ++bone)
        at += 6 + 16 * Le16(chunk, at) + 20 * Le16(chunk, at + 2) + 16 * Le16(chunk, at + 4);
    // A track is a 12-byte head with the toggle count at byte 4, followed by 4 bytes per toggle.
    for (uint32_t track = 0; track < Le32(chunk, 56); ++track)
        at += 12 + 4 * (size_t)Le32(chunk, at + 4);
    const uint16_t events = Le16(chunk, 60);
    // Times come first as a block, then one value byte per event. With 2 events, the second one
    // has its time at byte 4 and its value at byte 9.
    for (uint32_t event = 0; event < events; ++event)
        out.events.push_back({Le32(chunk, at + 4 * event), chunk[at + 4 * events + event]});
    at += 5 * (size_t)events;
    // A bloated sequence has 23 bytes: the source byte, then the id and the other fields at odd
    // offsets.
    for (uint32_t index = 0; index < Le32(chunk, 24); ++index, at += 23) {
        Sequence sequence = {Le32(chunk, at + 1)};
        sequence.source = chunk[at];
        sequence.start = Le32(chunk, at + 5);
        sequence.end = Le32(chunk, at + 9);
        sequence.firstEvent = chunk[at + 13];
        sequence.endEvent = chunk[at + 14];
        sequence.value = Le32(chunk, at + 15);
        sequence.floatValue = LeF32(chunk, at + 19);
        out.sequences.push_back(sequence);
    }
    // ReadSounds carries on from this offset.
    out.end = at;
    return out;
}

// A sequence as "id/source/first-end" for comparisons.
std::vector<std::string> Describe(const std::vector<Sequence>& sequences) {
    std::vector<std::string> out;
    for (const Sequence& sequence : sequences)
        out.push_back(std::to_string(sequence.id) + "/" + std::to_string(sequence.source) + "/" +
                      std::to_string(sequence.firstEvent) + "-" + std::to_string(sequence.endEvent));
    return out;
}

// ---------------------------------------------------------------------------
// The chunk alone

TEST(MdlSkelExpandTest, ChunksTooShortToHoldASkeleton) {
    const Bytes header = StoredSkeleton().Header();
    // Up to 4 bytes count as no skeleton at all and succeed with an empty result. From 5 bytes on
    // a header is expected, and anything short of its 44 bytes fails.
    for (size_t bytes : {0, 1, 4}) {
        const Expanded result = ExpandAlone(Bytes(header.begin(), header.begin() + bytes));
        EXPECT_TRUE(result.ok) << bytes;
        EXPECT_TRUE(result.bloated.empty());
        EXPECT_EQ(0u, result.flagsWord);
        EXPECT_EQ(0u, result.extentCount);
    }
    for (size_t bytes : {5, 43}) {
        // A fresh capture for each size, so that the count of 1 below belongs to this cut alone.
        CTestLogCapture log;
        const Expanded result = ExpandAlone(Bytes(header.begin(), header.begin() + bytes));
        EXPECT_FALSE(result.ok) << bytes;
        EXPECT_TRUE(result.bloated.empty());
        EXPECT_EQ(1u, log.CountLines("skeleton header cut short"));
    }
}

// Every section present, each with bytes of its own, against the bloated
// layout written out from the section table.
TEST(MdlSkelExpandTest, SectionsMoveIntoTheBloatedOrder) {
    StoredSkeleton skeleton;
    skeleton.extents = {{1, 0, 0, 0, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}, {0xEE}};
    skeleton.events = {{100, 9}, {200, 8}};
    skeleton.sequences = {{3, 0, 50, 0, 1, 0.5f, 11}, {4, 50, 90, 1, 2, -2.0f, 12}};
    // Two 12-byte records and no sound: the tail alone is enough to make the section present.
    skeleton.soundTail = Bytes(24, 0x5A);
    skeleton.textureAnims = {{1, 2}};
    skeleton.bones[0].record = {9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 1, 0, 0, 0};
    skeleton.bones[0].positions = {{0, {1, 2, 3}}, {40, {4, 5, 6}}};
    skeleton.bones[0].scales = {{7, {1, 1, 1}}};
    skeleton.copied = {
        {0x8, Records(2, 24, 0, 0, 0, 0x10)},   {0x4000, Records(1, 16, 12, 2, 4, 0x20)},
        {0x40, Records(2, 8, 4, 1, 8, 0x30)},   {0x800, Records(1, 8, 4, 2, 8, 0x40)},
        {0x2000, Records(1, 8, 4, 3, 5, 0x50)}, {0x1000, Records(1, 8, 4, 1, 20, 0x60)},
        {0x80, Records(2, 12, 4, 3, 4, 0x70)},  {0x400, Records(3, 8, 4, 0, 8, 0x80)},
    };
    // Stored column by column: the count, two times, then the two first bytes (1, 0) and the two
    // second bytes (4, 3).
    Bytes eventModels;
    U32(&eventModels, 2);
    U32(&eventModels, 5);
    U32(&eventModels, 6);
    U8(&eventModels, 1);
    U8(&eventModels, 0);
    U8(&eventModels, 4);
    U8(&eventModels, 3);
    skeleton.copied.push_back({0x8000, eventModels});

    const Bytes stored = skeleton.Bytes_();
    const Expanded result = ExpandAlone(stored);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(0x30u, result.flagsWord);
    EXPECT_EQ(2u, result.extentCount);
    EXPECT_EQ(0u, result.sourceCount);

    // The expected chunk, section by section in the bloated order.
    Bytes expected = skeleton.Header();
    // The stored header's 44 bytes open the bloated one unchanged. Growing it to 88 fills the rest
    // with zeros, so only the counts that are not zero need to be set below.
    expected.resize(88);
    auto setLe32 = [&](size_t at, uint32_t value) {
        for (int byte = 0; byte < 4; ++byte)
            expected[at + byte] = (uint8_t)(value >> (8 * byte));
    };
    setLe32(44, 1);
    setLe32(48, 0xFFFFFFFE);
    setLe32(52, 2);
    setLe32(56, 2);
    // From here on the counts are narrower than a word. They are small in this test, so setting
    // the low byte is enough.
    expected[60] = 2; // events
    expected[62] = 2; // event models
    setLe32(64, 0);   // sounds kept
    setLe32(68, 2);   // the records behind them
    setLe32(72, 1);
    setLe32(76, 0x77);
    expected[80] = 2; // kind A
    expected[82] = 1; // 16-byte heads
    expected[84] = 3; // kind B
    expected[85] = 1; // kind C
    expected[86] = 1; // 5-byte entries
    expected[87] = 1; // 20-byte entries
    const Bytes extentBytes(stored.begin() + 44, stored.begin() + 44 + 32);
    Append(&expected, extentBytes);
    // In the bloated chunk a section's count moves into the header, so its body is the stored
    // bytes without the first four.
    auto withoutCount = [&](uint32_t flag) {
        const Bytes section = skeleton.Copied(flag);
        return Bytes(section.begin() + 4, section.end());
    };
    Append(&expected, withoutCount(0x8));
    expected.insert(expected.end(), skeleton.bones[0].record.begin(), skeleton.bones[0].record.end());
    U16(&expected, 2);
    U16(&expected, 0);
    U16(&expected, 1);
    U32(&expected, 0);
    U32(&expected, 40);
    for (float value : {1, 2, 3, 4, 5, 6})
        F32(&expected, value);
    U32(&expected, 7);
    for (float value : {1, 1, 1})
        F32(&expected, value);
    // The visibility tracks stand here, between bones and events, while the stored chunk has them
    // near its end.
    Append(&expected, withoutCount(0x80));
    U32(&expected, 100);
    U32(&expected, 200);
    U8(&expected, 9);
    U8(&expected, 8);
    for (const Sequence& sequence : skeleton.sequences) {
        // Source 0 marks a sequence of the model itself.
        U8(&expected, 0);
        U32(&expected, sequence.id);
        U32(&expected, sequence.start);
        U32(&expected, sequence.end);
        U8(&expected, sequence.firstEvent);
        U8(&expected, sequence.endEvent);
        U32(&expected, sequence.value);
        F32(&expected, sequence.floatValue);
    }
    Append(&expected, withoutCount(0x4000));
    Append(&expected, skeleton.soundTail);
    for (int byte = 0; byte < 20; ++byte)
        U8(&expected, 0xC0);
    // The first part has one key, at time 0, and the second two, at times 0 and 10. The times now
    // stand as plain words ahead of the floats instead of as codes.
    U16(&expected, 1);
    U16(&expected, 2);
    U32(&expected, 0);
    for (float value : {0.0f, 0.5f, -1.0f})
        F32(&expected, value);
    U32(&expected, 0);
    U32(&expected, 10);
    for (float value : {0.0f, 0.5f, -1.0f, 1.0f, 0.5f, -1.0f})
        F32(&expected, value);
    Append(&expected, withoutCount(0x40));
    Append(&expected, withoutCount(0x400));
    Append(&expected, withoutCount(0x800));
    Append(&expected, withoutCount(0x2000));
    Append(&expected, withoutCount(0x1000));
    U32(&expected, 5);
    U32(&expected, 6);
    // The bytes are widened to words and the columns become pairs: (1, 0) and (4, 3) turn into (1,
    // 4) and (0, 3).
    for (uint32_t word : {1, 4, 0, 3})
        U32(&expected, word);
    EXPECT_EQ(TestHex(expected), TestHex(result.bloated));
    EXPECT_EQ(TestHex(extentBytes), TestHex(result.extents));
}

// Every cut of a whole chunk short of its last section fails, writes
// nothing, and reads nothing past the cut (the sanitizers watch).
TEST(MdlSkelExpandTest, EveryCutBeforeTheEndFails) {
    StoredSkeleton skeleton;
    skeleton.extents = {{1}};
    skeleton.events = {{100, 9}};
    skeleton.sequences = {{3, 0, 50, 0, 1}};
    skeleton.sounds = {{5, 3, 0, 1}};
    skeleton.textureAnims = {{2, 1}};
    skeleton.bones[0].positions = {{0, {1, 2, 3}}};
    // The angles need codes of every length: 9 takes one byte, 100 two and 40000 three, so some of
    // the cuts fall inside a code.
    skeleton.bones[0].rotations = {{0, 100, 40000, 9}, {30, 60000, 2, 9}};
    skeleton.copied = {{0x8, Records(1, 24, 0, 0, 0, 0x10)},
                       {0x80, Records(1, 12, 4, 1, 4, 0x70)},
                       {0x400, Records(1, 8, 4, 1, 8, 0x80)}};
    const Bytes whole = skeleton.Bytes_();
    // The uncut chunk has to expand first; otherwise the failures below could have a cause other
    // than the cut.
    ASSERT_TRUE(ExpandAlone(whole).ok);
    CTestLogCapture log;
    // Starts at 44, the size of the header; the shorter chunks are the test before last.
    for (size_t bytes = 44; bytes < whole.size(); ++bytes) {
        // A copy of exactly the cut, so that a read past it is a read past
        // the block.
        const Bytes cut(whole.begin(), whole.begin() + bytes);
        const Expanded result = ExpandAlone(cut);
        EXPECT_FALSE(result.ok) << bytes;
        EXPECT_TRUE(result.bloated.empty()) << bytes;
    }
}

// Counts that the data cannot back, or the bloated header cannot hold.
TEST(MdlSkelExpandTest, CountsOutOfRangeFailTheChunk) {
    struct Case {
        const char* title;
        std::vector<CopiedSection> copied;
        size_t patchAt; // a byte of the stored chunk set to 0xFF, or 0
    };
    // Byte 24 is the low byte of the sequence count. Set to 0xFF it makes 255 sequences of 22
    // bytes, 5610 bytes, out of a chunk of 96. The other cases need no patch, as their sections
    // are written with the bad counts.
    std::vector<Case> cases = {
        {"a sequence count no chunk holds", {}, 24},
        {"records of 16-byte heads, none", {{0x4000, Records(0, 16, 12, 0, 4, 0)}}, 0},
        {"256 kind-C records for a byte count", {{0x800, Records(256, 8, 4, 0, 8, 0)}}, 0},
        {"65536 kind-A records for a 16-bit count", {{0x40, Records(65536, 8, 4, 0, 8, 0)}}, 0},
        {"a record whose entries run past the chunk", {{0x80, Records(1, 12, 4, 0, 4, 0)}}, 0},
    };
    // The track claims 2^30 + 255 toggles of which none is there.
    cases.back().copied[0].stored[4 + 4 + 3] = 0x40;
    // Bytes 0 to 3 of the section are its own count and the track's toggle count is at byte 4 of
    // the head, so its lowest byte is 8 and its highest 11. Times four, the claimed number of
    // toggles is 2^32 + 1020, which 32 bits would hold as 1020.
    cases.back().copied[0].stored[4 + 4] = 0xFF;
    for (const Case& c : cases) {
        StoredSkeleton skeleton;
        skeleton.copied = c.copied;
        Bytes stored = skeleton.Bytes_();
        if (c.patchAt)
            stored[c.patchAt] = 0xFF;
        CTestLogCapture log;
        const Expanded result = ExpandAlone(stored);
        EXPECT_FALSE(result.ok) << c.title;
        EXPECT_TRUE(result.bloated.empty()) << c.title;
        // Exactly one line: the failure is reported once, not again by each caller on the way out.
        EXPECT_EQ(1u, log.CountLines("skeleton section cut short or out of range")) << c.title;
    }
    // Within the limits the same sections expand.
    StoredSkeleton fits;
    // 255 is the most a byte holds, and a single 16-byte head without entries is accepted. What
    // fails above is thus a 257th value in the byte, and having no record rather than no entry.
    fits.copied = {{0x800, Records(255, 8, 4, 0, 8, 0)}, {0x4000, Records(1, 16, 12, 0, 4, 0)}};
    const Expanded result = ExpandAlone(fits.Bytes_());
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(255, result.bloated[85]);
}

// A key code the decoders refuse fails the chunk with their line.
TEST(MdlSkelExpandTest, BadKeyCodesFailTheChunk) {
    StoredSkeleton skeleton;
    skeleton.bones[0].rotations = {{0, 1, 2, 3}};
    Bytes stored = skeleton.Bytes_();
    // The bone's head ends 44 + 8 + 22 bytes in; then the rotation's time
    // code and its first angle code, which a third byte of 8 breaks.
    const size_t angle = 44 + 8 + 22 + 1;
    // The rotation's time 0 and its three angles take one byte each, so a single byte is removed
    // and three are put in its place. The third, shifted by 13, is already 65536 and leaves the
    // 16-bit range; SignedDelta never writes more than 4 there.
    stored.erase(stored.begin() + angle);
    const uint8_t broken[] = {0xC1, 0xFF, 0x08};
    stored.insert(stored.begin() + angle, broken, broken + 3);
    CTestLogCapture log;
    const Expanded result = ExpandAlone(stored);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(1u, log.CountLines("ExpandSignedDeltaVLEToWord() parse error lvl(3)"));

    // Position times that fall back.
    StoredSkeleton falling;
    falling.bones[0].positions = {{50, {}}, {60, {}}};
    Bytes fallingBytes = falling.Bytes_();
    // 50 is 0x72 (add, 50 = 0x32); 60 predicted 100 is "subtract 40" = 0x28:
    // make it subtract 60 (0x3C), which gives 40 < 50.
    ASSERT_EQ(0x72, fallingBytes[44 + 8 + 22]);
    // The second code predicts 50 + 50 = 100. With the magnitude changed to 60 it gives 40, and
    // the expected line shows 40, the last value 50, the one before it 0, and the magnitude 60.
    ASSERT_EQ(0x28, fallingBytes[44 + 8 + 22 + 1]);
    fallingBytes[44 + 8 + 22 + 1] = 0x3C;
    const Expanded fell = ExpandAlone(fallingBytes);
    EXPECT_FALSE(fell.ok);
    EXPECT_EQ(1u, log.CountLines("ExpandUnsignedDeltaDeltaVLEToDword() decomp error 40 50 0 60"));
}

// ---------------------------------------------------------------------------
// Rotation keys

// A rotation about one axis by angle t is (sin t/2 on that axis, cos t/2),
// whichever branch of the conversion the angle takes; the conversion may
// give either of the two quaternions of a rotation.
TEST(MdlSkelExpandTest, RotationKeysOfOneAxis) {
    // The words spread over the turn: both ends, the two next to zero angle, a quarter turn
    // (49151) and some between them.
    const uint16_t words[] = {32767, 32768, 40000, 49151, 60000, 65535, 5000, 20000, 0};
    for (int axis = 0; axis < 3; ++axis) {
        for (uint16_t word : words) {
            // The two axes left alone are at about -0.00005 radians rather than exactly zero,
            // which the comparison's tolerance covers.
            uint16_t angles[3] = {32767, 32767, 32767};
            angles[axis] = word;
            // Repeats the conversion from word to angle with pi, and then the result, rounded to
            // float. Word 0 gives -pi and word 49151 just under pi/2.
            const double t = (double)(float)(word * 9.587526437826455e-05 - (double)(float)M_PI);
            double expected[4] = {0, 0, 0, std::cos(t / 2)};
            expected[axis] = std::sin(t / 2);
            const MdlQuat quat = IMdlSkelRotationQuat(angles[0], angles[1], angles[2]);
            const double dot =
                quat.x * expected[0] + quat.y * expected[1] + quat.z * expected[2] + quat.w * expected[3];
            // For unit quaternions the dot product is 1 or -1 exactly when they are the same
            // rotation, so its absolute value accepts either sign.
            EXPECT_NEAR(1.0, std::fabs(dot), 2e-6) << "axis " << axis << " word " << word;
            // The identity's neighbours are stored on the w > 0 side.
            if (std::cos(t) > -0.45) {
                // Reached for 20000, 32767, 32768, 40000 and 49151. The words 0, 5000, 60000 and
                // 65535 have a cosine below the limit, and their sign is left open.
                EXPECT_GT(quat.w, 0.0f) << "axis " << axis << " word " << word;
            }
        }
    }
}

TEST(MdlSkelExpandTest, RotationKeysKeepOneHemisphere) {
    StoredSkeleton skeleton;
    // About the identity, then about -176 degrees around x, whose
    // quaternion comes out with w < 0 and so points away from the first.
    skeleton.bones[0].rotations = {
        {0, 32767, 32767, 32767}, {10, 767, 32767, 32767}, {20, 767, 32767, 32767}};
    StoredSkeleton alone;
    alone.bones[0].rotations = {{0, 767, 32767, 32767}};
    const Expanded result = ExpandAlone(skeleton.Bytes_());
    const Expanded first = ExpandAlone(alone.Bytes_());
    ASSERT_TRUE(result.ok);
    ASSERT_TRUE(first.ok);
    // Header, one bone record, then its key block: counts, 3 times, quats.
    const size_t quats = 88 + 16 + 6 + 12;
    auto quat = [](const Bytes& chunk, size_t at) {
        return std::array<float, 4>{LeF32(chunk, at), LeF32(chunk, at + 4), LeF32(chunk, at + 8),
                                    LeF32(chunk, at + 12)};
    };
    const auto identity = quat(result.bloated, quats);
    EXPECT_NEAR(0.0f, identity[0], 1e-4);
    EXPECT_NEAR(0.0f, identity[1], 1e-4);
    EXPECT_NEAR(0.0f, identity[2], 1e-4);
    EXPECT_NEAR(1.0f, identity[3], 1e-6);

    const MdlQuat raw = IMdlSkelRotationQuat(767, 32767, 32767);
    // The rest of the test depends on this sign: with w above 0 there would be no quaternion to
    // turn.
    ASSERT_LT(raw.w, 0.0f);
    const auto second = quat(result.bloated, quats + 16);
    // The dot product with the first key, nearly the identity, is about w and so negative. The
    // expansion must therefore store the negated quaternion, which is the same rotation on the
    // side of the first key.
    EXPECT_EQ(-raw.x, second[0]);
    EXPECT_EQ(-raw.w, second[3]);
    // The third, the same rotation again, is turned the same way.
    const auto third = quat(result.bloated, quats + 32);
    EXPECT_EQ(second, third);
    // A first key alone is turned to w >= 0.
    const auto lone = quat(first.bloated, 88 + 16 + 6 + 4);
    EXPECT_EQ(-raw.w, lone[3]);
    EXPECT_EQ(-raw.x, lone[0]);
}

// ---------------------------------------------------------------------------
// Sounds

// Sounds follow the sequences: index and time (as signed words) order.
struct SoundOut {
    uint32_t sequenceIndex;
    uint32_t time;
    uint32_t file;
};

std::vector<SoundOut> ReadSounds(const Bytes& chunk) {
    size_t at = ReadSequences(chunk).end;
    // Between the sequences and the sounds stand the records with 16-byte heads, whose entry count
    // is at byte 12. They have to be stepped over.
    for (uint16_t record = 0; record < Le16(chunk, 82); ++record)
        at += 16 + 4 * (size_t)Le32(chunk, at + 12);
    std::vector<SoundOut> out;
    const uint32_t count = Le32(chunk, 64);
    for (uint32_t sound = 0; sound < count; ++sound) {
        // All sequence indices come first, 4 bytes each, then the sounds at 18 bytes each: time,
        // file, radius and three 16-bit coordinates.
        const size_t record = at + 4 * count + 18 * sound;
        out.push_back({Le32(chunk, at + 4 * sound), Le32(chunk, record), Le32(chunk, record + 4)});
    }
    return out;
}

TEST(MdlSkelExpandTest, NarrowAndWideSoundSetsGiveTheSameBytes) {
    StoredSkeleton skeleton;
    skeleton.sequences = {{10}, {20}, {20}, {30}};
    // By index and signed time the order becomes: time 5 (index 0), 0x80000000 and 40 (both index
    // 2), 9 (index 3). Index 1, the first sequence of id 20, gets none because both sounds ask for
    // occurrence 1.
    skeleton.sounds = {{40, 20, 1, 3}, {5, 10, 0, 1, -1.0f, -7, 8, 9}, {0x80000000, 20, 1, 2}, {9, 30, 0, 7}};
    skeleton.soundTail = Bytes(12, 0x42);
    const Expanded narrow = ExpandAlone(skeleton.Bytes_());
    // Only the width of the stored occurrence changes, and the bloated chunk has no trace of that,
    // so the outputs must be equal byte for byte.
    skeleton.wideSounds = true;
    const Expanded wide = ExpandAlone(skeleton.Bytes_());
    ASSERT_TRUE(narrow.ok);
    ASSERT_TRUE(wide.ok);
    EXPECT_EQ(TestHex(narrow.bloated), TestHex(wide.bloated));
    const std::vector<SoundOut> sounds = ReadSounds(wide.bloated);
    ASSERT_EQ(4u, sounds.size());
    // The second sequence of id 20 is index 2; a negative time sorts first.
    EXPECT_EQ(0u, sounds[0].sequenceIndex);
    EXPECT_EQ(2u, sounds[1].sequenceIndex);
    EXPECT_EQ(0x80000000u, sounds[1].time);
    EXPECT_EQ(2u, sounds[2].sequenceIndex);
    EXPECT_EQ(40u, sounds[2].time);
    EXPECT_EQ(3u, sounds[3].sequenceIndex);
    EXPECT_EQ(7u, sounds[3].file);
    // The first sound's place, behind its time and file index.
    const size_t first = ReadSequences(wide.bloated).end + 4 * 4;
    EXPECT_EQ(-1.0f, LeF32(wide.bloated, first + 8));
    // The coordinate -7 as an unsigned 16-bit word.
    EXPECT_EQ(0xFFF9u, Le16(wide.bloated, first + 12));
    EXPECT_EQ(8u, Le16(wide.bloated, first + 14));
    EXPECT_EQ(9u, Le16(wide.bloated, first + 16));
    EXPECT_EQ(0x42, wide.bloated[first + 4 * 18]);
    // The 12-byte tail record comes last, as this skeleton has no section after the sounds.
    EXPECT_EQ(wide.bloated.size(), first + 4 * 18 + 12);
}

TEST(MdlSkelExpandTest, SoundsWithoutTheirSequence) {
    StoredSkeleton skeleton;
    skeleton.sequences = {{10}, {20}};
    // The unbound sound is kept at time 0 and the index no sequence has;
    // the others name a sequence or an occurrence that is not there.
    skeleton.sounds = {{70, 0xD3BDF2C9, 0, 4}, {5, 15, 0, 1}, {6, 20, 1, 1}, {8, 20, 0, 2}};
    CTestLogCapture log;
    const Expanded result = ExpandAlone(skeleton.Bytes_());
    ASSERT_TRUE(result.ok);
    const std::vector<SoundOut> sounds = ReadSounds(result.bloated);
    ASSERT_EQ(2u, sounds.size());
    // The sound of id 20 and occurrence 0 comes first at index 1. The unbound one, first in the
    // stored list, moves to the end because its index 0x10000 is above every real one, and its
    // time 70 becomes 0.
    EXPECT_EQ(1u, sounds[0].sequenceIndex);
    EXPECT_EQ(8u, sounds[0].time);
    EXPECT_EQ(0x10000u, sounds[1].sequenceIndex);
    EXPECT_EQ(0u, sounds[1].time);
    EXPECT_EQ(4u, sounds[1].file);
    // A dropped sound is logged as id:occurrence. 15 is no sequence's id, while 20 exists only
    // once and so has no occurrence 1.
    EXPECT_EQ(1u, log.CountLines("Model (0x004000): Sound effect missing sequence 15:0"));
    EXPECT_EQ(1u, log.CountLines("Sound effect missing sequence 20:1"));
}

// ---------------------------------------------------------------------------
// Animation sources

// A bloated skeleton chunk as a source's stream 2 holds it.
struct BloatedSource {
    uint32_t modelSignature = 0x5151A0A0;
    uint32_t visSignature = 0x71710000;
    uint32_t boneCount = 1;
    std::vector<std::pair<uint32_t, uint8_t>> events;
    std::vector<Sequence> sequences;
    std::vector<uint32_t> visTrackToggles; // one track each

    Bytes Chunk() const {
        Bytes out;
        U32(&out, 38);
        U32(&out, 0);
        U32(&out, 0);
        U32(&out, modelSignature);
        U32(&out, visSignature);
        U32(&out, 1); // one extent
        U32(&out, (uint32_t)sequences.size());
        // The words up to byte 44 and those behind the event count stay zero; the merge is given
        // no meaningful values there.
        out.resize(44);
        U32(&out, boneCount);
        U32(&out, 0);
        U32(&out, 1); // one action point
        U32(&out, (uint32_t)visTrackToggles.size());
        U16(&out, (uint16_t)events.size());
        out.resize(88);
        // One extent of 16 bytes and one action point of 24, filled with a byte that would give
        // absurd counts if the merge failed to step over them.
        out.resize(out.size() + 16 + 24, 0xAB);
        for (uint32_t bone = 0; bone < boneCount; ++bone)
            out.resize(out.size() + 16, 0xCD);
        for (uint32_t bone = 0; bone < boneCount; ++bone) {
            // One position key, no rotation, one scale key.
            U16(&out, 1);
            U16(&out, 0);
            U16(&out, 1);
            // 32 bytes are the one position key and the one scale key, 16 each.
            out.resize(out.size() + 32, 0x11);
        }
        for (uint32_t toggles : visTrackToggles) {
            U32(&out, 0);
            U32(&out, toggles);
            U32(&out, 1);
            // At most four toggles are written whatever the head claims, so a large count yields a
            // chunk that ends too early.
            for (uint32_t toggle = 0; toggle < toggles && toggle < 4; ++toggle)
                U32(&out, toggle);
        }
        for (const auto& event : events)
            U32(&out, event.first);
        for (const auto& event : events)
            U8(&out, event.second);
        for (const Sequence& sequence : sequences) {
            U8(&out, sequence.source);
            U32(&out, sequence.id);
            U32(&out, sequence.start);
            U32(&out, sequence.end);
            U8(&out, sequence.firstEvent);
            U8(&out, sequence.endEvent);
            U32(&out, sequence.value);
            F32(&out, sequence.floatValue);
        }
        return out;
    }
};

std::u16string IdPath(FileId fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileMakeIdPath(path, FILE_ID_PATH_CHARS, fileId);
    return path;
}

// A new default archive for every test, so that files stored by one never
// show in another.
class MdlSkelSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("mdlskelexpand");
        ASSERT_NE(nullptr, m_archive);
    }
    void TearDown() override { FileCloseArchive(m_archive); }

    // Failing to open ends only this helper; the test that called it goes on.
    static void Store(FileId fileId, uint8_t stream, const Bytes& bytes) {
        uint32_t error = 0;
        const HFile file = FileOpenStream(nullptr, fileId, stream, FILE_OPEN_WRITE, &error);
        ASSERT_NE(nullptr, file) << error;
        FileWrite(file, bytes.data(), (uint32_t)bytes.size());
        FileClose(file);
    }

    // A source in the archive: its bloated skeleton and its own list.
    static void StoreSource(FileId fileId, const BloatedSource& source,
                            const std::vector<std::u16string>& list = {}) {
        // A source is kept in two streams: the bloated one holds the skeleton to merge, the stored
        // one the list of its own sources.
        Store(fileId, MDL_STREAM_BLOATED, Container({{MDL_CHUNK_SKELETON, source.Chunk()}}));
        // Five bytes are too few for a skeleton header, and the merges still succeed: a source's
        // sequences come from its bloated stream alone.
        std::vector<std::pair<uint32_t, Bytes>> stored = {{3001, {0, 0, 0, 0, 0}}};
        if (!list.empty())
            stored.push_back({3005, SourceList(list)});
        Store(fileId, MDL_STREAM_STORED, Container(stored));
    }

    // The model 0x100 of the archive with its list, expanded.
    static Expanded ExpandModel(const StoredSkeleton& skeleton, const std::vector<std::u16string>& list) {
        // The image is a local that lives until after RiffClose, so the container can point into
        // it. The model's own id is 0x100, which a source list may name to refer back to the
        // model.
        const Bytes image = Container({{3005, SourceList(list)}});
        const HRiff container = RiffOpen(0, image.size(), image.data());
        Expanded result = Expand(skeleton.Bytes_(), IdPath(0x100), container);
        RiffClose(container);
        return result;
    }

    static BloatedSource Source(std::vector<Sequence> sequences) {
        BloatedSource source;
        source.sequences = std::move(sequences);
        return source;
    }

    HArchive m_archive = nullptr;
};

TEST_F(MdlSkelSourceTest, TheModelsOwnSequencesWin) {
    // The last sequence has source 4, meaning that this source took it from another one. The merge
    // must leave it out, since each source gives only what is its own.
    BloatedSource first =
        Source({{2, 0, 10, 0, 1, 0.0f, 200}, {3, 0, 10, 1, 3, 0.0f, 300}, {9, 0, 0, 0, 0, 0.0f, 0, 4}});
    // Only the events of sequences that are taken come along. The first source's 2 loses to the
    // model's, so event (11, 1) is dropped, and its 3, which had [1, 3), brings (12, 2) and (13,
    // 3) in as events 1 and 2 of the merged list.
    first.events = {{11, 1}, {12, 2}, {13, 3}};
    StoreSource(0x201, first);
    BloatedSource second = Source({{3, 0, 0}, {4, 0, 10, 0, 1, 0.0f, 400}, {4}});
    second.events = {{21, 7}};
    StoreSource(0x202, second);

    StoredSkeleton skeleton;
    skeleton.events = {{1, 5}};
    skeleton.sequences = {{2, 0, 100, 0, 1}, {1}};
    // A sound bound to the third sequence of the merged list.
    skeleton.sounds = {{3, 3, 0, 1}};
    CTestLogCapture log;
    const Expanded result = ExpandModel(skeleton, {IdPath(0x201), IdPath(0x202)});
    ASSERT_TRUE(result.ok) << log.Text();
    EXPECT_EQ(2u, result.sourceCount);
    EXPECT_EQ((std::vector<std::u16string>{IdPath(0x201), IdPath(0x202)}), result.sourceNames);
    const BloatedSequences merged = ReadSequences(result.bloated);
    // By id; the model's 2 over the first source's, the first source's 3
    // over the second's, both of the second's 4, and none that a source took
    // from its own sources.
    EXPECT_EQ((std::vector<std::string>{"1/0/0-0", "2/0/0-1", "3/1/1-3", "4/2/3-4", "4/2/4-4"}),
              Describe(merged.sequences));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint8_t>>{{1, 5}, {12, 2}, {13, 3}, {21, 7}}), merged.events);
    // The second source's 3 has the value 7, so 300 proves whose sequence was taken.
    EXPECT_EQ(300u, merged.sequences[2].value);
    const std::vector<SoundOut> sounds = ReadSounds(result.bloated);
    ASSERT_EQ(1u, sounds.size());
    // Id 3 exists only in the sources, so sounds must be bound after the merge, to positions in
    // the merged list.
    EXPECT_EQ(2u, sounds[0].sequenceIndex);
    // Leaving out a sequence whose id is already taken is normal and logs nothing.
    EXPECT_EQ("", log.Text());
}

// What the expansion writes, the skeleton parse reads back: keys, merged
// sequences with their lineage numbers and events, sounds and texture
// animations.
TEST_F(MdlSkelSourceTest, ExpandedChunksParse) {
    BloatedSource source = Source({{3, 0, 10, 0, 1, 0.0f, 0}, {5, 0, 80, 1, 2, 0.0f, 40}});
    source.events = {{4, 1}, {6, 2}};
    StoreSource(0xB01, source);
    StoredSkeleton skeleton;
    skeleton.bones[0].positions = {{0, {1, 2, 3}}, {40, {4, 5, 6}}};
    skeleton.bones[0].rotations = {{0, 32767, 32767, 32767}, {10, 767, 32767, 32767}};
    skeleton.bones[0].scales = {{7, {1, 1, 1}}};
    skeleton.events = {{2, 9}};
    skeleton.sequences = {{1, 0, 100, 0, 1}, {4}};
    // The first sound names a sequence of the source, the second is bound to none, and the third
    // names id 2, which nobody has, and is dropped with a log line.
    skeleton.sounds = {{3, 5, 0, 1}, {9, 0xD3BDF2C9, 0, 2}, {1, 2, 0, 0}};
    skeleton.textureAnims = {{1, 2}};
    CTestLogCapture log;
    const Expanded result = ExpandModel(skeleton, {IdPath(0xB01)});
    ASSERT_TRUE(result.ok) << log.Text();

    CModelSkeleton parsed;
    // The sounds use file indices 0 to 2, so three names are claimed.
    parsed.m_soundNameCount = 3;
    parsed.m_lineageCount = result.sourceCount;
    ASSERT_EQ(MDL_SKELETON_OK,
              parsed.Parse(result.bloated.data(), result.bloated.data() + result.bloated.size()));
    ASSERT_EQ(4u, parsed.m_seqCount);
    const uint32_t ids[] = {1, 3, 4, 5};
    const uint32_t lineage[] = {0, 1, 0, 1};
    // Ticks 2, 4 and 6 in hundred-thousandths. The entry for index 2 is only a filler, as sequence
    // 4 has no event.
    const float eventTimes[] = {0.00002f, 0.00004f, 0, 0.00006f}; // seconds
    for (uint32_t index = 0; index < 4; ++index) {
        const ModelSequence& sequence = parsed.m_sequences[index];
        EXPECT_EQ(ids[index], sequence.id) << index;
        EXPECT_EQ(lineage[index], sequence.lineage) << index;
        ASSERT_EQ(index == 2 ? 0u : 1u, sequence.eventCount) << index;
        if (sequence.eventCount) {
            EXPECT_FLOAT_EQ(eventTimes[index], sequence.events[0].time) << index;
        }
    }
    const ModelBone& bone = parsed.m_bones[0];
    ASSERT_EQ(2u, bone.position.count);
    EXPECT_EQ(40, bone.position.times[1]);
    EXPECT_EQ(6.0f, bone.position.values[5]);
    ASSERT_EQ(2u, bone.rotation.count);
    EXPECT_EQ(10, bone.rotation.times[1]);
    const MdlQuat turned = IMdlSkelRotationQuat(767, 32767, 32767);
    // The second key's quaternion starts at float 4 and is negated, because the expansion turned
    // it to the side of the first key.
    EXPECT_EQ(-turned.x, bone.rotation.values[4]);
    EXPECT_EQ(-turned.w, bone.rotation.values[7]);
    ASSERT_EQ(1u, bone.scale.count);
    ASSERT_EQ(2u, parsed.m_soundCount);
    EXPECT_EQ(3u, parsed.m_soundSequences[0]); // the source's sequence 5
    EXPECT_EQ(1u, parsed.m_sounds[0].fileIndex);
    EXPECT_EQ(MDL_SOUND_NO_SEQUENCE, parsed.m_soundSequences[1]);
    EXPECT_EQ(0, parsed.m_sounds[1].time);
    EXPECT_EQ(1u, log.CountLines("Sound effect missing sequence 2:0"));
    ASSERT_EQ(1u, parsed.m_texAnimCount);
    EXPECT_EQ(2u, parsed.m_texAnims[0].scale.count);
    EXPECT_EQ(10, parsed.m_texAnims[0].scale.times[1]);
}

TEST_F(MdlSkelSourceTest, SourcesThatDoNotMatchAddNothing) {
    struct Case {
        const char* title;
        BloatedSource source;
        std::vector<std::string> lines; // before the last
    };
    Case cases[] = {
        {"model signature", Source({{5}}), {"MdlBloat: Model signatures differ"}},
        {"bone count", Source({{5}}), {"MdlBloat: Animation counts differ"}},
        {"visibility signature", Source({{5}}), {"MdlBloat: Vis signatures differ"}},
        {"a visibility track too long",
         Source({{5}}),
         {"PartialSkeleton decomp error", "MdlBloat: Parse error"}},
        {"a chunk cut short", Source({{5}}), {"MdlBloat: Parse error"}},
        {"events past the source's", Source({{5, 0, 0, 0, 2}}), {"MdlBloat: Parse error"}},
    };
    cases[0].source.modelSignature ^= 1;
    cases[1].source.boneCount = 2;
    cases[2].source.visSignature ^= 1;
    // 65536 toggles are one more than 16 bits count, and the track is refused with a line of its
    // own.
    cases[3].source.visTrackToggles = {65536};
    // The first track is whole. The second claims 65535 toggles, which passes that limit, but only
    // four are there, so the chunk ends early and just the parse error is logged.
    cases[4].source.visTrackToggles = {3, 65535};
    // The sequence names the events [0, 2), while the source has one.
    cases[5].source.events = {{1, 1}};
    FileId fileId = 0x300;
    for (const Case& c : cases) {
        StoreSource(++fileId, c.source);
        CTestLogCapture log;
        const Expanded result = ExpandModel(StoredSkeleton(), {IdPath(fileId)});
        // A source that does not fit is no reason to refuse the model: the expansion succeeds with
        // the model's own sequences, and the source gets no number and no place in the name list.
        ASSERT_TRUE(result.ok) << c.title;
        EXPECT_EQ(0u, result.sourceCount) << c.title;
        EXPECT_TRUE(result.sourceNames.empty()) << c.title;
        EXPECT_EQ((std::vector<std::string>{"1/0/0-0"}), Describe(ReadSequences(result.bloated).sequences))
            << c.title;
        std::vector<std::string> expected = c.lines;
        char combine[64];
        // The width of 8 includes the 0x, so id 0x301 is printed as 0x000301.
        snprintf(combine, sizeof(combine), "failed to combine skeleton %#08x", fileId);
        expected.push_back(combine);
        // Compares the whole log in order, so an extra line fails the test as well.
        EXPECT_EQ(expected, log.TakeTexts()) << c.title;
    }
    // Files that are not there, or hold no container.
    Store(0x3A0, MDL_STREAM_BLOATED, Bytes{1, 2, 3, 4, 5, 6});
    CTestLogCapture log;
    const Expanded result = ExpandModel(StoredSkeleton(), {IdPath(0x399), IdPath(0x3A0)});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(0u, result.sourceCount);
    EXPECT_EQ(1u, log.CountLines("MdlBloat: unable to find anim file 0x399"));
    EXPECT_EQ(1u, log.CountLines("failed to create riff"));
}

// Lists that name the model, a file twice, or each other are followed once
// per file; a repeat is logged and skipped.
TEST_F(MdlSkelSourceTest, RepeatedFilesAreTakenOnce) {
    StoreSource(0x401, Source({{5}}), {IdPath(0x100), IdPath(0x402), IdPath(0x401)});
    StoreSource(0x402, Source({{6}}), {IdPath(0x401)});
    CTestLogCapture log;
    const Expanded result = ExpandModel(StoredSkeleton(), {IdPath(0x401), IdPath(0x401), IdPath(0x402)});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ((std::vector<std::u16string>{IdPath(0x401), IdPath(0x402)}), result.sourceNames);
    EXPECT_EQ((std::vector<std::string>{"1/0/0-0", "5/1/0-0", "6/2/0-0"}),
              Describe(ReadSequences(result.bloated).sequences));
    // Source 0x401 is taken; from its list 0x100 is skipped, 0x402 taken, whose 0x401 is skipped,
    // and then 0x401 itself. Back in the model's list, the second 0x401 and 0x402 are skipped:
    // five in all. The model counts as taken from the start.
    EXPECT_EQ(5u, log.CountLines("already taken, skipped"));
}

TEST_F(MdlSkelSourceTest, ChainsAreFollowedSixteenListsDeep) {
    const FileId first = 0x500;
    // Twenty files, each naming the next, so that the depth limit ends the chain and not a missing
    // file.
    for (FileId fileId = first; fileId < first + 20; ++fileId)
        StoreSource(fileId, Source({{fileId}}), {IdPath(fileId + 1)});
    CTestLogCapture log;
    const Expanded result = ExpandModel(StoredSkeleton(), {IdPath(first)});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(16u, result.sourceCount);
    EXPECT_EQ(IdPath(first + 15), result.sourceNames.back());
    // The model's own sequence and one from each of the 16 sources, 0x500 to 0x50f. The last of
    // them is still taken; only its list is not followed.
    EXPECT_EQ(17u, ReadSequences(result.bloated).sequences.size());
    EXPECT_EQ(1u, log.CountLines("MdlBloat: anim sources of 0x00050f not followed past 16 files deep"));
}

// A merged sequence names its skeleton in one byte: a 256th source fails
// the chunk, 255 are taken.
TEST_F(MdlSkelSourceTest, TwoHundredFiftySixSourcesFailTheChunk) {
    std::vector<std::u16string> list;
    for (FileId fileId = 0x600; fileId < 0x600 + 256; ++fileId) {
        StoreSource(fileId, Source({{fileId}}));
        list.push_back(IdPath(fileId));
    }
    CTestLogCapture log;
    const Expanded failed = ExpandModel(StoredSkeleton(), list);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.bloated.empty());
    EXPECT_EQ(1u, log.CountLines("Model (0x000100): skeleton combines 256 sources or more"));
    // Without the last name there are 255 sources, numbered 1 to 255; number 0 is the model
    // itself.
    list.pop_back();
    const Expanded taken = ExpandModel(StoredSkeleton(), list);
    ASSERT_TRUE(taken.ok);
    EXPECT_EQ(255u, taken.sourceCount);
    // Ids rise with the file ids, so the sequence sorted last belongs to the last source.
    EXPECT_EQ(255, ReadSequences(taken.bloated).sequences.back().source);
}

// What the merge cannot write fails the chunk with a line of its own.
TEST_F(MdlSkelSourceTest, SequencesTheMergeRefuses) {
    StoreSource(0x701, Source({{0}}));
    StoreSource(0x702, Source({}));
    // Both sequences name the same 200 events. Each brings its own copy into the merged list,
    // which makes 400, more than the byte of an event index can count, though the source itself
    // has just 200.
    BloatedSource manyEvents = Source({{8, 0, 0, 0, 200}, {9, 0, 0, 0, 200}});
    manyEvents.events.resize(200, {1, 1});
    StoreSource(0x703, manyEvents);
    StoreSource(0x704, Source({{5}}));
    struct Case {
        const char* title;
        std::vector<Sequence> own;
        FileId source;
        const char* line;
    };
    // In the last case the source is a good one: it is the model's sequence that names two events
    // of a skeleton that has none.
    const Case cases[] = {
        {"a source's sequence of id 0", {{1}}, 0x701, "skeleton sequence of id 0"},
        {"no sequence anywhere", {}, 0x702, "skeleton has no sequence to combine"},
        {"more events than a byte counts", {{1}}, 0x703, "skeleton exceeds maximum events after combination"},
        {"the model's events past its own", {{1, 0, 100, 0, 2}}, 0x704, "names events past its skeleton's"},
    };
    for (const Case& c : cases) {
        StoredSkeleton skeleton;
        skeleton.sequences = c.own;
        CTestLogCapture log;
        const Expanded result = ExpandModel(skeleton, {IdPath(c.source)});
        EXPECT_FALSE(result.ok) << c.title;
        EXPECT_TRUE(result.bloated.empty()) << c.title;
        EXPECT_EQ(1u, log.CountLines(c.line)) << c.title;
    }
}

// A file of the archive names other files by id only: a path in its list
// never reaches the disk.
TEST_F(MdlSkelSourceTest, ArchiveFilesNameFilesByIdOnly) {
    // The loose file really exists, so the refusal can't be mistaken for a file that was not
    // found.
    const std::u16string loose = TestMakeFile(TestUniqueName("loosesource", ".mdl"), std::string(1, 'x'));
    StoreSource(0x801, Source({{5}}), {u"sibling.mdl"});
    CTestLogCapture log;
    const Expanded result = ExpandModel(StoredSkeleton(), {loose, u"sub\\a.mdl", IdPath(0x801)});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(1u, result.sourceCount);
    // Two names from the model's list and the one in the list of 0x801. Being refused does not
    // stop the rest: 0x801 is still taken.
    EXPECT_EQ(3u, log.CountLines("refused: an archive file names files by id only"));
    // Nothing was looked for under the refused names.
    EXPECT_EQ(0u, log.CountLines("unable to find anim file"));
}

// The writer's bloated skeletons, the form an animation source gives: what
// the merge reads of each is what its description holds.
void ExpectSourceOf(const TestModel& demo, const MdlAnimSource& record) {
    const ModelGenSkeleton& skeleton = demo.model.skeleton;
    EXPECT_EQ(skeleton.modelSignature, record.modelSignature) << demo.name;
    EXPECT_EQ(skeleton.visSignature, record.visSignature) << demo.name;
    EXPECT_EQ(skeleton.bones.size(), record.boneCount) << demo.name;
    ASSERT_EQ(skeleton.events.size(), record.eventTimes.Count()) << demo.name;
    for (uint32_t event = 0; event < record.eventTimes.Count(); ++event) {
        EXPECT_EQ(skeleton.events[event].time, record.eventTimes[event]) << demo.name;
        EXPECT_EQ(skeleton.events[event].value, record.eventValues[event]) << demo.name;
    }
    ASSERT_EQ(skeleton.sequences.size(), record.sequences.Count()) << demo.name;
    for (uint32_t index = 0; index < record.sequences.Count(); ++index) {
        const ModelGenSequence& want = skeleton.sequences[index];
        const MdlSkelSequence& got = record.sequences[index];
        // The record keeps every sequence with its source number, even those taken from elsewhere;
        // leaving them out is the merge's work.
        EXPECT_EQ(want.source, got.source) << demo.name << " " << index;
        EXPECT_EQ(want.id, got.id) << demo.name << " " << index;
        EXPECT_EQ(want.start, got.start) << demo.name << " " << index;
        EXPECT_EQ(want.end, got.end) << demo.name << " " << index;
        EXPECT_EQ(want.firstEvent, got.firstEvent) << demo.name << " " << index;
        EXPECT_EQ(want.endEvent, got.endEvent) << demo.name << " " << index;
        EXPECT_EQ(want.value, got.value) << demo.name << " " << index;
        // Compared by bits, since the merge carries the float as a word and never computes with
        // it.
        EXPECT_EQ(std::bit_cast<uint32_t>(want.fvalue), got.floatBits) << demo.name << " " << index;
    }
}

TEST_F(MdlSkelSourceTest, TheWritersSkeletonsAsSources) {
    size_t skeletons = 0;
    for (const TestModel& demo : TestModelDemos()) {
        if (!demo.model.hasSkeleton)
            continue;
        ++skeletons;
        MdlAnimSource record;
        ASSERT_TRUE(IMdlSkelReadSource(demo.skeleton.data(), (uint32_t)demo.skeleton.size(), &record))
            << demo.name;
        ExpectSourceOf(demo, record);

        // The same through the archive: a model of the demo's signatures
        // and bones takes the demo's sequences where its own do not have
        // their ids.
        Store(0xA00, MDL_STREAM_BLOATED, demo.files.bloated);
        StoredSkeleton model;
        model.modelSignature = demo.model.skeleton.modelSignature;
        model.visSignature = demo.model.skeleton.visSignature;
        model.bones.resize(demo.model.skeleton.bones.size());
        // With no sequence of its own, the model hides none of the demo's.
        model.sequences.clear();
        CTestLogCapture log;
        const Expanded result = ExpandModel(model, {IdPath(0xA00)});
        ASSERT_TRUE(result.ok) << demo.name << log.Text();
        EXPECT_EQ(1u, result.sourceCount) << demo.name;
        const BloatedSequences merged = ReadSequences(result.bloated);
        // Just the demo's own sequences, source 0, are handed on, and they are renumbered to
        // source 1. They are compared in the order of the description, which relies on that being
        // sorted by id like the merged list.
        std::vector<Sequence> expected;
        for (const ModelGenSequence& sequence : demo.model.skeleton.sequences)
            if (!sequence.source)
                expected.push_back(
                    {sequence.id, sequence.start, sequence.end, 0, 0, sequence.fvalue, sequence.value, 1});
        ASSERT_EQ(expected.size(), merged.sequences.size()) << demo.name;
        for (size_t index = 0; index < expected.size(); ++index) {
            EXPECT_EQ(expected[index].id, merged.sequences[index].id) << demo.name;
            EXPECT_EQ(1, merged.sequences[index].source) << demo.name;
            EXPECT_EQ(expected[index].value, merged.sequences[index].value) << demo.name;
        }
    }
    EXPECT_LT(0u, skeletons);
}

// The chunk 4001 of a bloated container's bytes.
Bytes SkeletonChunkOf(const std::vector<uint8_t>& container) {
    const HRiff riff = RiffOpen(0, container.size(), container.data());
    EXPECT_NE(nullptr, riff);
    if (!riff)
        return {};
    uint32_t bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffLockChunk(riff, MDL_CHUNK_SKELETON, &bytes);
    // The bytes are copied while the chunk is locked; the pointer is not used after the unlock. A
    // missing chunk gives an empty result.
    const Bytes chunk = data ? Bytes(data, data + bytes) : Bytes();
    if (data)
        RiffUnlockChunk(riff, MDL_CHUNK_SKELETON);
    RiffClose(riff);
    return chunk;
}

// The stored skeleton of a stored container, expanded as the model fileId.
Expanded ExpandStored(const std::vector<uint8_t>& container, FileId fileId) {
    const HRiff riff = RiffOpen(0, container.size(), container.data());
    EXPECT_NE(nullptr, riff);
    if (!riff)
        return {};
    uint32_t bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffLockChunk(riff, 3001, &bytes);
    const Bytes chunk = data ? Bytes(data, data + bytes) : Bytes();
    if (data)
        RiffUnlockChunk(riff, 3001);
    // The container stays open during the expansion, which reads the model's source list from it.
    Expanded result = Expand(chunk, IdPath(fileId), riff);
    RiffClose(riff);
    return result;
}

// Every demo's stored skeleton, as the stored writer makes it, expands into
// the chunk the bloated writer makes of the same description; the demos
// that take sequences from others find them in the archive.
TEST_F(MdlSkelSourceTest, TheWritersStoredSkeletonsExpandToItsBloatedOnes) {
    // All demos are stored before the first one is expanded, because a demo may take sequences
    // from one that comes later in the list.
    for (const TestModel& demo : TestModelDemos()) {
        Store(demo.fileId, MDL_STREAM_STORED, demo.stored);
        Store(demo.fileId, MDL_STREAM_BLOATED, demo.files.bloated);
    }
    size_t skeletons = 0;
    size_t withSources = 0;
    for (const TestModel& demo : TestModelDemos()) {
        if (!demo.model.hasSkeleton)
            continue;
        ++skeletons;
        CTestLogCapture log;
        const Expanded result = ExpandStored(demo.stored, demo.fileId);
        ASSERT_TRUE(result.ok) << demo.name << log.Text();
        EXPECT_EQ(TestHex(demo.skeleton), TestHex(result.bloated)) << demo.name;
        EXPECT_EQ(demo.model.skeleton.flagsWord, result.flagsWord) << demo.name;
        EXPECT_EQ(demo.model.skeleton.extents.size(), result.extentCount) << demo.name;
        EXPECT_EQ(demo.model.animationSources, result.sourceNames) << demo.name;
        withSources += !demo.model.animationSources.empty();
    }
    EXPECT_LT(0u, skeletons);
    // At least one demo must have sources, or the comparison would never have covered a merge.
    EXPECT_LT(0u, withSources);
}

// Two sources written by the model writer: the first gives the walk again
// (the model's own wins) and a run, which the model takes as the first
// source's with its event; the second, of another signature, logs two lines
// and gives nothing. What comes out is what the bloated writer makes of the
// merged description.
TEST_F(MdlSkelSourceTest, TheWritersModelsMergeTheirSources) {
    const TestModel& figure = TestModelFind("figure");
    const FileId runner = 0xC01, stranger = 0xC02, model = 0xC03;
    ASSERT_EQ(2u, figure.model.skeleton.sequences.size());
    const ModelGenSequence walk = figure.model.skeleton.sequences[1];
    ModelGenSequence run = walk;
    // The higher id keeps the run out of the walk's way and puts it last in the merged list.
    run.id = walk.id + 0x100;
    run.firstEvent = 0;
    run.endEvent = 1;
    run.fvalue = 150.0f;

    ModelGenModel source = figure.model;
    // Replaces the source's events with a single one, which the run names as [0, 1).
    source.skeleton.events = {{walk.start + 10, 5}};
    ModelGenSequence otherWalk = walk;
    otherWalk.endEvent = 1;
    // Differs from the figure's own walk, so that taking the wrong one would show in the final
    // comparison of bytes.
    otherWalk.fvalue = -1.0f;
    source.skeleton.sequences = {otherWalk, run};
    source.skeleton.sounds.clear();
    Store(runner, MDL_STREAM_BLOATED, ModelGenBloatModel(source).bloated);
    Store(runner, MDL_STREAM_STORED, ModelGenStoreModel(source));
    ModelGenModel other = figure.model;
    // One flipped bit makes the signature differ, which is enough for the whole source to be
    // refused, including the sequence given a new id below.
    other.skeleton.modelSignature ^= 0x10;
    other.skeleton.sequences[0].id += 0x200;
    Store(stranger, MDL_STREAM_BLOATED, ModelGenBloatModel(other).bloated);
    Store(stranger, MDL_STREAM_STORED, ModelGenStoreModel(other));

    ModelGenModel taking = figure.model;
    taking.animationSources = {IdPath(runner), IdPath(stranger)};
    CTestLogCapture log;
    const Expanded result = ExpandStored(ModelGenStoreModel(taking), model);
    ASSERT_TRUE(result.ok) << log.Text();
    EXPECT_EQ((std::vector<std::u16string>{IdPath(runner)}), result.sourceNames);
    EXPECT_EQ((std::vector<std::string>{"MdlBloat: Model signatures differ",
                                        "failed to combine skeleton 0x000c02"}),
              log.TakeTexts());

    ModelGenModel merged = figure.model;
    merged.animationSources = {IdPath(runner)};
    run.source = 1;
    // The run's [0, 1) in the source becomes [2, 3) here, behind the figure's own two events, and
    // its event is appended to match.
    run.firstEvent = 2;
    run.endEvent = 3;
    merged.skeleton.sequences.push_back(run);
    merged.skeleton.events.push_back({walk.start + 10, 5});
    EXPECT_EQ(TestHex(SkeletonChunkOf(ModelGenBloatModel(merged).bloated)), TestHex(result.bloated));
}

// A loose model's names stay inside its folder; its sources may be loose
// files beside it or below it, or files of the archive.
TEST_F(MdlSkelSourceTest, LooseModelsNameFilesInsideTheirFolder) {
    const std::string folder = TestUniqueName("loosemodel", "");
    auto looseSource = [&](const std::string& name, const BloatedSource& source,
                           const std::vector<std::u16string>& list) {
        // A loose file holds the skeleton and the source list in one container, where a source in
        // the archive has them in two streams.
        std::vector<std::pair<uint32_t, Bytes>> chunks = {{MDL_CHUNK_SKELETON, source.Chunk()}};
        if (!list.empty())
            chunks.push_back({3005, SourceList(list)});
        const Bytes bytes = Container(chunks);
        return TestMakeFile(folder + "/" + name, std::string(bytes.begin(), bytes.end()));
    };
    // Names are resolved from the folder of the file that lists them: c.mdl in the list of
    // sub/b.mdl is sub\c.mdl. The second name leads up out of sub and is refused, though a.mdl
    // lies within the model's folder.
    looseSource("sub/b.mdl", Source({{6}}), {u"c.mdl", u"..\\a.mdl"});
    looseSource("sub/c.mdl", Source({{7}}), {});
    looseSource("a.mdl", Source({{5}}), {u"sub/b.mdl", u"./a.mdl"});
    // Once the chain enters the archive, the archive's rule applies and the plain name is refused.
    StoreSource(0x901, Source({{8}}), {u"sibling.mdl"});
    const std::u16string model = looseSource("model.mdl", Source({}), {});
    const Bytes image = Container(
        {{3005, SourceList({u"a.mdl", u"..\\outside.mdl", u"\\abs.mdl", u"sub\\\\c.mdl", IdPath(0x901)})}});
    const HRiff container = RiffOpen(0, image.size(), image.data());
    CTestLogCapture log;
    const Expanded result = Expand(StoredSkeleton().Bytes_(), model, container);
    RiffClose(container);
    ASSERT_TRUE(result.ok) << log.Text();
    // Sources are numbered depth first: a.mdl, then sub\b.mdl from its list, then sub\c.mdl from
    // that one's, and only then the model's next accepted name. The names are kept relative to the
    // model, with backslashes.
    EXPECT_EQ((std::vector<std::u16string>{u".\\a.mdl", u".\\sub\\b.mdl", u".\\sub\\c.mdl", IdPath(0x901)}),
              result.sourceNames);
    EXPECT_EQ((std::vector<std::string>{"1/0/0-0", "5/1/0-0", "6/2/0-0", "7/3/0-0", "8/4/0-0"}),
              Describe(ReadSequences(result.bloated).sequences));
    // Three from the model's list (the one with "..", the one starting at the root and the one
    // with a doubled separator), "./a.mdl" from a.mdl, and "..\a.mdl" from sub/b.mdl.
    EXPECT_EQ(5u, log.CountLines("refused: it leaves the model's folder")) << log.Text();
    EXPECT_EQ(1u, log.CountLines("refused: an archive file names files by id only"));
}

} // namespace

// Id tables, device references and record framing.

#include <gtest/gtest.h>

#include "engine/gr/grint.h"
#include "tests/support/grtestdriver.h"

namespace {

using grtest::GetDriver;
using grtest::Record;

// Exercises the id tables, the typed object lookup on top of them, the tracking of which devices
// hold an id, and the framing of command records. The first tests work on a table or on objects
// directly and use death tests for broken preconditions. The device tests share a fixture with two
// devices: they reference or release ids, flush both devices, and only then read what the test
// driver recorded. The last test lays out records by hand in a byte buffer and walks them with the
// admission check.
struct CObject : CIGrIdObject {
    explicit CObject(uint32_t type) : CIGrIdObject(type) {}
};

TEST(GrIdTest, IdsStartAtOneAndReuseTheMostRecentlyFreedFirst) {
    TIdManager<int> table;
    // Entry 0 is kept out of the loop so that objects[i] gets id i. It is added three times later,
    // which also shows that one pointer may sit under several ids.
    int objects[6] = {};
    for (uint32_t i = 1; i <= 5; ++i)
        EXPECT_EQ(i, IdMgrAdd(table, &objects[i]));
    // Freed ids come back last in, first out: 3 then 5 are freed, so the next adds give 5, then 3.
    // With none left to reuse, the table grows to 6.
    IdMgrRemove(table, 3);
    IdMgrRemove(table, 5);
    EXPECT_EQ(5u, IdMgrAdd(table, &objects[0]));
    EXPECT_EQ(3u, IdMgrAdd(table, &objects[0]));
    EXPECT_EQ(6u, IdMgrAdd(table, &objects[0]));

    EXPECT_FALSE(IdMgrIsValid(table, 0));
    EXPECT_FALSE(IdMgrIsValid(table, 99));
    EXPECT_EQ(nullptr, IdMgrGet(table, 0));
    IdMgrRemove(table, 2);
    EXPECT_FALSE(IdMgrIsValid(table, 2));
    // Id 0 quietly yields null, but a freed id is a caller error and asserts. Ids 1 to 6 plus
    // entry 0 make a count of 7, so 2 is in range but empty, while 7 is the first index out of
    // range.
    EXPECT_DEATH(IdMgrGet(table, 2), "Assertion: !index \\|\\| m_refArray\\[index\\]");
    EXPECT_DEATH(IdMgrGet(table, 7), "Assertion: index < m_refArray.Count\\(\\)");
    EXPECT_DEATH(IdMgrAdd(table, (int*)nullptr), "Assertion: object");
}

TEST(GrIdTest, TypedLookupChecksLifeAndType) {
    CObject* const object = new CObject(DDI_ID_GEOSET);
    object->IncRef();
    EXPECT_EQ(object, IGrIdGetObject(DDI_ID_GEOSET, object->GetId()));
    EXPECT_DEATH(IGrIdGetObject(DDI_ID_GEOSET, 0), "Assertion: ptr");
    IGrIdObjectRelease(object);
    // A new object starts with no references, so releasing it without IncRef asserts. The
    // statement runs in the death test's child process, so the parent never allocates this object.
    EXPECT_DEATH(IGrIdObjectRelease(new CObject(DDI_ID_MODEL)), "Assertion: prevCount");
    EXPECT_DEATH(DdiIdReference(1, DDI_IDS, 1), "Assertion: type < DDI_IDS");
}

// An object that lives on between ids, as recycled objects do.
struct CRecycled : CIGrIdObject {
    using CIGrIdObject::Register;
    using CIGrIdObject::Unregister;
};

TEST(GrIdTest, ARecycledObjectGivesBackAndTakesIds) {
    CRecycled* const object = new CRecycled;
    object->IncRef();
    EXPECT_EQ(DDI_INVALID_ID, object->GetId());
    // DDI_IDS is the bound that real types stay below, so it doubles as the type of an object that
    // holds no id.
    EXPECT_EQ(DDI_IDS, object->GetType());
    object->Register(DDI_ID_FRUSTUM);
    const uint32_t id = object->GetId();
    EXPECT_EQ(object, IGrIdGetObject(DDI_ID_FRUSTUM, id));
    EXPECT_DEATH(object->Register(DDI_ID_FRUSTUM), "Assertion: m_id == DDI_INVALID_ID");
    object->Unregister();
    EXPECT_FALSE(IdMgrIsValid(IGrIdGetTable(DDI_ID_FRUSTUM), id));
    EXPECT_EQ(DDI_IDS, object->GetType());
    object->Register(DDI_ID_FRUSTUM);
    EXPECT_EQ(id, object->GetId()); // the freed id comes back first
    object->Unregister();
    IGrIdObjectRelease(object); // destroyed without an id
}

class GrIdDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_first = grtest::CreateDevice();
        m_second = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_second);
        // The second device is made default first so that the first one is left as default when
        // the tests start.
        GrDeviceSetDefault(m_second);
        m_secondId = IGrDeviceGetDefaultId();
        GrDeviceSetDefault(m_first);
        m_firstId = IGrDeviceGetDefaultId();
        GrDeviceValidate(m_first);
        GrDeviceValidate(m_second);
        // Must come after creation and validation, so that records from those steps don't enter
        // the tests' counts.
        GetDriver().Clear();
    }
    void TearDown() override {
        HandleClose((HHandle)m_first);
        HandleClose((HHandle)m_second);
    }
    // Keeps the order in which the driver recorded the releases, so callers compare order as well
    // as content.
    std::vector<uint32_t> ReleasesOf(uint32_t deviceId) {
        std::vector<uint32_t> ids;
        for (const Record& r : GetDriver().OfType(DDI_CMD_RELEASE))
            if (r.deviceId == deviceId)
                ids.push_back(r.Payload<DdiCmdRelease>().id);
        return ids;
    }
    HGrDevice m_first = nullptr, m_second = nullptr;
    uint32_t m_firstId = 0, m_secondId = 0;
};

TEST_F(GrIdDeviceTest, AReleaseReachesEveryDeviceThatBuiltTheObjectOnce) {
    CObject* const shared = new CObject(DDI_ID_TEXTURE);
    CObject* const own = new CObject(DDI_ID_TEXTURE);
    CObject* const model = new CObject(DDI_ID_MODEL); // a type no driver ever builds
    for (CObject* o : {shared, own, model})
        o->IncRef();
    // Read while the references are still held, because the releases below may destroy the
    // objects.
    const uint32_t sharedId = shared->GetId(), ownId = own->GetId();
    DdiIdReference(m_firstId, DDI_ID_TEXTURE, sharedId);
    DdiIdReference(m_secondId, DDI_ID_TEXTURE, sharedId);
    DdiIdReference(m_secondId, DDI_ID_TEXTURE, ownId);
    for (CObject* o : {shared, own, model})
        IGrIdObjectRelease(o);
    // A stale copy being dropped twice sends nothing the second time.
    IGrIdRelease(DDI_ID_TEXTURE, sharedId);
    EXPECT_TRUE(GrDeviceFlush(m_first));
    EXPECT_TRUE(GrDeviceFlush(m_second));
    EXPECT_EQ((std::vector<uint32_t>{sharedId}), ReleasesOf(m_firstId));
    EXPECT_EQ((std::vector<uint32_t>{sharedId, ownId}), ReleasesOf(m_secondId));
    // Two releases for the shared texture and one for the other make 3; the model and the repeated
    // drop add none.
    EXPECT_EQ(3u, GetDriver().OfType(DDI_CMD_RELEASE).size());
}

TEST_F(GrIdDeviceTest, TextureUseFollowsTheMaskAndTheUpdatesReachTheHolders) {
    struct Case {
        std::vector<uint32_t> ids;
        uint32_t mask;
        std::vector<uint32_t> words;
    };
    std::vector<uint32_t> forty;
    for (uint32_t i = 0; i < 40; ++i)
        forty.push_back(i + 1);
    // A set mask bit n picks entry n of the list, and a picked id sets bit id % 32 of word id /
    // 32. Mask 0x5 picks entries 0 and 2, ids 3 and 5. With forty entries the mask of 0 is
    // ignored: ids 1 to 31 fill word 0 except bit 0, and ids 32 to 40 set the low nine bits of
    // word 1.
    const Case kCases[] = {
        {forty, 0, {0xFFFFFFFEu, 0x1FF}},                              // 32 or more: every entry
        {{3, 4, 5}, 0x5, {(1u << 3) | (1u << 5)}},                     // first and third
        {{DDI_INVALID_ID, 2, DDI_INVALID_ID}, 0xFFFFFFFFu, {1u << 2}}, // never the invalid id
    };
    for (const Case& c : kCases) {
        GetDriver().Clear();
        IGrIdReferenceTextures(m_firstId, (uint32_t)c.ids.size(), c.ids.data(), c.mask, 0);
        EXPECT_TRUE(GrDeviceFlush(m_first));
        std::vector<uint32_t> words =
            GetDriver().OfType(DDI_CMD_REFERENCE_TEXTURES).at(0).Tail<DdiCmdReferenceTextures, uint32_t>();
        words.resize(c.words.size()); // words beyond stay from earlier cases, all clear
        EXPECT_EQ(c.words, words) << c.mask;
    }
    EXPECT_DEATH(IGrIdReferenceTextures(m_firstId, 0, nullptr, 0, -1.0f), "Assertion: depth >= 0");

    GetDriver().Clear();
    const uint32_t rect[4] = {1, 2, 3, 4};
    // The first case above already used textures 9 and 10 on the first device, but such use
    // doesn't make it a holder. So the update of 9 goes to the second device alone, and that of 10
    // goes nowhere.
    DdiIdReference(m_secondId, DDI_ID_TEXTURE, 9);
    IGrIdQueueTextureUpdate(9, rect);
    IGrIdQueueTextureUpdate(10, rect);
    EXPECT_TRUE(GrDeviceFlush(m_first));
    EXPECT_TRUE(GrDeviceFlush(m_second));
    const std::vector<Record> updates = GetDriver().OfType(DDI_CMD_UPDATE_TEXTURE_RECT);
    ASSERT_EQ(1u, updates.size());
    EXPECT_EQ(m_secondId, updates[0].deviceId);
    EXPECT_EQ(9u, updates[0].Payload<DdiCmdUpdateTextureRect>().textureId);
    EXPECT_EQ(4u, updates[0].Payload<DdiCmdUpdateTextureRect>().bottom);
}

TEST(GrDdiTest, AdmissionStepsOverADrawBatchWhole) {
    // A clear, a batch with two nested records, a present: back to back on
    // 4-byte boundaries.
    std::vector<uint8_t> buffer(4 + 16 + 16 + 16 + 56 + 12);
    uint8_t* const clear = buffer.data() + 4;
    DdiWriteHead(clear, 16, DDI_CMD_CLEAR);
    DdiWritePayload(clear, DdiCmdClear{DDI_CLEAR_DEPTH, 0});
    uint8_t* const batch = clear + 16;
    DdiWriteHead(batch, 16, DDI_CMD_DRAW_BATCH);
    // The length counts the batch's own 16 bytes plus the nested 16 and 56, 88 in all, which is
    // where the present record starts.
    DdiWritePayload(batch, DdiCmdDrawBatch{0xFF808080u, 16 + 16 + 56});
    DdiWriteHead(batch + 16, 16, DDI_CMD_BATCH_MATERIAL);
    DdiWriteHead(batch + 32, 56, DDI_CMD_DRAW_GEOSET);
    uint8_t* const present = batch + 88;
    DdiWriteHead(present, 12, DDI_CMD_PRESENT);
    DdiWritePayload(present, DdiCmdPresent{1});

    std::vector<uint32_t> types;
    const uint8_t* const end = buffer.data() + buffer.size();
    // The steps are 16, 88 and 12, which sum to 116 and land exactly on the end. Stepping by the
    // batch's head size of 16 instead would list the nested records as well.
    for (const uint8_t* r = clear; r < end;) {
        uint32_t step = 0;
        EXPECT_EQ(DDI_RESULT_OK, DdiAdmitRecord(r, (uint32_t)(end - r), true, &step));
        types.push_back(DdiReadHead(r).type);
        r += step;
    }
    EXPECT_EQ((std::vector<uint32_t>{DDI_CMD_CLEAR, DDI_CMD_DRAW_BATCH, DDI_CMD_PRESENT}), types);
    EXPECT_EQ(1u, DdiReadPayload<DdiCmdPresent>(present).skip);
    // The same 116 bytes that were just admitted are still refused here, as is an empty buffer.
    EXPECT_EQ(DDI_RESULT_FAILED, GrNullDdiExecute(0, (uint32_t)buffer.size() - 4, clear));
    EXPECT_EQ(DDI_RESULT_FAILED, GrNullDdiExecute(0, 0, nullptr));
}

} // namespace

// Server messages through the item client's handlers: every receive entry
// of the item module gets messages built from its descriptor (any values,
// counts and lengths inside and beyond their maxima, stray bytes), decoded
// by the game channel's decoder. Ids are drawn from a few values, so that
// the messages meet the same items, bags and inventories again and again. A
// refused message must leave the record as it was, with one log line; after
// every message no record may point at a freed one.
#include "game/item/itemclimsg.h"
#include "game/item/itemcliseam.h"

#include "tests/support/testmsgfuzz.h"
#include "tests/support/testprop.h"
#include "tests/support/testworld.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The wire after the 16-bit id: items 0-8, inventories 0-2, bags 0-5 and
// slots 0-5 where the message starts with them.
void IShape(uint32_t id, std::vector<uint8_t>* wire, CTestFuzzInput& in) {
    const uint8_t pick = in.Byte();
    if (pick & 0x80)
        return; // as built
    const uint32_t item = in.Byte() % 9;
    const uint32_t item2 = in.Byte() % 9;
    const uint32_t inventory = in.Byte() % 3;
    const uint32_t bag = in.Byte() % 6;
    const uint32_t slot = in.Byte() % 6;
    switch (id) {
    case ITEM_MSG_ASSIGN:
    case ITEM_MSG_QUANTITY:
    case ITEM_MSG_INSCRIPTION:
    case ITEM_MSG_FILE:
    case ITEM_MSG_PRICE:
    case ITEM_MSG_PRICE_CLEAR:
    case ITEM_MSG_OFFER_ADD:
    case ITEM_MSG_PICK_UP:
    case ITEM_MSG_PROFESSION:
    case ITEM_MSG_DETAILS:
        TestMsgFuzzPut(wire, 2, item, 4);
        return;
    case ITEM_MSG_DESCRIBE:
    case ITEM_MSG_DESCRIBE_NEW:
    case ITEM_MSG_DESCRIBE_FULL:
    case ITEM_MSG_DESCRIBE_FULL_NEW:
        TestMsgFuzzPut(wire, 2, item, 4);
        TestMsgFuzzPut(wire, 10, in.Byte() % 47, 1); // type
        TestMsgFuzzPut(wire, 11, in.Byte() % 51, 1); // material
        return;
    case ITEM_MSG_CREATION_ITEM:
    case ITEM_MSG_CREATION_SAME:
        TestMsgFuzzPut(wire, 2, item, 4);
        TestMsgFuzzPut(wire, 6, item2, 4);
        return;
    case ITEM_MSG_ITEM_PUT:
    case ITEM_MSG_ITEM_MOVE:
        TestMsgFuzzPut(wire, 2, inventory, 2);
        TestMsgFuzzPut(wire, 4, item, 4);
        TestMsgFuzzPut(wire, 8, bag, 2);
        TestMsgFuzzPut(wire, 10, slot, 1);
        return;
    case ITEM_MSG_ITEM_REMOVE:
    case ITEM_MSG_HELD_ITEM:
    case ITEM_MSG_ITEM_SWAP:
        TestMsgFuzzPut(wire, 2, inventory, 2);
        TestMsgFuzzPut(wire, 4, item, 4);
        TestMsgFuzzPut(wire, 8, item2, 4);
        return;
    case ITEM_MSG_BAG_ADD:
        TestMsgFuzzPut(wire, 2, inventory, 2);
        TestMsgFuzzPut(wire, 4, 1 + in.Byte() % 6, 1);
        TestMsgFuzzPut(wire, 5, slot, 1);
        TestMsgFuzzPut(wire, 6, bag, 2);
        TestMsgFuzzPut(wire, 8, slot + 1, 1);
        TestMsgFuzzPut(wire, 9, item, 4);
        return;
    case ITEM_MSG_BAG_EQUIP:
        TestMsgFuzzPut(wire, 2, inventory, 2);
        TestMsgFuzzPut(wire, 4, slot, 1);
        TestMsgFuzzPut(wire, 5, bag, 2);
        TestMsgFuzzPut(wire, 8, item, 4);
        return;
    case ITEM_MSG_BAG_UNEQUIP:
        TestMsgFuzzPut(wire, 2, inventory, 2);
        TestMsgFuzzPut(wire, 4, item, 4);
        TestMsgFuzzPut(wire, 8, bag, 2);
        TestMsgFuzzPut(wire, 10, slot, 1);
        return;
    case ITEM_MSG_BAG_REMOVE:
    case ITEM_MSG_BAG_COMPACT:
    case ITEM_MSG_BAG_RESIZE:
        TestMsgFuzzPut(wire, 2, inventory, 2);
        TestMsgFuzzPut(wire, 4, bag, 2);
        return;
    default:
        TestMsgFuzzPut(wire, 2, inventory, 2);
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgChannel* const s_channel = MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
    static const std::vector<uint32_t> s_ids =
        TestMsgFuzzRecvIds(s_channel, ITEM_MSG_RECV_FIRST, ITEM_MSG_RECV_LAST);
    const CTestPropScope scope;
    CTestWorld::Get();
    CTestFuzzInput input(data, size);
    const TestMsgFuzzResult result =
        TestMsgFuzzRun(s_channel, s_ids, IItemCliGetStateDigest, input, 64, IShape);
    if (!result.failure.empty()) {
        fprintf(stderr, "itemclimsg fuzz: %s\n", result.failure.c_str());
        abort();
    }
    if (const char* const broken = IItemCliCheckInvariants()) {
        fprintf(stderr, "itemclimsg fuzz: %s\n", broken);
        abort();
    }
    return 0;
}

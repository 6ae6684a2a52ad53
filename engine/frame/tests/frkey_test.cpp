// Keyboard focus, modal frames and key dispatch.
#include "engine/frame/tests/frtestutil.h"
#include "tests/support/testframeinput.h"

#include <cstring>

using namespace inputtest;

namespace {

// Adds nothing to InputTest but the suite's name. In the scripts, +C and +S after a key mean Ctrl
// and Shift held, and rep marks a repeat. After a registered key, P asks for priority over the
// focus frame, M accepts any modifiers, R asks for repeats, and C demands Ctrl. Expected traces
// name the frame, then what it heard: "a:down 65 +S" is frame a getting A with Shift held.
class FrameKeyTest : public InputTest {};

// A is 65, B 66, F5 36, F6 37, Ctrl 1; frames are created without geometry.
const Scenario s_keyScenarios[] = {
    {"nothing takes keys without a focus or registrations", "new a; down A; char a; up A", {}},
    {"the focus frame gets keys and the characters of its keys",
     "new a; focus a; down A +S; char a; up A",
     {"a:focus 1", "a:down 65 +S", "a:char a", "a:up 65"}},
    {"a registered function key beats the focus frame, other keys do not",
     "new e; new r; focus e; reg r F5; reg r B; down F5; up F5; down B; up B",
     {"e:focus 1", "r:down 36", "r:up 36", "e:down 66", "e:up 66"}},
    {"a priority registration beats the focus frame",
     "new e; new r; focus e; reg r A P; down A; up A",
     {"e:focus 1", "r:down 65", "r:up 65"}},
    {"without the focus, the frame drawn later wins; at equal depth the first registration",
     "new a; new b layer 1; reg b A; reg a A; new c; new d; reg d Q; reg c Q; down A; up A; down Q; up Q",
     {"b:down 65", "b:up 65", "d:down 81", "d:up 81"}},
    {"an exact modifier match beats any modifiers, which takes what the exact one refuses",
     "new a; new b; reg b A M; reg a A C; down A +C; up A; down A +C+S; up A",
     {"a:down 65 +C", "a:up 65", "b:down 65 +C+S", "b:up 65"}},
    {"a modifier key implies its own bit",
     "new a; reg a Ctrl; reg a Shift C; down Ctrl +C; up Ctrl; down Shift +C+S; up Shift",
     {"a:down 1 +C", "a:up 1", "a:down 2 +C+S", "a:up 2"}},
    {"a key remapped onto a registered key arrives as that key, press and release",
     "new r; remap A B; reg r B; down A; up A",
     {"r:down 66", "r:up 66"}},
    {"the rule ranks the key as pressed: a letter remapped onto F5 stays with the focus",
     "new f; new r; focus f; remap A F5; reg r F5; down A; up A",
     {"f:focus 1", "f:down 65", "f:up 65"}},
    {"... and F5 remapped onto a letter beats the focus",
     "new f; new r; focus f; remap F5 A; reg r A; down F5; up F5",
     {"f:focus 1", "r:down 65", "r:up 65"}},
    {"the implied bit follows the mapped key: a key remapped onto Ctrl needs Ctrl held",
     "new r; remap Z Ctrl; reg r Ctrl; down Z; up Z; down Z +C; up Z",
     {"r:down 1 +C", "r:up 1"}},
    {"the release goes to the frame that got the press",
     "new a; new b; focus a; down A; focus b; up A +S",
     {"a:focus 1", "a:down 65", "a:focus 0", "b:focus 1", "a:up 65 +S"}},
    {"a second press without a release is ignored; repeats reach the focus frame",
     "new a; focus a; down A; down A; down A rep; up A",
     {"a:focus 1", "a:down 65", "a:down 65 rep", "a:up 65"}},
    {"a registration gets repeats only when it asks for them",
     "new r; new s; reg r A; reg s B R; down A; down A rep; up A; down B; down B rep; up B",
     {"r:down 65", "r:up 65", "s:down 66", "s:down 66 rep", "s:up 66"}},
    {"disabling the frame that got a press releases it at once; the real release sends nothing",
     "new a; focus a; down A +S; disable a; up A +S",
     {"a:focus 1", "a:down 65 +S", "a:up 65"}},
    {"a destroyed frame's press is dropped; the key is not pressed again until released",
     "new a; new b; focus a; down A; destroy a; focus b; down A rep; up A; down A; up A",
     {"a:focus 1", "a:down 65", "a:gone", "b:focus 1", "b:down 65 rep", "b:down 65", "b:up 65"}},
    {"a modal frame takes the focus away and gives it back at its end",
     "new a; focus a; new m modal; destroy m; down A; up A",
     {"a:focus 1", "a:focus 0", "m:gone", "a:focus 1", "a:down 65", "a:up 65"}},
    {"a saved focus destroyed meanwhile is not given back",
     "new a; focus a; new m modal; destroy a; destroy m; down A",
     {"a:focus 1", "a:focus 0", "a:gone", "m:gone"}},
    {"modal frames end in any order, each giving back what it saved",
     "new a; focus a; new m1 modal; new x in m1; focus x; new m2 modal; destroy m1; destroy m2",
     {"a:focus 1", "a:focus 0", "x:focus 1", "x:focus 0", "x:gone", "m1:gone", "a:focus 1", "m2:gone",
      "a:focus 0"}},
    {"under a modal frame, registrations outside it are held back but the focus frame is not",
     "new o; new r; new m modal; new i in m; reg r F5; reg i F6; focus o; down F5; up F5; down F6; up F6; "
     "down A; up A",
     {"o:focus 1", "o:down 36", "o:up 36", "i:down 37", "i:up 37", "o:down 65", "o:up 65"}},
    {"hiding an ancestor of the focus frame takes the focus; a hidden frame refuses it",
     "new p; new c in p; focus c; hide p; down A; up A; focus c; show p; focus c",
     {"c:focus 1", "c:focus 0", "c:focus 1"}},
    {"a character registration takes every character, a repeat only when it asks for it",
     "new f; new g; focus f; anyreg g; down Y; char y; char y rep; up Y; unany g; down Y; char y",
     {"f:focus 1", "f:down 89", "g:char y", "f:up 89", "f:down 89", "f:char y"}},
    {"a character whose key went to a registration is not typed into the focus frame",
     "new f; new r; focus f; reg r K P; down K; char k; up K; char k",
     {"f:focus 1", "r:down 75", "r:up 75"}},
    {"unregistering removes only the registrations made with those flags",
     "new r; reg r A; reg r A C; unreg r A C; down A +C; up A; down A; up A",
     {"r:down 65", "r:up 65"}},
};

// Compares each scenario's whole trace, so a message too many fails it just as a missing one does,
// and so does a wrong order.
TEST_F(FrameKeyTest, Scenarios) {
    for (const Scenario& scenario : s_keyScenarios) {
        SCOPED_TRACE(scenario.title);
        // A fresh tree and fresh keys for each scenario.
        Reset();
        // Maps every key to itself, which undoes the remap steps of the scenario before.
        uint32_t identity[KEYS];
        for (uint32_t key = 0; key < KEYS; ++key)
            identity[key] = key;
        FrameSetKeyRemapTable(KEYS, identity);
        // Some scripts end with a key still down. A press of a held key counts as a second press
        // and is ignored, so every key is released before the next script starts.
        for (uint32_t key = 0; key < KEYS; ++key)
            Key(EVENT_KEY_UP, key, 0, 0);
        // An empty script plays no step but takes away what the preparation left in the trace, so
        // that the comparison sees the scenario's own messages only.
        Run("");
        EXPECT_EQ(scenario.trace, Run(scenario.script));
    }
}

TEST_F(FrameKeyTest, RemapTableAndItsEnumeration) {
    const FrameId listener = FrameCreate(0, 0, 0, InputProc, 0, nullptr);
    FrameSubscribe(listener, FRAME_MSG_KEY_MAP_CHANGED);
    int changes = 0;
    GetHarness().onMessage = [&changes](FrameId, uint32_t msgId, const void*) {
        // The comparison adds 1 for the awaited message and 0 for any other.
        changes += msgId == FRAME_MSG_KEY_MAP_CHANGED;
    };
    uint32_t table[KEYS];
    // The mapping must be the identity at the start; the enumeration further down relies on key 90
    // still mapping to itself.
    FrameGetKeyRemapTable(KEYS, table);
    for (uint32_t key = 0; key < KEYS; ++key)
        EXPECT_EQ(key, table[key]);
    // The table is indexed by the key as pressed and holds the key it acts as.
    table[65] = 90; // A and X both act as Z
    table[88] = 90;
    FrameSetKeyRemapTable(KEYS, table);
    // Two entries changed, yet the table is replaced as a whole and announced once.
    EXPECT_EQ(1, changes);

    std::vector<uint32_t> physical;
    uint32_t index = 0;
    uint32_t osKey = 0;
    // The index is the enumeration's cursor: it starts at 0 and is moved on by each call. Keys
    // come in ascending order, and 90 is among them because its own entry was left alone.
    while (FrameEnumKeyRemap(90, &index, &osKey))
        physical.push_back(osKey);
    EXPECT_EQ((std::vector<uint32_t>{65, 88, 90}), physical);
    // A finished enumeration stays finished when called again with the same cursor.
    EXPECT_FALSE(FrameEnumKeyRemap(90, &index, &osKey));

    // The count must match the table exactly; one too few and one too many are both refused.
    EXPECT_DEATH(FrameSetKeyRemapTable(KEYS - 1, table), "Assertion: count == arrsize\\(s_remapTable\\)");
    EXPECT_DEATH(FrameGetKeyRemapTable(KEYS + 1, table), "Assertion: count == arrsize\\(s_remapTable\\)");
    EXPECT_DEATH(FrameEnumKeyRemap(90, nullptr, &osKey), "Assertion: enumIndex");
    EXPECT_DEATH(FrameEnumKeyRemap(90, &index, nullptr), "Assertion: osKey");
}

TEST_F(FrameKeyTest, FocusQueriesAndMisuse) {
    Run("new a; new b; focus a");
    EXPECT_EQ(Id("a"), FrameGetFocus());
    EXPECT_TRUE(FrameHasFocus(Id("a")));
    EXPECT_FALSE(FrameHasFocus(Id("b")));
    // A focus handler that moves the focus elsewhere wins over the change
    // that made it lose the focus.
    const FrameId b = Id("b");
    // Acts when a frame loses the focus while no frame has it. When c asks for the focus, a is
    // told of its loss before c gets it; the handler gives the focus to b in that gap, and the
    // request for c must not overwrite this. Testing for no focus keeps the handler from acting
    // once another frame has it.
    GetHarness().onMessage = [b](FrameId, uint32_t msgId, const void* msg) {
        if (msgId == FRAME_MSG_FOCUS && !FrameMsgGetValue(msg) && FrameGetFocus() == 0)
            FrameSetFocus(b);
    };
    Run("new c; focus c");
    EXPECT_EQ(b, FrameGetFocus());
    // The handler has to go before the focus is cleared, or b's own loss would bring the focus
    // straight back to b.
    GetHarness().onMessage = nullptr;
    Run("focus none");
    EXPECT_EQ(0u, FrameGetFocus());

    EXPECT_DEATH(FrameRegisterKey(0, 65, 0), "Assertion: frameId");
    EXPECT_DEATH(FrameSetFocus(77), "Assertion: Validate\\(id\\)");
    // A live frame passes in the test process itself, so the death below is due to the id.
    FrameValidate(Id("a"));
    EXPECT_DEATH(FrameValidate(77), "Assertion: Validate\\(id\\)");
    // The key part's own checks when a record goes: nothing of it may stay.
    Run("focus a");
    // Destroy runs in the death test's child process, so the frames here stay whole and the next
    // steps can build on them.
    EXPECT_DEATH(FrameLookup(Id("a"))->key.Destroy(), "Assertion: Frame::FromKey\\(this\\)!= s_focus");
    Run("reg b A");
    EXPECT_DEATH(FrameLookup(Id("b"))->key.Destroy(), "Assertion: !m_registerList.Head\\(\\)");
    // The focus must be cleared first: a plain registration of a letter does not beat the focus
    // frame, so A would go to a. Now b gets the press and holds it, as no release follows. It also
    // still has its registration, so the expected text shows that Destroy checks held presses
    // before registrations.
    Run("focus none; down A");
    EXPECT_DEATH(FrameLookup(Id("b"))->key.Destroy(), "Assertion: !m_dispatchList.Head\\(\\)");
}

// A frame's registrations go all at once: its keys reach the focus frame again.
TEST_F(FrameKeyTest, UnregisteringEveryKeyOfAFrame) {
    // Both registrations beat the focus frame, A by its priority and F5 as a function key, so f
    // can get these keys only once both are gone.
    Run("new f; new r; focus f; reg r A P; reg r F5");
    // Run returns only what was heard since the call before, so the focus message of the setup
    // does not appear here. The key is released again, so no press is pending when the
    // registrations go.
    EXPECT_EQ((std::vector<std::string>{"r:down 65", "r:up 65"}), Run("down A; up A"));
    FrameUnregisterAllKeys(Id("r"));
    EXPECT_EQ((std::vector<std::string>{"f:down 65", "f:up 65", "f:down 36", "f:up 36"}),
              Run("down A; up A; down F5; up F5"));
}

// Input-method events reach the focus frame when it can take keys, their
// blocks pointing into the event's data; the language is recorded in any case.
TEST_F(FrameKeyTest, InputMethodEventsReachTheFocusFrame) {
    Run("new f; focus f");
    std::vector<FrameMsgImeComposition> compositions;
    std::vector<std::u16string> texts;
    std::vector<FrameMsgImeReading> readings;
    GetHarness().onMessage = [&](FrameId, uint32_t msgId, const void* msg) {
        if (msgId == FRAME_MSG_IME_COMPOSITION) {
            // The block is copied but its pointers still lead into the event's array, which allows
            // the address checks below. The text is copied out at once, and building it from a
            // bare pointer relies on its closing zero.
            compositions.push_back(*static_cast<const FrameMsgImeComposition*>(msg));
            texts.push_back(compositions.back().text);
        } else if (msgId == FRAME_MSG_IME_READING) {
            readings.push_back(*static_cast<const FrameMsgImeReading*>(msg));
        }
    };

    // Composition: nine words, the text "kan" and one clause.
    uint32_t composition[9 + 2 + 3] = {0, 3, 3, 1, 0, 1, 8, 12, 20};
    // Four UTF-16 units, the closing zero included, take 8 bytes and fill words 9 and 10. The
    // clause therefore starts at word 11, and the text length expected below is 4, not 3.
    memcpy(&composition[9], u"kan", 8);
    composition[11] = 0;
    composition[12] = 2;
    composition[13] = 1;
    FrameOnEventImeComposition(Hdr(EVENT_IME_COMPOSITION, sizeof(composition)), composition);
    // Stated sizes beyond the event's data: dropped.
    composition[6] = 600;
    FrameOnEventImeComposition(Hdr(EVENT_IME_COMPOSITION, sizeof(composition)), composition);
    // Two events were sent and one arrived. This is an ASSERT because the lines below read element
    // 0.
    ASSERT_EQ(1u, compositions.size());
    EXPECT_EQ(u"kan", texts[0]);
    EXPECT_EQ(4u, compositions[0].textLength);
    EXPECT_EQ(1u, compositions[0].clauseCount);
    // Equal addresses prove that the clauses were not copied on the way to the frame.
    EXPECT_EQ(&composition[11], compositions[0].clauses);
    EXPECT_EQ(3u, compositions[0].end);

    // Reading: four words then the cells; a reading of no characters closes.
    const uint32_t reading[4 + 1] = {1, 1, 0, 4, 'x'};
    FrameOnEventImeReading(Hdr(EVENT_IME_READING, sizeof(reading)), reading);
    const uint32_t closed[4] = {1, 0, 0, 0};
    FrameOnEventImeReading(Hdr(EVENT_IME_READING, sizeof(closed)), closed);
    // The closing event must not add a second reading.
    ASSERT_EQ(1u, readings.size());
    EXPECT_EQ(&reading[4], readings[0].cells);
    EXPECT_EQ((std::vector<std::string>{"f:ime 26"}), Run(""));

    const EventImeState state = {0, 1, 4};
    FrameKeyOnImeState(state);
    // The frame hears the second and third fields of the state.
    EXPECT_EQ((std::vector<std::string>{"f:ime state 1 4"}), Run(""));
    // A disabled focus frame hears nothing, but the language is kept.
    Run("disable f");
    const EventImeState korean = {0, 1, 1};
    FrameKeyOnImeState(korean);
    EXPECT_EQ(1u, FrameKeyGetImeLanguage());
    // The same character is sent twice, once while f is disabled and once after it is enabled, so
    // only the frame's state can make the difference.
    const EventCharData ch = {'k', 0, 0};
    FrameOnEventImeChar(Hdr(EVENT_IME_CHAR, sizeof(ch)), &ch);
    EXPECT_TRUE(Run("").empty());
    Run("enable f");
    // No new focus step is needed after enabling f for the character to arrive.
    FrameOnEventImeChar(Hdr(EVENT_IME_CHAR, sizeof(ch)), &ch);
    // This event carries no data: its header states size 0 and the pointer is null.
    FrameOnEventImeCandidateClose(Hdr(EVENT_IME_CANDIDATE_CLOSE, 0), nullptr);
    EXPECT_EQ((std::vector<std::string>{"f:char k", "f:ime 23"}), Run(""));
}

} // namespace

// The draw list: which frames are drawn, numbered by depth, in the order in
// which they are drawn (and found by the mouse from the top down).
#include "engine/frame/tests/frtestutil.h"
#include "tests/support/testframeinput.h"

using namespace inputtest;

namespace {

class FrameDrawListTest : public InputTest {
protected:
    // "name:depth" for each drawn frame, in drawing order.
    std::vector<std::string> DrawList() {
        std::vector<std::string> list;
        for (FrameRecord* const frame : IFrameCacheGetDrawList())
            list.push_back(Name(frame->msg.m_id) + ":" + std::to_string(frame->cache.depth));
        return list;
    }
};

struct DepthCase {
    const char* title;
    const char* script;
    std::vector<std::string> drawn;
};

const DepthCase s_depthCases[] = {
    {"children go one deeper; siblings of one layer share a depth",
     "new a; new b; new c in a; new d in c",
     {"root:0", "a:1", "b:1", "c:2", "d:3"}},
    {"a sibling of another layer goes above everything of the subtree so far",
     "new a; new c in a; new d in c; new b layer 1; new e layer 1; new f",
     {"root:0", "a:1", "f:1", "c:2", "d:3", "b:4", "e:4"}},
    {"a lower layer is drawn first whatever the creation order",
     "new top layer 2; new low",
     {"root:0", "low:1", "top:2"}},
    {"equal depths keep creation order",
     "new a; new b; new y in b; new x in a",
     {"root:0", "a:1", "b:1", "y:2", "x:2"}},
    {"popups go above the whole tree, in popup order, with their children",
     "new a; new c in a; new p popup; new q popup; new r in p",
     {"root:0", "a:1", "c:2", "p:3", "r:4", "q:5"}},
    {"activating a popup brings it to the front",
     "new a; new p popup; new q popup; new r in p; activate p",
     {"root:0", "a:1", "q:2", "p:3", "r:4"}},
    {"a popup inside a hidden frame is not drawn",
     "new h hidden; new p in h popup; new a",
     {"root:0", "a:1"}},
    {"overlays go above the popups, by their layer",
     "new o1 overlay layer 2; new o2 overlay layer 1; new p popup; new a",
     {"root:0", "a:1", "p:2", "o2:3", "o1:4"}},
    {"a hidden frame leaves out its subtree but keeps its place in the numbering",
     "new a hidden; new c in a; new b layer 1; new d",
     {"root:0", "d:1", "b:2"}},
    {"a hidden interface leaves out the frames hidden with it; their children may stay",
     "new a; new c in a; new p popup; keep c; keep p; interface hide",
     {"c:2", "p:3"}},
    {"two hides need two shows", "new a; interface hide; interface hide; interface show", {}},
    {"the interface shown again draws everything",
     "new a; new c in a; interface hide; interface show",
     {"root:0", "a:1", "c:2"}},
};

TEST_F(FrameDrawListTest, Depths) {
    for (const DepthCase& c : s_depthCases) {
        SCOPED_TRACE(c.title);
        Reset();
        Run(c.script);
        EXPECT_EQ(c.drawn, DrawList());
    }
}

// Every change of what is drawn empties the list, and the mouse looks again.
TEST_F(FrameDrawListTest, ChangesRebuildTheList) {
    Run("new a at 100 100 100 100; new b at 100 100 100 100");
    EXPECT_EQ((std::vector<std::string>{"root:0", "a:1", "b:1"}), DrawList());
    const uint32_t serial = IFrameCacheGetDrawListSerial();
    // Hovering b, the frame on top.
    EXPECT_EQ((std::vector<std::string>{"b:over 1", "b:move"}), Run("mouse 150 150"));

    // b goes below a by its layer: the next step hovers a under a still mouse.
    Run("layer a 1");
    EXPECT_NE(serial, IFrameCacheGetDrawListSerial());
    EXPECT_EQ((std::vector<std::string>{"root:0", "b:1", "a:2"}), DrawList());
    EXPECT_EQ((std::vector<std::string>{"b:over 0", "a:over 1", "a:move"}), Run("step"));

    // A frame with the interface bit cleared while the interface is hidden comes back.
    Run("interface hide");
    EXPECT_TRUE(DrawList().empty());
    Run("keep b");
    EXPECT_EQ((std::vector<std::string>{"b:1"}), DrawList());
    Run("interface show; hide b");
    EXPECT_EQ((std::vector<std::string>{"root:0", "a:1"}), DrawList());
    Run("destroy a");
    EXPECT_EQ((std::vector<std::string>{"root:0"}), DrawList());
    EXPECT_TRUE(FrameIsInterfaceShown());
}

} // namespace

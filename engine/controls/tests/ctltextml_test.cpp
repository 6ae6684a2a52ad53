// The mark-up text control under scripted input: its messages and replies,
// the notifications its parent hears and their order, links clicked and
// hovered, colours, the decoded text the parent rewrites, and its layout
// flags.

#include <gtest/gtest.h>

#include "engine/controls/ctlmarkup.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctltextmlseam.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"
#include "engine/gr/fnt/grfont.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/text.h"

#include "tests/support/testframeinput.h"

#include "base/rtl/core/handle.h"

#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace {

// What the parent heard, one line per notification.
struct Heard {
    // ParentProc adds to these and TakeHeard empties them, so an expectation covers only what was
    // heard since the last take.
    std::vector<std::string> lines;
    // Called after the line is recorded, so the notification stays in the list even when the
    // reaction clears or destroys the child.
    std::function<void(FrameId child, uint32_t notifyId, uintptr_t param)> react;
};

// ParentProc is a plain function with no link to the fixture, so the record lives in a static that
// SetUp and TearDown reset.
Heard& GetHeard() {
    static Heard s_heard;
    return s_heard;
}

// Each character is cut to one byte, which keeps ASCII only. The length decides where it ends, not
// a terminator.
std::string Narrow(const char16_t* text, uint32_t length) {
    std::string out;
    for (uint32_t i = 0; i < length; ++i)
        out += (char)text[i];
    return out;
}

// The id decides how param and data are read, so a cast may only be made under its own id. Ids
// without a branch give the bare number, as "9" for a text that is shown.
std::string DescribeNotify(const FrameMsgNotify& n) {
    std::string line = std::to_string(n.notifyId);
    if (n.notifyId == CTL_TEXTML_NOTIFY_LINKS) {
        const auto* const links = reinterpret_cast<const CtlTextMlLink*>(n.data);
        // Here param is the number of links and data points to the first, giving for instance "6
        // 5:there 9:more".
        for (uintptr_t i = 0; i < n.param; ++i)
            line += " " + std::to_string(links[i].key) + ":" + Narrow(links[i].text, links[i].length);
    } else if (n.notifyId == CTL_TEXTML_NOTIFY_ANCHOR_CLICKED) {
        line += " " + std::to_string(n.param) + " " + std::to_string(n.data);
    } else if (n.notifyId == CTL_TEXTML_NOTIFY_DECODED) {
        // For this id param is the address of the control's own array, which the parent may also
        // change.
        const auto* const text = reinterpret_cast<const TArray<char16_t>*>(n.param);
        // The count includes the terminator, which is left out. An empty array has none, and 0 - 1
        // would wrap to a huge length.
        line += " " + Narrow(text->Data(), text->Count() ? text->Count() - 1 : 0);
    }
    return line;
}

// Records the notifications from FRAME_NOTIFY_EX up and lets the test react to them, then leaves
// every message, recorded or not, to the default procedure.
int ParentProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *static_cast<const FrameMsgNotify*>(msg);
        if (n.notifyId >= FRAME_NOTIFY_EX) {
            GetHeard().lines.push_back(DescribeNotify(n));
            if (GetHeard().react)
                GetHeard().react(n.childId, n.notifyId, n.param);
        }
    }
    return FrameDefProc(hdr, msg, reply);
}

// A coded string that carries the mark-up as a literal: no string file needed.
const char16_t* Coded(const char16_t markup[]) {
    // Decoding gives the mark-up back unchanged: Coded(u"raw [x;1]") is heard by the parent as "8
    // raw [x;1]".
    return TextEncodeParams(TEXT_ID_STRING, TEXT_PARAM_LITERAL1, markup, 0);
}

// Away from 0, 0 so that a piece's place in the control and its place on the screen differ, and At
// has to add the origin.
constexpr FramePoint ORIGIN = {100, 300};
constexpr FrameSize SIZE = {400, 200};

// Each test makes its control under a parent that records notifications, drives it with scripts
// through Run, and reads the result through the layout seam.
class CtlTextMlTest : public inputtest::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        GetHeard() = Heard();
        m_parent = FrameCreate(m_root, 0, 0, ParentProc, 0, nullptr);
        // The parent starts at 0, 0 and fills the screen, so ORIGIN is the control's place on the
        // screen as well as in its parent.
        FrameSetRect(m_parent, {0, 0}, {inputtest::SCREEN_W, inputtest::SCREEN_H});
        m_ids["parent"] = m_parent;
    }
    void TearDown() override {
        // Reset before the frames go, so that a reaction a test left behind cannot run during the
        // teardown.
        GetHeard() = Heard();
        InputTest::TearDown();
        TextReleaseTempBuffers();
    }

    // Null mark-up makes a control without a text, for tests that must set an option before the
    // first decoding. With a text, its notifications are already in the list on return, and many
    // tests take them away first.
    FrameId Make(const char16_t markup[], uint32_t styles = 0, FrameSize size = SIZE) {
        const FrameId id = CtlTextMlCreate(m_parent, styles, 1, markup ? Coded(markup) : nullptr);
        FrameSetRect(id, ORIGIN, size);
        FrameLayoutPass();
        m_ids["text"] = id;
        return id;
    }

    // Returns the lines and leaves the list empty, so two takes never report the same
    // notification.
    std::vector<std::string> TakeHeard() { return std::exchange(GetHeard().lines, {}); }

    // A snapshot by value: a layout taken before a style change can still be compared with one
    // taken after it.
    CtlTextMlSeamLayout Layout(FrameId id) {
        CtlTextMlSeamLayout layout;
        ICtlTextMlGetLayout(id, &layout);
        return layout;
    }

    // The shown characters of every piece, joined by '|'.
    std::string Pieces(FrameId id) {
        // Piece starts are offsets into the text of the same layout, so both must come from one
        // snapshot.
        const CtlTextMlSeamLayout layout = Layout(id);
        std::string out;
        for (const CtlTextMlSeamPiece& piece : layout.pieces)
            out += (out.empty() ? "" : "|") + (piece.image
                                                   ? "img" + std::to_string(piece.imageId)
                                                   : Narrow(layout.text.Data() + piece.start, piece.chars));
        return out;
    }

    // The first piece of a link key, or of shown text starting with prefix.
    CtlTextMlSeamPiece Find(FrameId id, const std::string& prefix) {
        const CtlTextMlSeamLayout layout = Layout(id);
        for (const CtlTextMlSeamPiece& piece : layout.pieces) {
            // Matches shown text only, and only at a piece's start: "there" does not find "Hi
            // there", while " text" needs the leading blank.
            if (Narrow(layout.text.Data() + piece.start, piece.chars).rfind(prefix, 0) == 0)
                return piece;
        }
        // The failure is recorded without ending the test, so the caller goes on with a zeroed
        // piece.
        ADD_FAILURE() << "no piece " << prefix;
        return {};
    }

    // A screen point inside a piece, as the scripts take it.
    std::string At(FrameId id, const std::string& prefix) {
        // Piece rectangles are relative to the control's lower left corner. One of 20..60 x
        // 180..200 has its middle at 40, 190, which is 140, 490 on the screen.
        const FrameRect r = Find(id, prefix).rect;
        return std::to_string(ORIGIN.x + (r.x0 + r.x1) / 2) + " " +
               std::to_string(ORIGIN.y + (r.y0 + r.y1) / 2);
    }

    FrameId m_parent = 0;
};

TEST_F(CtlTextMlTest, ADecodedTextNotifiesItsLinksThenThatItIsShown) {
    const FrameId id = Make(u"Hi <a=5>there</a>, <a=9 color=@Quest>more</a> and <a=5>again</a>");
    // One notification carries all anchors in text order. Key 5 is used twice and is listed twice,
    // not merged.
    EXPECT_EQ((std::vector<std::string>{"6 5:there 9:more 5:again", "9"}), TakeHeard());
    EXPECT_EQ("Hi |there|, |more| and |again", Pieces(id));

    // A text without links says only that it is shown.
    CtlTextMlSetCodedText(id, Coded(u"<b>plain</b>"));
    EXPECT_EQ((std::vector<std::string>{"9"}), TakeHeard());
    EXPECT_EQ("plain", Pieces(id));
    EXPECT_EQ((uint32_t)GR_FONT_TEXT_BOLD, Find(id, "plain").renderFlags);
}

TEST_F(CtlTextMlTest, AClickOnALinkNotifiesItsKeyAndHowItWasClicked) {
    const FrameId id = Make(u"Hi <a=5>there</a> and <a=9 color=@Quest>more</a>");
    TakeHeard();
    const std::string five = At(id, "there");
    const std::string nine = At(id, "more");
    const std::string plain = At(id, "Hi");

    Run("press 0 " + nine + "; release 0 " + nine);
    Run("press 2 " + five + "; release 2 " + five);
    // Button 0 is reported as 0 and button 2 as 1: the last number tells the kind of click, not
    // the button's index.
    EXPECT_EQ((std::vector<std::string>{"7 9 0", "7 5 1"}), TakeHeard());

    // Pressed on one link and released on another, or on plain text: no click.
    Run("press 0 " + five + "; release 0 " + nine);
    Run("press 0 " + plain + "; release 0 " + five);
    // The middle button clicks nothing.
    Run("press 1 " + five + "; release 1 " + five);
    EXPECT_EQ((std::vector<std::string>{}), TakeHeard());
}

TEST_F(CtlTextMlTest, TheLinkUnderTheMouseTakesTheHoverColourWithEveryAnchorOfItsKey) {
    const FrameId id = Make(u"<a=5>one</a> <c=@Warning>warn</c> <a=9 color=#102030>two</a> <a=5>three</a>");
    uint32_t warning = 0;
    // The length counts the @ sign: "@Warning" is 8 characters.
    ASSERT_TRUE(CtlMarkupFindNamedColor(u"@Warning", 8, &warning));
    // Reads the layout afresh at each call, so the same lambda serves before and after each mouse
    // move.
    const auto colors = [&] {
        return std::vector<uint32_t>{Find(id, "one").color, Find(id, "warn").color, Find(id, "two").color,
                                     Find(id, "three").color};
    };
    // A colour of six digits is made opaque: #102030 becomes 0xFF102030. Links that name no colour
    // take the default link colour.
    EXPECT_EQ((std::vector<uint32_t>{CTL_TEXTML_LINK_COLOR, warning, 0xFF102030, CTL_TEXTML_LINK_COLOR}),
              colors());

    Run("mouse " + At(id, "one"));
    EXPECT_EQ((std::vector<uint32_t>{CTL_TEXTML_HOVER_COLOR, warning, 0xFF102030, CTL_TEXTML_HOVER_COLOR}),
              colors());
    // The underline comes with the hover and, like the colour, reaches the other anchor of key 5,
    // not the link of key 9.
    EXPECT_EQ((uint32_t)GR_FONT_TEXT_UNDERLINE, Find(id, "three").renderFlags);
    EXPECT_EQ(0u, Find(id, "two").renderFlags);

    CtlTextMlSetHoverColor(id, 0xFFFF0000);
    CtlTextMlSetLinkColor(id, 0xFF00FF00);
    Run("mouse " + At(id, "two"));
    // The setters act on the text already shown. The hover colour also wins over a colour the link
    // names itself, which returns once the mouse leaves.
    EXPECT_EQ((std::vector<uint32_t>{0xFF00FF00, warning, 0xFFFF0000, 0xFF00FF00}), colors());

    // Off the links, and off the control: nothing is lit.
    Run("mouse " + At(id, "warn"));
    EXPECT_EQ(0xFF102030, Find(id, "two").color);
    Run("mouse " + At(id, "two") + "; mouse 900 900");
    EXPECT_EQ(0xFF102030, Find(id, "two").color);
}

TEST_F(CtlTextMlTest, TheColourSlotColoursPlainTextAndNamedColoursTheirOwn) {
    const FrameId id = Make(u"<c=@Label>label</c> text <c=#80112233>half</c>");
    // Plain text reports colour 0 until a slot colour is set. The blank belongs to the plain run,
    // since the coloured one ends before it.
    EXPECT_EQ(0u, Find(id, " text").color);
    CtlTextMlSetColorSlot(id, 0xFFFFEAB8);
    EXPECT_EQ(0xFFFFEAB8, Find(id, " text").color);
    uint32_t label = 0;
    // Looked up in lower case although the mark-up writes @Label: colour names ignore case.
    ASSERT_TRUE(CtlMarkupFindNamedColor(u"@label", 6, &label));
    EXPECT_EQ(label, Find(id, "label").color);
    // With eight digits the first two are the alpha, kept here as 0x80.
    EXPECT_EQ(0x80112233, Find(id, "half").color);
}

TEST_F(CtlTextMlTest, StyleTagsFindTextStylesByTheirTagName) {
    // Defined before Make, because the mark-up that names the style is decoded there.
    FrameTextStyleDefine(3, 0, GR_FONT_TEXT_SHADOW, 0xFF808080, u"Header");
    const FrameId id = Make(u"<s=HEADER>big</s> <s=nope>same</s> <b>bold <s=Header>both</s></b>");
    EXPECT_EQ(3u, Find(id, "big").style);
    // An unknown style name is no error: the text keeps the style it had.
    EXPECT_EQ(FRAME_TEXT_STYLE_DEFAULT, Find(id, "same").style);
    EXPECT_EQ(3u, Find(id, "both").style);
    // A style tag inside bold changes the style and leaves the bold flag. The shadow given to the
    // style itself does not show among the piece's flags.
    EXPECT_EQ((uint32_t)GR_FONT_TEXT_BOLD, Find(id, "both").renderFlags);
}

TEST_F(CtlTextMlTest, WithTheKeepOptionTheParentRewritesTheDecodedTextBeforeItIsShown) {
    const FrameId id = Make(nullptr);
    // Set while the control is still empty, so that the first text already goes through the
    // parent.
    CtlTextMlSetOption(id, CTL_TEXTML_OPTION_KEEP);
    GetHeard().react = [](FrameId, uint32_t notifyId, uintptr_t param) {
        if (notifyId != CTL_TEXTML_NOTIFY_DECODED)
            return;
        // Rewritten in place, and left without its terminator.
        auto* const text = reinterpret_cast<TArray<char16_t>*>(param);
        const std::u16string rewritten = u"<a=2>[x]</a>";
        // The size leaves out the terminator, so exactly the 12 characters of the mark-up are
        // stored. The control has to parse by count or end the text itself.
        text->Assign(rewritten.data(), (uint32_t)rewritten.size());
    };
    CtlTextMlSetCodedText(id, Coded(u"raw [x;1]"));
    // The first line shows the text before the rewrite, as it is recorded before the reaction
    // runs. The link comes from the rewritten text, so parsing follows the parent's answer.
    EXPECT_EQ((std::vector<std::string>{"8 raw [x;1]", "6 2:[x]", "9"}), TakeHeard());
    EXPECT_EQ("[x]", Pieces(id));

    // Decoded again from the kept coded text: the parent hears it all again.
    CtlTextMlRedecode(id);
    EXPECT_EQ((std::vector<std::string>{"8 raw [x;1]", "6 2:[x]", "9"}), TakeHeard());

    // Without the option the parent is not asked.
    CtlTextMlSetOption(id, CTL_TEXTML_OPTION_NONE);
    // The reaction is still installed, but it acts only on the decoded notification, which no
    // longer comes, so the raw text is shown.
    CtlTextMlRedecode(id);
    EXPECT_EQ((std::vector<std::string>{"9"}), TakeHeard());
    EXPECT_EQ("raw [x;1]", Pieces(id));
}

TEST_F(CtlTextMlTest, AParentThatReplacesOrDestroysTheControlWhileNotifiedStopsTheOldText) {
    const FrameId id = Make(nullptr);
    CtlTextMlSetOption(id, CTL_TEXTML_OPTION_KEEP);
    // Cleared while it reads the decoded text: nothing of that text follows.
    GetHeard().react = [](FrameId child, uint32_t notifyId, uintptr_t) {
        // The control is changed in the middle of its own notification. On return it must notice
        // that this text is no longer current, or the link and the shown notification would still
        // follow.
        if (notifyId == CTL_TEXTML_NOTIFY_DECODED)
            CtlTextMlClear(child);
    };
    CtlTextMlSetCodedText(id, Coded(u"<a=1>gone</a>"));
    EXPECT_EQ((std::vector<std::string>{"8 <a=1>gone</a>"}), TakeHeard());
    EXPECT_EQ("", Pieces(id));

    // Another text set from inside: that one is shown, the first is dropped.
    GetHeard().react = [](FrameId child, uint32_t notifyId, uintptr_t param) {
        const auto* const text = reinterpret_cast<const TArray<char16_t>*>(param);
        // The id is tested first because only for this notification is param an array. The letter
        // stops a recursion: "first" begins with f and sets "second", which does not.
        if (notifyId == CTL_TEXTML_NOTIFY_DECODED && text->Data()[0] == u'f')
            CtlTextMlSetCodedText(child, Coded(u"second"));
    };
    CtlTextMlSetCodedText(id, Coded(u"first"));
    // The inner text runs its whole course inside the outer notification. The single "9" is its
    // own, as the outer text stops there.
    EXPECT_EQ((std::vector<std::string>{"8 first", "8 second", "9"}), TakeHeard());
    EXPECT_EQ("second", Pieces(id));

    // Destroyed by the parent on hearing of the links: no later notification.
    GetHeard().react = [](FrameId child, uint32_t notifyId, uintptr_t) {
        // After this call the control must touch nothing of its own and send nothing more: the "9"
        // that would normally follow is absent.
        if (notifyId == CTL_TEXTML_NOTIFY_LINKS)
            FrameDestroy(child);
    };
    CtlTextMlSetCodedText(id, Coded(u"<a=3>x</a>"));
    EXPECT_EQ((std::vector<std::string>{"8 <a=3>x</a>", "6 3:x"}), TakeHeard());
    EXPECT_FALSE(FrameExists(id));
}

TEST_F(CtlTextMlTest, CodedTextAndAnchorTextsAreReadBack) {
    const char16_t* const coded = Coded(u"<a=4>Ay</a> and <a=4 color=1>la</a> <a=6>x</a>");
    // Copied before Make encodes another string, so the comparisons do not depend on how long the
    // result of Coded stays valid.
    const std::u16string kept(coded);
    const FrameId id = Make(u"");
    CtlTextMlSetCodedText(id, kept.c_str());

    CtlTextMlCodedText buffer = {};
    ASSERT_TRUE(CtlTextMlGetCodedText(id, &buffer));
    EXPECT_EQ(kept.size(), buffer.length);
    EXPECT_EQ(kept, std::u16string(buffer.text));
    // The text handed out is the caller's to release, and releasing also clears the pointer.
    CtlTextMlFreeCodedText(&buffer);
    EXPECT_EQ(nullptr, buffer.text);

    char16_t out[8];
    // The texts of all anchors with the key are joined: "Ay" and "la" give "Ayla", 4 characters
    // without the terminator.
    EXPECT_EQ(4u, CtlTextMlGetAnchorText(id, 4, 8, out));
    EXPECT_EQ(u"Ayla", std::u16string(out));
    // The size includes the terminator: room for 3 holds "Ay" and its end.
    EXPECT_EQ(2u, CtlTextMlGetAnchorText(id, 4, 3, out));
    EXPECT_EQ(u"Ay", std::u16string(out));
    // An unknown key still writes a terminator, so the buffer reads as an empty string instead of
    // the last answer.
    EXPECT_EQ(0u, CtlTextMlGetAnchorText(id, 5, 8, out));
    EXPECT_EQ(u"", std::u16string(out));
    // With a size of 0 nothing is written, and a null buffer is accepted.
    EXPECT_EQ(0u, CtlTextMlGetAnchorText(id, 4, 0, nullptr));

    TArray<char16_t> appended;
    appended.Add(u'>');
    // This form appends and counts no terminator, so the '>' stays in front and a second call
    // continues right after the first.
    CtlTextMlGetAnchorTextEx(id, 4, &appended);
    CtlTextMlGetAnchorTextEx(id, 6, &appended);
    EXPECT_EQ(">Aylax", Narrow(appended.Data(), appended.Count()));
}

TEST_F(CtlTextMlTest, ClearingDropsTheTextTheCodedTextAndTheLinks) {
    const FrameId id = Make(u"<a=1>link</a>");
    TakeHeard();
    // Taken while the piece exists: after the clear Find would have nothing to measure.
    const std::string link = At(id, "link");
    CtlTextMlClear(id);
    EXPECT_EQ("", Pieces(id));
    CtlTextMlCodedText buffer = {};
    EXPECT_FALSE(CtlTextMlGetCodedText(id, &buffer));
    EXPECT_EQ(nullptr, buffer.text);
    char16_t out[8] = {u'x'};
    EXPECT_EQ(0u, CtlTextMlGetAnchorText(id, 1, 8, out));
    Run("press 0 " + link + "; release 0 " + link);
    // Nothing is left to decode again.
    CtlTextMlRedecode(id);
    EXPECT_EQ((std::vector<std::string>{}), TakeHeard());
    EXPECT_EQ(0u, Layout(id).extent.height);
}

TEST_F(CtlTextMlTest, ADamagedCodedStringShowsNothing) {
    const char16_t damaged[] = {0x0105, 0x0017, 0};
    // An earlier text shows that a string that cannot be decoded empties the control instead of
    // leaving the old text in place.
    const FrameId id = Make(u"before");
    TakeHeard();
    CtlTextMlSetCodedText(id, damaged);
    EXPECT_EQ("", Pieces(id));
    CtlTextMlCodedText buffer = {};
    EXPECT_FALSE(CtlTextMlGetCodedText(id, &buffer));

    // Given at creation, the same string must act as when set later: an empty control and no
    // notification, not even that a text is shown.
    const FrameId made = CtlTextMlCreate(m_parent, 0, 2, damaged);
    FrameSetRect(made, ORIGIN, SIZE);
    EXPECT_EQ("", Pieces(made));
    EXPECT_EQ((std::vector<std::string>{}), TakeHeard());
}

TEST_F(CtlTextMlTest, LayoutFlagsWrapAlignIndentAndMeasure) {
    const char16_t* const words = u"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu";
    const FrameSize narrow = {120, 200};
    const FrameId id = Make(words, 0, narrow);
    const CtlTextMlSeamLayout wrapped = Layout(id);
    // Needs three lines or more: the checks of the later lines below would otherwise pass without
    // testing anything.
    ASSERT_GT(wrapped.pieces.Count(), 2u);
    const float lineHeight = wrapped.pieces[0].rect.y1 - wrapped.pieces[0].rect.y0;
    for (const CtlTextMlSeamPiece& piece : wrapped.pieces) {
        EXPECT_GE(piece.rect.x0, 0);
        EXPECT_LE(piece.rect.x1, narrow.width);
        // Top-aligned: the first line at the top edge.
        EXPECT_LE(piece.rect.y1, narrow.height);
    }
    // y grows upwards, so the first line's top is at the frame's height, 200, and the lines below
    // have smaller values.
    EXPECT_EQ(narrow.height, wrapped.pieces[0].rect.y1);

    // One line: every piece on line 0, wider than the frame.
    CtlTextMlSetStyle(id, CTL_TEXTML_STYLE_SINGLE_LINE);
    const CtlTextMlSeamLayout single = Layout(id);
    ASSERT_EQ(1u, single.pieces.Count());
    EXPECT_GT(single.extent.width, narrow.width);

    // Right-aligned and centred lines.
    // Right-aligned and centred lines, on whole pixels and never past the right edge.
    const float pixel = FrameGetPixelSize();
    CtlTextMlSetStyle(id, CTL_TEXTML_STYLE_RIGHT);
    for (const CtlTextMlSeamPiece& piece : Layout(id).pieces) {
        EXPECT_LE(piece.rect.x1, narrow.width);
        // Rounding to whole pixels may leave a line short of the edge, but by less than one pixel.
        EXPECT_GT(piece.rect.x1, narrow.width - pixel);
    }
    CtlTextMlSetStyle(id, CTL_TEXTML_STYLE_CENTER);
    for (const CtlTextMlSeamPiece& piece : Layout(id).pieces) {
        EXPECT_LE(piece.rect.x1, narrow.width);
        // The room left of a line and right of it may differ by the rounding, so two pixels are
        // allowed.
        EXPECT_NEAR(narrow.width - piece.rect.x1, piece.rect.x0, 2 * pixel);
    }

    // A hanging indent: the first line at the edge, the others indented.
    CtlTextMlSetStyle(id, CTL_TEXTML_STYLE_HANG_INDENT);
    CtlTextMlSetIndent(id, 24);
    const CtlTextMlSeamLayout hung = Layout(id);
    EXPECT_EQ(0, hung.pieces[0].rect.x0);
    // The text is a single run, so each piece is a whole line and its left edge is that line's
    // indent.
    for (uint32_t i = 1; i < hung.pieces.Count(); ++i)
        EXPECT_EQ(24, hung.pieces[i].rect.x0) << i;

    // Vertical placement.
    CtlTextMlSetStyle(id, CTL_TEXTML_STYLE_BOTTOM);
    const CtlTextMlSeamLayout bottom = Layout(id);
    // The last line rests on the frame's lower edge, y 0.
    EXPECT_EQ(0, bottom.pieces.Last().rect.y0);
    CtlTextMlSetStyle(id, CTL_TEXTML_STYLE_VCENTER);
    const CtlTextMlSeamLayout centred = Layout(id);
    EXPECT_NEAR(narrow.height - centred.pieces[0].rect.y1, centred.pieces.Last().rect.y0, 1.0f);

    // Measured: the width offered, or the widest line with the fit flag; the text's height.
    CtlTextMlSetStyle(id, 0);
    FrameSize measured = {};
    // A height of 0 sets no limit here: the answer is the full height of the text wrapped at 120.
    FrameMeasure(&measured, id, {120, 0});
    EXPECT_EQ(120, measured.width);
    EXPECT_EQ(wrapped.extent.height, measured.height);
    EXPECT_GE(measured.height, 3 * lineHeight);
    CtlTextMlSetStyle(id, CTL_TEXTML_STYLE_FIT);
    FrameMeasure(&measured, id, {120, 0});
    EXPECT_LT(measured.width, 120);
    EXPECT_EQ(wrapped.extent.width, measured.width);
}

TEST_F(CtlTextMlTest, ALongTextLosesNoCharacterAndItsLinesFollowOneAnother) {
    // One run of 1,500 words a line each: more lines than one layout call of
    // the frame system gives.
    std::u16string text = u"<c=1>";
    // The words run from wa to wz and start again, so a lost or repeated word at a seam between
    // two layout calls shows up in the comparison.
    for (int i = 0; i < 1500; ++i)
        text += u"w" + std::u16string(1, (char16_t)(u'a' + i % 26)) + u" ";
    text += u"</c>end";
    const FrameId id = Make(text.c_str(), 0, {20, 200});
    const CtlTextMlSeamLayout layout = Layout(id);
    ASSERT_GT(layout.pieces.Count(), 1000u);
    std::string shown;
    // Above any real position, so the first piece passes the order check. The same value marks
    // that no piece has been seen yet.
    float lastTop = 1e9f;
    uint32_t lastLine = 0;
    for (const CtlTextMlSeamPiece& piece : layout.pieces) {
        // A blank at a run's end is drawn (invisible); those at the breaks are not.
        for (const char ch : Narrow(layout.text.Data() + piece.start, piece.chars))
            shown += ch == ' ' ? "" : std::string(1, ch);
        // Strictly lower each time, so no two pieces share a line, not even where one layout call
        // ends and the next begins.
        EXPECT_LT(piece.rect.y1, lastTop);
        EXPECT_TRUE(piece.line == lastLine + 1 || (piece.line == 0 && lastTop == 1e9f)) << piece.line;
        lastTop = piece.rect.y1;
        lastLine = piece.line;
    }
    // Built without blanks, as these were dropped from the shown text too. The comparison thus
    // does not depend on which line a blank falls to.
    std::string expected;
    for (int i = 0; i < 1500; ++i)
        expected += std::string("w") + (char)('a' + i % 26);
    EXPECT_EQ(expected + "end", shown);
}

TEST_F(CtlTextMlTest, BreaksParagraphsAndImagesTakeTheirPlaces) {
    const FrameId id = Make(u"a<br>b<p>c\nd<img=1><img=7>");
    HFrameImageList images = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {16, 16});
    CtlTextMlSetImageList(id, images, 2);
    // Closed before the layout is read, so the control must not depend on the test's own handle.
    HandleClose((HHandle)images);
    EXPECT_EQ("a|b|c|d|img1|img7", Pieces(id));
    const CtlTextMlSeamLayout layout = Layout(id);
    // Tops fall from line to line as y grows upwards, so the upper line's top minus the lower
    // one's is a positive step.
    const auto top = [&](uint32_t i) { return layout.pieces[i].rect.y1; };
    const float step = top(0) - top(1);
    EXPECT_GT(step, 0);
    // A paragraph leaves more room than a break.
    EXPECT_GT(top(1) - top(2), step);
    // A newline character in the mark-up moves down exactly as far as a br tag.
    EXPECT_EQ(step, top(2) - top(3));
    // The images follow the text on its line, a line high.
    const CtlTextMlSeamPiece& image = layout.pieces[4];
    EXPECT_EQ(top(3), image.rect.y1);
    EXPECT_EQ(layout.pieces[3].rect.x1, image.rect.x0);
    // The 16 x 16 picture is scaled to the line's height and keeps its proportions, so it stays
    // square.
    EXPECT_EQ(image.rect.y1 - image.rect.y0, image.rect.x1 - image.rect.x0);
    EXPECT_EQ(image.rect.x1, layout.pieces[5].rect.x0);
}

TEST_F(CtlTextMlTest, WithLinksOnlyTheMousePassesToTheFramesBelowElsewhere) {
    // Made before the text control and covering its place, so it lies underneath and gets whatever
    // the control lets through.
    Run("new below in parent at 0 0 1024 1024");
    const FrameId id = Make(u"text <a=3>link</a>", CTL_TEXTML_FRAME_LINKS_ONLY);
    TakeHeard();
    const std::string link = At(id, "link");
    const std::string text = At(id, "text");
    const std::vector<std::string> trace = Run("press 0 " + text + "; release 0 " + text);
    // The next line reads the first entry, so an empty trace has to end the test here.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(0u, trace[0].rfind("below:", 0)) << trace[0];
    // Over the link the control takes the press: the frame below only loses the hover.
    EXPECT_EQ((std::vector<std::string>{"below:over 0"}), Run("press 0 " + link + "; release 0 " + link));
    // Only the press on the link counts. The one on the plain text went to the frame below and
    // left no notification.
    EXPECT_EQ((std::vector<std::string>{"7 3 0"}), TakeHeard());
}

TEST_F(CtlTextMlTest, MissingBlocksAreFatal) {
    const FrameId id = Make(u"x");
    // A death test runs its statement in a child process, so the control is still whole for the
    // next two. The expected text names the pointer that was null.
    EXPECT_DEATH(FrameSendMessage(id, CTL_TEXTML_MSG_SET_COLOR_SLOT, nullptr, nullptr), "Assertion: color");
    EXPECT_DEATH(FrameSendMessage(id, CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, nullptr), "Assertion: buffer");
    EXPECT_DEATH(FrameSendMessage(id, CTL_TEXTML_MSG_GET_ANCHOR_TEXT, nullptr, nullptr), "Assertion: msg");
}

} // namespace

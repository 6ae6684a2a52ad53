// How the character client's tests hold it to a refusal: the record is
// dropped with the game connection, closed as damaged, one "refused" line
// names the reason, and the client's state is what it was before.
#pragma once

#include <gtest/gtest.h>

#include "game/char/charcliseam.h"

#include "net/gamelib/gcgame.h"
#include "tests/support/testgamesession.h"
#include "tests/support/testlog.h"

#include <cstdint>
#include <functional>
#include <string>

// push sends, on the session, what the client must refuse.
inline void ExpectCharCliRefused(CTestGameSession& session, const std::function<void()>& push,
                                 const std::string& reason) {
    const uint64_t before = ICharCliGetStateDigest();
    CTestLogCapture log;
    push();
    ASSERT_TRUE(session.Run([&] { return session.IsClosed(); }));
    EXPECT_EQ(GC_GAME_CLOSED_DAMAGED, session.ClosedReason());
    EXPECT_EQ(before, ICharCliGetStateDigest());
    EXPECT_EQ(1u, log.CountLines("refused")) << log.Text();
    EXPECT_EQ(1u, log.CountLines(reason)) << log.Text();
}

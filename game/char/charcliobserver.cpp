// The observer's focus: while the player watches a game, which teams are
// most interesting around the agent or map marker the server points at. A
// team's interest sums its members: one that is the focus itself or the
// player's chosen target counts 100, one near the focus 1, farther 0.5 and
// far 0.25. The frames hear the teams, most interesting first, now and every
// five seconds of agent time while there is a focus.
#include "game/char/charclichar.h"
#include "game/char/charcliint.h"
#include "game/char/charpool.h"

#include "game/agentview/agentview.h"

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t OBSERVER_RECOMPUTE_MS = 5000;
// The interest bands, compared squared: 1250 and 2000 units.
constexpr float OBSERVER_NEAR_SQ = 1562500.0f;
constexpr float OBSERVER_MIDDLE_SQ = 4000000.0f;
// Large enough to outweigh a crowd: a team without the focus or the target needs 100 members in
// the near band to equal one such member.
constexpr float OBSERVER_FOCUS_INTEREST = 100.0f;
// The character objects that count: those of class flags 0x10 and 0x20,
// those known in the game, and every player.
constexpr uint32_t OBSERVER_CHAR_FLAGS =
    CCharCliChar::FLAG_CLASS_4 | CCharCliChar::FLAG_CLASS_5 | CCharCliChar::FLAG_KNOWN_IN_GAME;

// One entry per distinct team token. The interest is meaningful only after IAddInterest has run;
// ICollectTeams starts each entry at 0.
struct TeamInterest {
    float interest;
    uint32_t teamToken;
};

} // namespace

class CCharCliObserver : public CAgentTimedObject {
public:
    // TIMERS is the number of timers, not a timer itself; it sizes m_due and is passed on when
    // scheduling.
    enum : uint32_t { TIMER_RECOMPUTE, TIMERS };

    void OnTimer() override;
    // Recomputes and, with a focus, broadcasts and re-arms: the teams' count,
    // 0 without a focus.
    uint32_t Recompute();
    void Reset();

    TArray<TeamInterest> m_teams = TArray<TeamInterest>(16); // by team token between recomputations
    // Bit i set means timer i is armed and m_due[i] holds its time; with the bit clear, the due
    // time is ignored by OnTimer.
    uint32_t m_timerFlags = 0;
    uint32_t m_due[TIMERS] = {};
    // The focus is either this agent or m_marker: setting one clears the other, and 0 in both
    // means no focus.
    AgentId m_agent = 0;
    uint32_t m_marker = 0;

private:
    void ICollectTeams();
    bool IGetFocus(Coord2f* focus) const;
    uint32_t ITeamLowerBound(uint32_t teamToken) const;
    TeamInterest* IFindTeam(uint32_t teamToken);
    void IAddInterest(const Coord2f& focus);
    void IBroadcast();
    void IRearm();
};

// Rebuilds the list from the players alone, so a team without a valid player agent gets no entry.
// Inserting at the lower bound keeps tokens ascending and unique: tokens 7, 3, 7 give [7], then
// [3, 7], and the last 7 is found at index 1 and skipped.
void CCharCliObserver::ICollectTeams() {
    m_teams.Clear();
    const CharCliContext* const context = ICharCliGetContext();
    for (const CharCliPlayer& player : context->players) {
        if (!player.agent || !AgentIsValid(player.agent))
            continue;
        const uint32_t teamToken = AgentGetTeamToken(player.agent);
        if (!teamToken)
            continue;
        const uint32_t index = ITeamLowerBound(teamToken);
        if (index == m_teams.Count() || m_teams[index].teamToken != teamToken)
            m_teams.Insert({0.0f, teamToken}, index);
    }
}

// The agent is tried first, then the marker. On false, focus is left unwritten, so the caller must
// not read it.
bool CCharCliObserver::IGetFocus(Coord2f* focus) const {
    if (m_agent && AgentIsValid(m_agent)) {
        AgentPoint point;
        AgentGetPosition(&point, m_agent);
        *focus = {point.position.x, point.position.y};
        return true;
    }
    // Marker 0 stands for none, so the entry at index 0 can't be a focus.
    if (!m_marker)
        return false;
    // The markers go with the map; a focus on one that went ends with it.
    const CharCliContext* const context = ICharCliGetContext();
    if (m_marker >= context->mapMarkers.Count())
        return false;
    const CharCliMapMarker& marker = context->mapMarkers[m_marker];
    *focus = {marker.x, marker.y};
    return true;
}

uint32_t CCharCliObserver::ITeamLowerBound(uint32_t teamToken) const {
    return ICharCliLowerBound(m_teams, &TeamInterest::teamToken, teamToken);
}

// Needs m_teams in token order. The result points into the array, so it must not be kept across an
// insert or a sort.
TeamInterest* CCharCliObserver::IFindTeam(uint32_t teamToken) {
    const uint32_t index = ITeamLowerBound(teamToken);
    return (index < m_teams.Count() && m_teams[index].teamToken == teamToken) ? &m_teams[index] : nullptr;
}

void CCharCliObserver::IAddInterest(const Coord2f& focus) {
    const AgentId manualTarget = AvGetManualTarget();
    for (const CCharCliChar* object = ICharCliGetContext()->chars.Head(); object;
         object = ICharCliGetContext()->chars.Next(object)) {
        if (!(object->m_flags & OBSERVER_CHAR_FLAGS) && !object->IsPlayer())
            continue;
        const AgentId agent = object->m_agent;
        if (!AgentIsValid(agent))
            continue;
        // Token 0 is never collected, so an agent without a team finds nothing here and is
        // skipped, as is one whose team has no player entry.
        TeamInterest* const team = IFindTeam(AgentGetTeamToken(agent));
        if (!team)
            continue;
        // An agent that is both focus and target still adds 100 once, and the distance bands are
        // skipped for it.
        if (agent == m_agent || (manualTarget && agent == manualTarget)) {
            team->interest += OBSERVER_FOCUS_INTEREST;
            continue;
        }
        AgentPlanePoint point;
        AgentGetPositionPlane(&point, agent);
        const float dx = point.x - focus.x;
        const float dy = point.y - focus.y;
        // Squares are compared to avoid a square root. An offset of (900, 1200) gives 2250000,
        // which is past the near limit but within the middle one, so it adds 0.5.
        const float distanceSq = dx * dx + dy * dy;
        if (distanceSq <= OBSERVER_NEAR_SQ)
            team->interest += 1.0f;
        else if (distanceSq <= OBSERVER_MIDDLE_SQ)
            team->interest += 0.5f;
        else
            team->interest += 0.25f;
    }
}

void CCharCliObserver::IBroadcast() {
    // The list arrives in token order, so the stable sort leaves teams of equal interest in
    // ascending token order and the result is repeatable.
    std::stable_sort(m_teams.begin(), m_teams.end(),
                     [](const TeamInterest& a, const TeamInterest& b) { return a.interest > b.interest; });
    TArray<uint32_t> tokens(16);
    tokens.SetCount(m_teams.Count());
    for (uint32_t i = 0; i < m_teams.Count(); ++i)
        tokens[i] = m_teams[i].teamToken;
    // The payload points into the local tokens array, which is gone once this function returns.
    const CharCliObservedTeams payload = {tokens.Count(), tokens.Data()};
    FrameBroadcast(UI_MSG_OBSERVED_TEAMS, &payload, nullptr);
    // Token order is restored because IFindTeam's search and the digest's order depend on it.
    std::sort(m_teams.begin(), m_teams.end(),
              [](const TeamInterest& a, const TeamInterest& b) { return a.teamToken < b.teamToken; });
}

void CCharCliObserver::IRearm() {
    CharTimerScheduleEarliest(this, m_timerFlags, TIMERS, m_due);
}

// The teams are collected even without a focus, so m_teams may hold entries of zero interest when
// 0 is returned. That path also disarms the timer and broadcasts nothing.
uint32_t CCharCliObserver::Recompute() {
    ICollectTeams();
    Coord2f focus;
    if (!IGetFocus(&focus)) {
        m_timerFlags = 0;
        IRearm();
        return 0;
    }
    for (TeamInterest& team : m_teams)
        team.interest = 0.0f;
    IAddInterest(focus);
    IBroadcast();
    m_timerFlags |= 1u << TIMER_RECOMPUTE;
    // Each call, whether from the timer or not, restarts the full interval from now.
    m_due[TIMER_RECOMPUTE] = AgentGetTime() + OBSERVER_RECOMPUTE_MS;
    IRearm();
    return m_teams.Count();
}

void CCharCliObserver::OnTimer() {
    ASSERT(IsLinked());
    const uint32_t currTime = AgentGetTime();
    const uint32_t bit = 1u << TIMER_RECOMPUTE;
    // The signed difference keeps the test right when the clock wraps: due 0x100 at time
    // 0xFFFFFF00 gives 512, so it is not yet due.
    if ((m_timerFlags & bit) && (int32_t)(m_due[TIMER_RECOMPUTE] - currTime) <= 0) {
        // Cleared first, so that the timer stays off unless Recompute finds a focus and arms it
        // again.
        m_timerFlags &= ~bit;
        Recompute();
    }
    IRearm();
    ASSERT(!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0));
}

// Drops the focus and the timer silently; no broadcast tells the frames.
void CCharCliObserver::Reset() {
    m_teams.Clear();
    m_timerFlags = 0;
    m_due[TIMER_RECOMPUTE] = 0;
    m_agent = 0;
    m_marker = 0;
    IRearm();
}

// The module's side ---------------------------------------------------------------------------------

CCharCliObserver* ICharCliObserverCreate() {
    return new CCharCliObserver();
}

void ICharCliObserverDestroy(CCharCliObserver* observer) {
    // The timed object leaves the queue as it goes.
    delete observer;
}

void ICharCliObserverReset(CCharCliObserver* observer) {
    observer->Reset();
}

// Writes the team count, two words per team in token order, then four words of state. The interest
// goes in as its raw float bits, so 0.5 and 0.25 stay distinct where a conversion to integer would
// make both 0.
void ICharCliObserverGetDigestWords(const CCharCliObserver* observer, TArray<uint32_t>* words) {
    words->Add(observer->m_teams.Count());
    for (const TeamInterest& team : observer->m_teams) {
        uint32_t interestBits = 0;
        static_assert(sizeof(interestBits) == sizeof(team.interest));
        memcpy(&interestBits, &team.interest, sizeof(interestBits));
        words->Add(interestBits);
        words->Add(team.teamToken);
    }
    words->Add(observer->m_timerFlags);
    words->Add(observer->m_due[CCharCliObserver::TIMER_RECOMPUTE]);
    words->Add(observer->m_agent);
    words->Add(observer->m_marker);
}

// Returns null on success, or the text of the failed condition with nothing changed. Agent 0
// passes and clears the focus, which makes Recompute stop the timer.
const char* ICharCliObserverApplyAgent(AgentId agent, bool select) {
    if (agent >= CHAR_AGENT_ID_LIMIT)
        return "agent < CHAR_AGENT_ID_LIMIT";
    CCharCliObserver* const observer = ICharCliGetContext()->observer;
    observer->m_agent = agent;
    observer->m_marker = 0;
    AvCharNotifyScore(agent);
    observer->Recompute();
    if (select)
        AvSetTarget(agent);
    return nullptr;
}

// Marker 0 is accepted even when the map has no markers, and clears the focus. Any other value
// must index an existing marker.
const char* ICharCliObserverApplyMarker(uint32_t marker) {
    CharCliContext* const context = ICharCliGetContext();
    if (marker && marker >= context->mapMarkers.Count())
        return "marker < markers.Count()";
    CCharCliObserver* const observer = context->observer;
    observer->m_agent = 0;
    observer->m_marker = marker;
    AvCharUpdateMarker(marker);
    observer->Recompute();
    AvSetTarget(0);
    return nullptr;
}

// More than a read: it recomputes, and with a focus it also broadcasts and postpones the next
// timed run.
uint32_t CharCliObserverGetState() {
    return ICharCliGetContext()->observer->Recompute();
}

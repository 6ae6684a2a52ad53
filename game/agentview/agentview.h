// The agent view: how agents show in the world (character models, effects,
// names over them) and the selected target.
//
// Until it is built the program links a stand-in that shows nothing; the
// tests of the modules that call it read the calls back (agentviewseam.h).
#pragma once

#include <cstdint>

using AgentId = uint32_t;

// The view of a monster agent, of its class; of a player agent, of its class
// and player id.
void AvCreateCharacter(AgentId agent, uint32_t classId);
void AvCreateCharacterEx(AgentId agent, uint32_t classId, uint32_t playerId);
// Removes the agent's view, when it has one.
void AvDestroyView(AgentId agent);
// Queues effect 3 on the character's view, with a value from the server.
void AvCharEffect03(AgentId agent, uint32_t value);
// Queues effect 8 on the character's view: its new relation to the player.
void AvCharEffect08(AgentId agent, uint32_t relation);
// Refreshes the agent's score marker.
void AvCharNotifyScore(AgentId agent);
// Whether the agent view layer is shown.
bool AvIsVisibleSet();
// Puts the display state the view keeps for the agent back to its defaults.
void AvAgentStateReset(AgentId agent);
// The party marks of every member of the parties, or of the agent, follow
// the party client.
void AvPartyRefreshAll();
void AvPartyRefreshAgent(AgentId agent);
// Selects the music of a map setting (0-22; a larger one does nothing).
void AvSetMusic(uint32_t setting);
// The player's selected target: set, or cleared with 0; and the agent the
// player chose as target by hand (0 when none).
void AvSetTarget(AgentId agent);
AgentId AvGetManualTarget();
// Refreshes the display of a map marker.
void AvCharUpdateMarker(uint32_t marker);

// Items lying in the world. The view of an item agent showing the item
// (replacing a view of another kind); the owner it shows (0 none); a
// refresh after the item's data changed; a pick-up by the agent (the view
// flies to it when it has a view, else goes at once); its removal (unless a
// pick-up still plays); and the agent the item comes from.
void AvCreateItem(AgentId agent, uint32_t itemId);
void AvItemSetOwner(AgentId agent, uint32_t owner);
void AvItemSetBagState(AgentId agent);
void AvItemUpdate(AgentId itemAgent, AgentId agent);
void AvDestroyItem(AgentId agent);
void AvItemSetModel(AgentId itemAgent, AgentId sourceAgent);

// Runs the function once the view's queued actions have played: at once
// when none is queued, else as an action behind them.
using AvActionCallback = void (*)();
void AvSetActionCallback(AvActionCallback callback);

// Gadgets: the view of a gadget agent of its class, and its removal; the
// launch animation; the team colour by colour id or by team token; a
// sequence of its model by the gadget's state (the state's bit 0 set, or
// clear); and its display value (0 or 1).
void AvCreateGadget(AgentId agent, uint32_t classIndex);
void AvDestroyGadget(AgentId agent);
void AvGadgetLaunch(AgentId agent);
void AvGadgetSetTeamColor(AgentId agent, uint32_t colorId);
void AvGadgetSetTeamColorEx(AgentId agent, uint32_t teamToken);
void AvGadgetPlaySequence(AgentId agent, uint32_t state);
void AvGadgetPlaySequenceEx(AgentId agent, uint32_t state);
void AvGadgetSetValue(AgentId agent, uint32_t value);

// The agent views' cinematic display mode, on and off.
void AvCineBegin();
void AvCineEnd();

// The shadow level of the agent views, 0 (none) to 4.
int32_t AvPrefGetShadow();
void AvPrefSetShadow(int32_t level);

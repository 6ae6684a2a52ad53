// Inside the game client: what the authentication side hands the game
// connection, and the game connection's seams for tests.
#pragma once

#include "net/gamelib/gcgame.h"

#include <cstdint>

// The login reply's ids, for every connect record from now on; null wipes
// them (logout).
void IGcSetLoginIds(const uint8_t ids[GC_GAME_LOGIN_IDS_BYTES]);
// The character id of the last map-server request, for the connect records
// from now on (the next map-server request replaces it); null clears it.
void IGcSetNextCharacterId(const uint8_t id[GC_GAME_CHARACTER_ID_BYTES]);

// Closes without notices and forgets the connect record, the ids and the
// settings (the end of each test). GcLogout, at a logout and at the
// program's quit, closes with the notices and keeps the settings.
void IGcGameShutdown();

// Material sets: the graphics materials model instances draw with, shared
// between the instances of one geometry and kept a while after their last
// user. The frame update sweeps them; a flush lets every unused one go with
// the built-in textures and materials they are made of.
#pragma once

#include <cstdint>

// Advances the sweep clock by elapsed model time (seconds x 100,000) and
// destroys the unused sets that have expired; a clock that would leave the
// signed 32-bit range starts again at 0 and destroys every unused set.
void ModelMaterialSweep(int32_t elapsed);

// Closes the built-in textures, materials and program, empties both effects
// tables and destroys every unused set whatever its age: the sets' start
// state, the material mode aside.
void ModelFlushTextures();

// The shore's grid as its data's lifetime sees it.
#pragma once

struct MapShore;

// The map's size in cells, the eye outside the map and the materials
// untried; the grid empty.
void IShoreGridInit(MapShore* shore);
// Releases every built cell's models and wave values.
void IShoreGridRelease(MapShore* shore);

// What the map world's tests replace: the steps of the per-frame update and
// render, the load and the preferences that reach other components. Each
// step is reported by its name (the call it makes, or will make once its
// component exists) with the values it passes, in the order the frame runs
// them; steps whose component is not built yet are reported and do nothing.
// The program never calls these.
#pragma once

#include "engine/map/map.h"

#include <cstdint>

// Receives every step; returning false keeps the step's own call from
// running (the test stands in for it). values may be null (count 0).
using IMapStepProc = bool (*)(void* param, const char step[], const float values[], uint32_t count);
// Null: steps run unobserved.
void IMapSetStepProc(IMapStepProc proc, void* param);

// Puts the process-wide preferences back to their start values.
void IMapResetPrefsForTest();

// The path queries' answers for the tests of the modules above the map,
// whose worlds have no path data: while set, MapFindPath, MapWalk,
// MapGetPathDistance and MapHasPathAt ask it first, with or without a map,
// and a query it answers (true) is the query's result.
class IMapPathAnswers {
public:
    virtual ~IMapPathAnswers() = default;
    virtual bool FindPath(const MapPoint& start, const MapPoint& goal, float maxDistance, uint32_t maxCount,
                          uint32_t* count, MapPoint points[]) = 0;
    virtual bool Walk(const MapPoint& start, const Coord2f& move, uint32_t flags, uint32_t maxCount,
                      uint32_t* count, MapPoint points[]) = 0;
    virtual bool GetPathDistance(const MapPoint& a, const MapPoint& b, float maxDistance, bool straightOnly,
                                 float* distance) = 0;
    virtual bool HasPathAt(const MapPoint& point, bool* onPath) = 0;
};
// Null: the map answers alone, as in the program.
void IMapSetPathAnswers(IMapPathAnswers* answers);

// The prop calls of the modules above the map, for their tests, whose maps
// have no props of those ids: while set, MapPropResetTexture,
// MapPropPlaySequence, MapPropSetColor, MapPropSetTextureCallback (its
// context, then 1 with a callback, 0 without), MapSetPropPathEnabled and
// MapSetPropSightMode report themselves first, by name, with the prop id and
// their further arguments in order, with or without a map; returning false
// keeps the call from running (the test stands in for it).
using IMapPropCallProc = bool (*)(void* param, const char call[], uint32_t propId, const double values[],
                                  uint32_t count);
// Null: the calls run unobserved, as in the program.
void IMapSetPropCallProc(IMapPropCallProc proc, void* param);

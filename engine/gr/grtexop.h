// Texture operations and texture flags: how a material's layers and stages
// sample and combine, shared by the materials and the driver. The driver
// reads them in stage records, so they are defined with the driver
// interface.
#pragma once

#include "engine/gr/grddi.h"

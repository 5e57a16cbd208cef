// Colour reduction for the GIF codec: the octree quantiser, the colour lookups,
// the ditherers, the row reader and writer, and the reduction driver.
#pragma once

#include "gif/reduce/BuildIndexedImage.h"
#include "gif/reduce/ColorLookup.h"
#include "gif/reduce/DIB.h"
#include "gif/reduce/Ditherers.h"
#include "gif/reduce/GIFException.h"
#include "gif/reduce/Octree.h"
#include "gif/reduce/ReductionSettings.h"

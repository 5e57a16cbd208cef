// Colour reduction for the GIF codec: the octree quantiser, the colour lookups,
// the ditherers, the row reader and writer, and the reduction driver.
#pragma once

#include "formats/gif/reduce/BuildIndexedImage.h"
#include "formats/gif/reduce/ColorLookup.h"
#include "formats/gif/reduce/DIB.h"
#include "formats/gif/reduce/Ditherers.h"
#include "formats/gif/reduce/GIFException.h"
#include "formats/gif/reduce/Octree.h"
#include "formats/gif/reduce/ReductionSettings.h"

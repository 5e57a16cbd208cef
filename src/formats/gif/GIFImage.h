// The GIF codec: the GIF image, its blocks and colour tables, LZW coding, and
// the colour reduction that turns true-colour images into frames.
#pragma once

#include "formats/gif/ColorMap.h"
#include "formats/gif/Extensions.h"
#include "formats/gif/GIFCommon.h"
#include "formats/gif/GIFGraphic.h"
#include "formats/gif/Items.h"
#include "formats/gif/LzwCoding.h"
#include "formats/gif/SubImage.h"
#include "formats/gif/reduce/ColorReduction.h"

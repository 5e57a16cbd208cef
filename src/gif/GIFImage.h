// The GIF codec: the GIF image, its blocks and colour tables, LZW coding, and
// the colour reduction that turns true-colour images into frames.
#pragma once

#include "gif/ColorMap.h"
#include "gif/Extensions.h"
#include "gif/GIFCommon.h"
#include "gif/GIFGraphic.h"
#include "gif/Items.h"
#include "gif/LzwCoding.h"
#include "gif/SubImage.h"
#include "gif/reduce/ColorReduction.h"

// The compression module of the readers: the block decoders that several
// readers share, and the Targa run-length packets.
#pragma once

#include "formats/shared/Decoders.h"
#include "formats/targa/TargaPackets.h"

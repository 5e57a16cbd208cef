// Image information: header probes, the process-wide image-info record and the
// description text built from it.
#pragma once

#include "info/HeaderProbes.h"
#include "info/ImageDescription.h"
#include "info/InfoImage.h"

namespace vantile {

using LireEntete1::DescribeImageFile;
using LireEntete1::InfoImage;
using LireEntete1::ProbeImageHeader;
using LireEntete1::TInfoImage;

} // namespace vantile

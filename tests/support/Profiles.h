// ICC profiles made with LittleCMS for the colour tests.
#pragma once

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace vantile::test {

// The profile's bytes; the profile is closed.
inline std::vector<uint8_t> Saved(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// A wide-gamut RGB space: the primaries of ProPhoto RGB, D50, gamma 1.8.
inline std::vector<uint8_t> WideGamutProfile() {
    const cmsCIExyYTRIPLE primaries{
        {0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    std::vector<uint8_t> bytes = Saved(cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves));
    cmsFreeToneCurve(gamma);
    return bytes;
}

} // namespace vantile::test

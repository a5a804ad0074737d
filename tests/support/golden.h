#pragma once
// Rendered frames compared with golden pictures kept as PNG files in the
// source tree.
//
// A golden picture is made by the project itself: run the test once with
// QX_UPDATE_GOLDEN=1 in the environment and the frame is written in place
// of the comparison; look at the picture before committing it. Without the
// variable the frame is compared with the picture, channel by channel, with
// a tolerance, so that another version of the software rasteriser (small
// shifts of edges, rounding of blends) does not fail the test while a
// missing or moved object does. A frame that fails is written to
// <temp>/qx-golden-failures/<name>.png for a look.
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct golden_tolerance {
    int channel = 40;                // a pixel differs when a channel differs by more than this
    double differing_share = 0.005;  // the share of pixels that may differ
    double mean = 2.0;               // the largest mean of the pixels' largest channel difference
};

// Writes px (w x h, 0xAARRGGBB, top row first; alpha ignored) as a PNG
// file, for a look at a frame; false when px is short or the file cannot
// be written.
bool write_png(const std::string& path, const std::vector<uint32_t>& px, int w, int h);

// Whether QX_UPDATE_GOLDEN is set (non-empty, not "0").
bool updating_goldens();

// Compares px (w x h, 0xAARRGGBB, top row first; alpha ignored) with the PNG
// at path, or writes it there while updating. Failures are reported
// through gtest with the counts found.
void expect_like_golden(const std::vector<uint32_t>& px, int w, int h, const std::string& path,
                        const golden_tolerance& tolerance = {});

}  // namespace testing_support

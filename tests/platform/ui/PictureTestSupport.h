#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/Bitmap.h"

namespace ui {

// Runs Debian's python3 (with PIL and numpy) on the script; the folder is its first argument. Returns
// what it printed, and fails the test when it does not exit with 0.
std::string runPython(const std::string& script, const std::filesystem::path& folder);

// A smooth picture, different in every channel, for codec round trips.
Bitmap gradientBitmap(int width, int height, bool withAlpha);

// The largest difference of one channel between two bitmaps of one size
// (255 when the sizes differ). Pixels transparent in both count as equal,
// whatever their colour bytes.
int largestDifference(const Bitmap& a, const Bitmap& b);

}  // namespace ui

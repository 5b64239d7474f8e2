// Pictures against ffmpeg's decode of the same DV frame.
#pragma once

#include <QImage>

#include <string>

namespace kova::test {

// The mean absolute difference per channel between picture's pixels and
// ffmpeg's decode of the first frame of the DV file at dvPath, scaled
// bilinearly to the picture's size (rawPath: a scratch file). 1e9 when
// ffmpeg fails.
double PictureError(const QImage& picture, const std::string& dvPath, const std::string& rawPath);

} // namespace kova::test

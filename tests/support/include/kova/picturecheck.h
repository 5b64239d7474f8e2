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
// ffmpeg's decode of that frame at size as RGB bytes, empty when ffmpeg
// fails: for a wait that compares many pictures with one frame.
std::string DecodeReference(const std::string& dvPath, QSize size, const std::string& rawPath);
// The difference against such a decode; 1e9 when its size does not match.
double PictureError(const QImage& picture, const std::string& raw);

} // namespace kova::test

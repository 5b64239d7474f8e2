// Checking a rendered effect file named in a project before the timeline
// takes it in place of rendering the effect again.
#pragma once

#include "media/nobufferingfile.h"

#include <memory>
#include <string>

namespace effectrender {

// The file opened for reading when it holds `records` rendered frames of the
// current standard: long enough, and its first and last records framed as
// the renderer writes them ("00db", the frame size). Otherwise nothing, and
// the effect is rendered again.
std::unique_ptr<CNoBufferingFile> OpenRenderedFile(const std::string& name, DWORD records);

} // namespace effectrender

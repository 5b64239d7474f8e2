// Checking a rendered effect file named in a project before the timeline
// takes it in place of rendering the effect again.
#pragma once

#include "media/enginemessages.h"
#include "media/nobufferingfile.h"

#include <memory>
#include <string>

namespace effectrender {

// The file opened for reading into opened when it holds `records` rendered
// frames of the current standard: long enough, and its first and last
// records framed as the renderer writes them ("00db", the frame size).
// Otherwise why not, and the effect is rendered again.
EngineResult OpenRenderedFile(const std::string& name, DWORD records, std::unique_ptr<CNoBufferingFile>& opened);

} // namespace effectrender

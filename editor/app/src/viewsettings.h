// The view's commands of the preview's split points, the timeline's
// thumbnail size and the engine's temporary files.
#pragma once

namespace ui {
class CommandRouter;
}

namespace koedit {

class CTrelmView;

inline constexpr const char* kClearTempFilesQuestion = "This will clear all temporary files.\nContinue?";

void RouteViewSettings(ui::CommandRouter& commands, CTrelmView& view);

} // namespace koedit

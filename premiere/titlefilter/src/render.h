// Drawing a title: the editor's frame (selector 0) and the playback
// module's YUY2 frame (selector -1). Both take the record's parameter block
// up and write it back.
#pragma once

#include "loader.h"
#include "params.h"

#include "prhost/filterrecords.h"

// 720 x 480, 720 x 576, 856 x 480 or 1024 x 576.
bool SupportedFrameSize(int width, int height);
// The project's frame size when it and its pixel format can be drawn.
bool ProjectFrame(const FilterCallRecord& record, int& width, int& height);

void RenderTitleFrame(TitleFilterApp& app, FilterCallRecord& record, TitleMotionParams& params);
void RenderRealtimeTitle(TitleFilterApp& app, FilterCallRecord& record, TitleMotionParams& params);

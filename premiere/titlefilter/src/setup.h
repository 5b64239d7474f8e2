// Selector 1: the parameter block created or refreshed, then the property
// sheet; and the search of the frame's segment tree for the clip the filter
// is applied to.
#pragma once

#include "loader.h"

#include "prhost/filterrecords.h"

// 0, or 1 when the user cancels the sheet.
short RunTitleSetup(TitleFilterApp& app, FilterCallRecord& record);

// The path of the last clip under this filter (switched on, applying to its
// input) into path; path keeps what it held when nothing matches.
void FindTitleClipPath(const HostSegmentList* segments, char (&path)[260]);

// The capture lists' readers as fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>

// A batch list (.cbl), read in either standard, written and read back.
int FuzzBatchList(const std::uint8_t* data, std::size_t size);
// A tape index list (.rnl) as KoNavi opens it (thumbnails decoded, the list
// saved again) and as the batch list imports it, on an NTSC board with
// drop-frame time codes and on a PAL board.
int FuzzIndexList(const std::uint8_t* data, std::size_t size);

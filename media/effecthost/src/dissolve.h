// The host's own cross-fade: a FunctionControl entry with two variants, the
// default transition name in English and in Japanese, no parameter block and
// no settings dialog.
#pragma once

#include <cstdint>

std::int32_t DissolveFunctionControl(std::int32_t variant, std::int32_t code, void* data);

// The project file and the clip lists the editor imports, as fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>

// A project (.dvc): read, handed to a timeline engine as a project opens
// (which reads the effect section a second time, its transitions and
// titles), and written again.
int FuzzProject(const std::uint8_t* data, std::size_t size);
// A play list (.pls) as the editor imports it and as KoVideo reads it.
int FuzzPlayList(const std::uint8_t* data, std::size_t size);
// The smart playback list msp.dvc as the editor imports it and as KoVideo
// reads it.
int FuzzSmartPlayList(const std::uint8_t* data, std::size_t size);

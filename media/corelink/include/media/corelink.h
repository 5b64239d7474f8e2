// Hands the device library's exports to the engine: what a program that
// links the device library calls once at start-up.
#pragma once

void BindEngineToDeviceLibrary();

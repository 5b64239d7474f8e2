// The library's state (one output file at a time per process) and what its
// sources share.
#pragma once

#include "asfstream.h"
#include "wmvcore.h"

#include <string>
#include <vector>

namespace asfstream {

struct ModuleState {
    IWMProfileManager* manager = nullptr;
    IWMWriter* writer = nullptr;
    IWMWriterAdvanced* advanced = nullptr;
    IWMProfile* profile = nullptr;
    IWMInputMediaProps* audioProps = nullptr;
    DWORD audioInput = 0;
    IWMInputMediaProps* videoProps = nullptr;
    DWORD videoInput = 0;
    std::vector<ProfileEntry> profiles;
};

ModuleState& State();

// The file names and texts of the records are in the system's code page
// (UTF-8 here); the runtime takes wide text. False when the text does not
// convert or (for names) is longer than 1023 characters.
bool ToWide(const char* text, std::wstring* wide, std::size_t limit = 1023);
// Wide text into a field of size bytes, cut to whole characters and ended.
void ToField(const std::wstring& wide, char* field, std::size_t size);

// Selectors.
int OpenDestination();
int CloseDestination();
int SetUpFile(DestinationSetup& setup);
int EndFile();
int FilterProfiles(DestinationRecord& record);
int IndexFile(const char* name);
int WriteAttributes(DestinationAttributes& attributes);
int ReadAttributes(DestinationAttributes& attributes);

} // namespace asfstream

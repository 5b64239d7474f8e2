// The two exports: the selectors, and the messages of the result codes.
#include "state.h"

#include "platform/language.h"

#include <cstring>

namespace asfstream {

namespace {

// Routes each selector of the control export to the function that does the work and turns result
// codes into text for the user. The control call passes along the part of the record its selector
// needs, and results come back in that same record. Sample buffers are handled here: one selector
// allocates a sample from the open writer, another releases it. The message export needs no open
// module.
int AllocateSample(DestinationRecord& r)
{
    ModuleState& s = State();
    BYTE* buffer = nullptr;
    DWORD length = 0;
    INSSBuffer* sample = nullptr;
    if (!s.writer || FAILED(s.writer->AllocateSample(r.sample.size, &sample)))
        return kVsNoBuffer;
    // The record has not taken the sample yet, so it must be released here or it would leak.
    if (FAILED(sample->GetBufferAndLength(&buffer, &length))) {
        sample->Release();
        return kVsNoBuffer;
    }
    // The requested size is replaced by the length the buffer reports. The record now owns the
    // sample until ReleaseSample.
    r.sample.size = length;
    r.sample.sample = sample;
    r.sample.buffer = buffer;
    return kVsOk;
}

// Clearing both pointers makes a second call harmless and leaves no pointer into a released
// buffer.
int ReleaseSample(DestinationRecord& r)
{
    if (r.sample.sample)
        r.sample.sample->Release();
    r.sample.sample = nullptr;
    r.sample.buffer = nullptr;
    return kVsOk;
}

// Both texts must be present, since the chosen one is measured with strlen.
struct Message {
    const char* english;
    const char* german;
};

// Messages 1 to 6.
const Message kMessages[] = {
    {"Your WindowsMedia installation is unable to execute the required tasks. Please check your file, reboot your "
     "computer or  reinstall the Application.",
     "Ihre WindowsMedia Installation kann die erforderlichen Operationen nicht durchführen. Bitte überprüfen Sie Ihre "
     "Video Datei, starten Sie Ihren Computer neu oder installieren Sie dieses Program erneut."},
    {"The streaming file could not be written correctly. Please check the result carefully. In case of an error, "
     "please re-encode the file.",
     "Die Streaming Video Datei konnte nicht korrekt geschrieben werden. Bitte überprüfen Sie das Ergebniss "
     "sorgfältig und wiederholen Sie die Konvertierung gegebenenfalls."},
    {"The file can not be encoded with the settings you selected. Please change your encoding settings.",
     "Die Streaming Video Datei konnte nicht mit den von Ihnen gewählten Einstellungen erstellt werden. Bitte "
     "verändern Sie die Einstellungen."},
    {"The audio content of your source can not be converted. Please verify the compliance of your source.",
     "Der Audio Teil Ihrer Video Datei konnte nicht konvertiert werden. Bitte überprüfen Sie Ihre Quell-Datei."},
    {"The video content of your source can not be converted. Please verify the compliance of your source.",
     "Das Video Ihrer Video Datei konnte nicht konvertiert werden. Bitte überprüfen Sie Ihre Quell-Datei."},
    {"The system is running low on memory, the encoding can not be performed. Please reboot your computer.",
     "Das System hat keinen Zugriff auf freien Speicher. Bitte starten Sie Ihren Computer erneut."},
};

// The message of each code from 16 to 28.
constexpr int kMessageOfCode[] = {1, 1, 2, 2, 2, 3, 3, 1, 4, 5, 6, 1, 1};

} // namespace

} // namespace asfstream

using namespace asfstream;

int VSDestinationControl(unsigned selector, DestinationRecord* record)
{
    // Selector 6 has no operation. With it and everything above 11 refused here, the default case
    // below stands for 11 alone.
    if (selector > 11 || selector == 6)
        return kVsUnsupported;
    // Only opening and closing work without a record.
    if (!record)
        return selector == 1 ? OpenDestination() : selector == 2 ? CloseDestination() : kVsComponent;
    switch (selector) {
    case 0:
        record->info.flags = 7;
        record->info.extension = "asf";
        return kVsOk;
    case 1: return OpenDestination();
    case 2: return CloseDestination();
    case 3: return SetUpFile(record->setup);
    case 4: return EndFile();
    case 5: return IndexFile(record->indexName);
    case 7: return AllocateSample(*record);
    case 8: return ReleaseSample(*record);
    case 9: return FilterProfiles(*record);
    case 10: return WriteAttributes(record->attributes);
    default: return ReadAttributes(record->attributes);
    }
}

// Returns the number of bytes written without the NUL, or 0, leaving the buffer untouched, for an
// unknown code or an unusable buffer.
int VSGetErrorMsg(char* buffer, int size, unsigned code)
{
    if (code < 16 || code > 28 || !buffer || size <= 0)
        return 0;
    // Message numbers count from 1. Code 21 reads element 5, which is 3, and so selects the third
    // message, about the encoding settings.
    const Message& m = kMessages[kMessageOfCode[code - 16] - 1];
    const char* text = MessagesLanguageIs("de") ? m.german : m.english;
    // Cuts the text to leave room for the NUL: a size of 10 takes at most 9 bytes.
    const std::size_t length = std::min(std::strlen(text), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    return static_cast<int>(length);
}

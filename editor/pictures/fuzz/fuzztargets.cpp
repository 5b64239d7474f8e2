/*
 * Writes the fuzzer's bytes to a temporary file and sends them through both ways of reading a
 * still, chosen by the extension the file is renamed to. Results and messages are dropped, since
 * only a crash or a sanitizer report counts.
 */
#include "fuzztargets.h"

#include "kova/fuzzinput.h"
#include "koedit/binframes.h"
#include "koedit/dib.h"
#include "media/avithread.h"

#include <QImage>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace koedit;

int FuzzStillPicture(const std::uint8_t* data, std::size_t size)
{
    const std::string path = kova::WriteFuzzInput("fuzz-still-", data, size);
    if (path.empty())
        return 0;
    struct Reading {
        const char* extension;
        FrameFormat format;
    };
    for (const Reading& r : {Reading{".bmp", {false, false, false}}, Reading{".png", {true, true, false}}}) {
        const std::string named = path + r.extension;
        if (std::rename(path.c_str(), named.c_str()) != 0)
            break;
        std::string error;
        const std::vector<BYTE> dib = LoadStillDib(named, error);
        if (!dib.empty())
            DibImage(dib.data());
        CAVIThread reader;
        std::vector<BYTE> frame(r.format.FrameSize());
        // EncodeStillFrame gives up on any text in error, even after a good load, so it must start
        // empty.
        error.clear();
        EncodeStillFrame(named, frame.data(), r.format, reader, error);
        std::rename(named.c_str(), path.c_str());
    }
    unlink(path.c_str());
    return 0;
}

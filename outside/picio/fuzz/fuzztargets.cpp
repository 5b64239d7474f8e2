/*
 * Writes the input to a file, runs it through both picio readers, the alpha picture with a stretch
 * to 32 x 24 and the 24-bit DIB, then deletes the file.
 */
#include "fuzztargets.h"

#include "kova/fuzzinput.h"
#include "picio.h"

#include <unistd.h>

int FuzzPicio(const std::uint8_t* data, std::size_t size)
{
    // A function static, so the library is started once and stays started across inputs.
    static const bool ready = IMG_Initialize() != 0;
    if (!ready)
        return 0;
    const std::string path = kova::WriteFuzzInput("fuzz-picio-", data, size);
    if (path.empty())
        return 0;
    if (IMG_Image* image = IMG_Create()) {
        if (IMG_Load(image, path.c_str())) {
            if (IMG_Image* small = IMG_Create()) {
                if (IMG_SetSize(small, 32, 24))
                    IMG_StretchARGB(small, image);
                IMG_Destroy(small);
            }
        }
        IMG_Destroy(image);
    }
    if (BYTE* dib = IMG_Load_DIB(path.c_str(), 24))
        IMG_FreeDIB(dib);
    unlink(path.c_str());
    return 0;
}

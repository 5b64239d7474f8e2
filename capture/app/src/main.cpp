// KoVideo, the capture and playback application.
#include "videoapp.h"

int main(int argc, char** argv)
{
    kovideo::VideoApp app;
    return app.Run(argc, argv);
}

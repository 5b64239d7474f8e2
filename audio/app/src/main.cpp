// KoAudio, the audio recorder.
#include "audioapp.h"

int main(int argc, char** argv)
{
    koaudio::AudioToolApp app;
    return app.Run(argc, argv);
}

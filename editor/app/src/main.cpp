// KoEdit, the DV editor.
#include "editorapp.h"

int main(int argc, char** argv)
{
    koedit::EditorApp app;
    return app.Run(argc, argv);
}

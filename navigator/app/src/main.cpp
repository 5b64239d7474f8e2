// KoNavi, the tape navigator.
#include "naviapp.h"

int main(int argc, char** argv)
{
    navi::NavigatorApp app;
    return app.Run(argc, argv);
}

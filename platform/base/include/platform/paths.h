// Where the suite keeps its per-user files on this system.
#pragma once

#include <string>

// The runtime folder for sockets, shared sections and logs:
// $KOVA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/kova, else /tmp/kova-<uid>.
// Created with mode 0700 when missing; empty when it cannot be made private.
std::string KovaRuntimeDir();

// The folder that stands for the Windows directory (tirvane.ini, the
// applications' profiles, the registry file): $KOVA_WINDIR, else
// $XDG_CONFIG_HOME/tirvane, else $HOME/.config/tirvane. Created when missing.
std::string KovaWinDir();

// Where the suite keeps its per-user files on this system.
#pragma once

#include <string>

// The runtime folder for sockets, shared sections and logs:
// $KOVA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/kova, else /tmp/kova-<uid>.
// Created with mode 0700 when missing. A folder that is not this user's
// alone (another's, or open to others like /tmp) is never changed: the
// private folder kova-<uid> inside it is used (made when missing). Empty,
// with the reason in *error, when no private folder can be had.
std::string KovaRuntimeDir(std::string* error = nullptr);

// The folder that stands for the Windows directory (tirvane.ini, the
// applications' profiles, the registry file): $KOVA_WINDIR, else
// $XDG_CONFIG_HOME/tirvane, else $HOME/.config/tirvane. Created when missing.
std::string KovaWinDir();

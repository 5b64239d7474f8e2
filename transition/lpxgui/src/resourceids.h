// Ids of LpxGui's own dialogs, controls, strings and pictures.
#pragma once

namespace lpxgui {

// Dialog templates.
constexpr int kSettingsDialog = 101;
constexpr int kKeyFramePage = 103;
constexpr int kTileTab = 105;
constexpr int kTilePanel = 111;
constexpr int kCentrePanel = 112;
constexpr int kNameDialog = 115;

// The settings dialog.
constexpr int kIdTabs = 1000;
constexpr int kIdUseVideo = 1008;
constexpr int kIdPreview = 1009;
constexpr int kIdActualDuration = 1010;
constexpr int kIdOverScan = 1011;

// The key-frame page.
constexpr int kIdReverse = 1000;
constexpr int kIdProgressEdit = 1005;
constexpr int kIdPreviousKey = 1009;
constexpr int kIdDelete = 1010;
constexpr int kIdErase = 1011;
constexpr int kIdGraph = 1012;
constexpr int kIdTimeSpin = 1013;
constexpr int kIdProgressSpin = 1014;
constexpr int kIdShape = 1015;
constexpr int kIdSave = 1016;
constexpr int kIdNextKey = 1017;
constexpr int kIdCreate = 1018;
constexpr int kIdTimeEdit = 1019;
constexpr int kIdShapeCommand = 1020; // pop-up menu: 1020 to 1023, the four shapes
constexpr int kIdPresets = 1025;

// The tile panel and tab.
constexpr int kIdTilesAcrossEdit = 1001;
constexpr int kIdTilesAcrossSpin = 1002;
constexpr int kIdTilesDownEdit = 1003;
constexpr int kIdTilesDownSpin = 1004;

// The centre panel.
constexpr int kIdCentreReset = 1005;
constexpr int kIdCentreXEdit = 1009;
constexpr int kIdCentreYEdit = 1010;
constexpr int kIdCentreXSpin = 1011;
constexpr int kIdCentreYSpin = 1013;
constexpr unsigned kCentreShowPoint = 0x0400 + 200; // 1224: show the point's current values

// The preset name dialog.
constexpr int kIdPresetName = 1026;

// Strings.
constexpr int kStringTile = 1;
constexpr int kStringKeyFrame = 2;
constexpr int kStringSine = 3;
constexpr int kStringLinear = 4;
constexpr int kStringAccelerate = 5;
constexpr int kStringDecelerate = 6;
constexpr int kStringEraseCaption = 7;
constexpr int kStringEraseText = 8;

// Pictures.
constexpr int kIconPreviousKey = 107;
constexpr int kIconNextKey = 108;
constexpr int kBitmapBorder = 110;

} // namespace lpxgui

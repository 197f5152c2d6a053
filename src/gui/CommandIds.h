#pragma once
// Every user action is a command with a 16-bit id; menus, accelerators, toolbar, panels,
// tray and the single-instance hand-over all send these to the main window.

namespace mirolvanta::gui::cmd {

inline constexpr int kViewLargeIcons = 102;
inline constexpr int kViewDetails = 103;
inline constexpr int kViewSmallIcons = 104;
inline constexpr int kViewList = 105;
inline constexpr int kSortFirst = 106;  // 106-110: sort by column 0-4
inline constexpr int kSortLast = 110;
inline constexpr int kNewWindow = 32771;
inline constexpr int kShred = 32775;
inline constexpr int kUnlock = 32776;
inline constexpr int kLock = 32777;
inline constexpr int kChangePassword = 32781;
inline constexpr int kProductInfo = 32794;
inline constexpr int kCompanyInfo = 32795;
inline constexpr int kSupport = 32796;
inline constexpr int kAbout = 32797;
inline constexpr int kFeedback = 32800;
inline constexpr int kTipsPanel = 32801;
inline constexpr int kVideoTutorials = 32802;
inline constexpr int kTrayOpen = 32807;
inline constexpr int kTrayWebSite = 32808;
inline constexpr int kHandOver = 32809;
inline constexpr int kVerify = 32810;
inline constexpr int kRekey = 32811;
inline constexpr int kExit = 57665;
inline constexpr int kStatusBar = 59393;
inline constexpr int kRefresh = 59395;

}  // namespace mirolvanta::gui::cmd

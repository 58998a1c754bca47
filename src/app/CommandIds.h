#pragma once

// Command ids of the menus, toolbars and accelerators. Each QAction carries its id in
// QAction::data(), so handlers and update handlers find an action by the command it sends.

inline constexpr int ID_AUTOPLAY = 32795;     // 連続再生
inline constexpr int ID_END_AUTOPLAY = 32796; // 連続再生の終了

inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_MRU_FILE1 = 57616; // first recent-file entry; the placeholder while empty
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_HELP_CONTENTS = 57670;

inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

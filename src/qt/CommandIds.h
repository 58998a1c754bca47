#pragma once

// Command ids of the menus, toolbars and accelerators. Each QAction carries its id in
// QAction::data(), so handlers and update handlers find an action by the command it sends.

inline constexpr int ID_SAVE_SETTINGS = 32771; // 保存画像の設定
inline constexpr int ID_SAVE_IMAGES = 32772;   // 画像の保存
inline constexpr int ID_PLAY = 32773;
inline constexpr int ID_STOP = 32774;
inline constexpr int ID_REPEAT = 32775;
inline constexpr int ID_NEXT = 32776;
inline constexpr int ID_PREV = 32777;
inline constexpr int ID_FIRST = 32778;
inline constexpr int ID_LAST = 32779;
inline constexpr int ID_ZOOM_100 = 32780;
inline constexpr int ID_GLASS = 32781;
inline constexpr int ID_INVERT = 32782;
inline constexpr int ID_ZOOM_75 = 32785;
inline constexpr int ID_ZOOM_200 = 32786;
inline constexpr int ID_ZOOM_150 = 32787;
inline constexpr int ID_ZOOM_50 = 32789;
inline constexpr int ID_OPTIONS = 32790;
inline constexpr int ID_ABORT_SAVE = 32791;
inline constexpr int ID_SAVE_CONTOUR = 32793;
inline constexpr int ID_AUTOPLAY = 32795;     // 連続再生
inline constexpr int ID_END_AUTOPLAY = 32796; // 連続再生の終了

inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_MRU_FILE1 = 57616; // first recent-file entry; the placeholder while empty
inline constexpr int kRecentFileCount = 4;
inline constexpr int ID_WINDOW_ARRANGE = 57649;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_HELP_CONTENTS = 57670;

inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;

// Status bar panes, updated like commands.
inline constexpr int ID_PANE_FRAME = 101;       // フレームNo
inline constexpr int ID_PANE_SIZE = 102;        // 表示画面のサイズ
inline constexpr int ID_PANE_FRAME_TOTAL = 103; // the number of frames, beside the frame number
inline constexpr int ID_PANE_SAVING = 106;      // 保存フレーム／最終フレーム

// Menu and toolbar resources.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_MOVIE = 129;
inline constexpr int IDR_GIF = 130;
inline constexpr int IDR_BMP = 131;
inline constexpr int IDR_PINO = 132;
inline constexpr int IDR_PLAY_TOOLBAR = 130;
inline constexpr int IDR_MAIN_TOOLBAR = 131;

// Window timers.
inline constexpr int IDT_PLAY = 103;
inline constexpr int IDT_SAVE = 104;
inline constexpr int IDT_PLAY_MOVIE = 105;
inline constexpr int IDT_EXPORT = 107;
inline constexpr int IDT_AUTOPLAY = 108;
inline constexpr int IDT_ABOUT_ICON = 109;

#pragma once

// Each runs one QTest class and returns its exit status; main runs them all in one application.
int RunMainFrameTests(int argc, char** argv);
int RunLocalizationTests(int argc, char** argv);
int RunAppTests(int argc, char** argv);
int RunGifViewTests(int argc, char** argv);
int RunBmpViewTests(int argc, char** argv);
int RunPinoViewTests(int argc, char** argv);
int RunTarvoViewTests(int argc, char** argv);
int RunDialogTests(int argc, char** argv);
int RunSaveTests(int argc, char** argv);
int RunSaveSettingsTests(int argc, char** argv);
int RunOpenCloseCyclesTests(int argc, char** argv);
int RunAutoPlayTests(int argc, char** argv);
int RunScaledDrawTests(int argc, char** argv);

#pragma once

// Each runs one QTest class and returns its exit status; main runs them all in one application.
int RunMainFrameTests(int argc, char** argv);
int RunLocalizationTests(int argc, char** argv);

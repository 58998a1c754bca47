#pragma once

// The save tests' fixture: a GIF view whose save dialogs a test answers, and readers of what it wrote.

#include "GiflibFiles.h"
#include "GuiFixtures.h"

#include "dialogs/ColorSelectDlg.h"
#include "dialogs/GifAnimePage.h"
#include "dialogs/OverwriteDlg.h"
#include "dialogs/SaveSettingsDlg.h"
#include "documents/GifDoc.h"
#include "documents/Palette.h"
#include "output/PinoExport.h"
#include "output/SaveCommand.h"
#include "qt/CommandIds.h"
#include "views/BmpView.h"
#include "views/GifView.h"
#include "views/ViewSaver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <fstream>
#include <iterator>

namespace save_test {

using namespace gui_test;

// Answers the save dialogs as a user would, and records what they were shown.
struct FakeSaveDialogs : SaveDialogs {
    QString path;
    int filterIndex = 1;
    bool cancelFile = false;
    bool overwriteOk = true;
    int32_t overwriteChoice = 0;
    int fileAsked = 0;
    int overwriteAsked = 0;
    int32_t overwriteOpenedWith = -1;
    QString shownFilter;
    QString shownName;
    bool abandon = true; // the answer to closing during a save
    int abandonAsked = 0;

    bool AskAbandonSave(QWidget*) override {
        ++abandonAsked;
        return abandon;
    }

    bool GetSaveFileName(QWidget*, const QString& filter, const QString& initialName, QString& chosen,
                         int& index) override {
        ++fileAsked;
        shownFilter = filter;
        shownName = initialName;
        if (cancelFile)
            return false;
        chosen = path;
        index = filterIndex;
        return true;
    }
    QString contourPath;
    QString shownContourName;
    bool GetContourFileName(QWidget*, const QString& initialName, QString& chosen) override {
        shownContourName = initialName;
        chosen = contourPath;
        return !contourPath.isEmpty();
    }
    bool AskOverwrite(QWidget*, int32_t& choice) override {
        ++overwriteAsked;
        overwriteOpenedWith = choice;
        if (!overwriteOk)
            return false;
        choice = overwriteChoice;
        return true;
    }
    // Plays the user's part in a dialog without its modal loop: shows it, acts, ends it.
    std::function<void(QDialog&)> onExec;
    int Exec(QDialog& dialog) override {
        dialog.show();
        if (onExec)
            onExec(dialog);
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }
};

inline std::string ReadBytes(const std::string& path) {
    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A GIF view on count frames of 8 x 6, frame i in colour i + 1, at 100 %.
struct SavingGif {
    AppFixture fixture;
    FakeSaveDialogs dialogs;
    CGifView* view = nullptr;
    QString source;

    explicit SavingGif(int count = 10) {
        source = fixture.Write(MakeCountingGif(8, 6, count), "anim.gif");
        if (fixture.started && fixture.app->OpenDocumentFile(source))
            view = fixture.ActiveView<CGifView>();
        if (view)
            view->Saver().SetDialogs(&dialogs);
    }
    CGifDoc& Doc() const { return view->GetGifDoc(); }
    bool Enabled(int id) const {
        fixture.Frame().UpdateCommandUi();
        return fixture.Frame().Actions().Get(id)->isEnabled();
    }
    QString Pane() const {
        fixture.Frame().UpdateCommandUi();
        return fixture.Frame().Pane(ID_PANE_SAVING)->text();
    }
    // Saves to name with the filter, then runs the job's steps by hand.
    void Save(const std::string& name, int filter = 1) {
        dialogs.path = QString::fromStdString(fixture.dir.File(name));
        dialogs.filterIndex = filter;
        fixture.Frame().SendCommand(ID_SAVE_IMAGES);
    }
    void RunSteps(int steps = 1000) {
        for (int i = 0; i < steps && view->Saver().IsSaving(); ++i)
            view->OnTimer(IDT_SAVE);
    }
    std::string File(const std::string& name) const { return fixture.dir.File(name); }
};

// The first pixel's colour of each decoded frame.
inline std::vector<RgbQuad> FirstPixels(const testing_support::GiflibFile& gif) {
    std::vector<RgbQuad> colors;
    for (const auto& frame : gif.frames)
        colors.push_back(frame.colors.at(frame.pixels.at(0)));
    return colors;
}

// Types text into an edit box and moves the focus away, as the page takes numbers.
inline void TypeAndLeave(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
}

inline QPushButton* Button(QWidget& parent, int id) {
    return parent.findChild<QPushButton*>(QStringLiteral("Control%1").arg(id));
}

inline bool SamePalette(const RgbQuad* a, const RgbQuad* b) {
    for (int i = 0; i < 256; ++i)
        if (a[i].rgbRed != b[i].rgbRed || a[i].rgbGreen != b[i].rgbGreen || a[i].rgbBlue != b[i].rgbBlue)
            return false;
    return true;
}

inline bool SameColor(const RgbQuad& a, QRgb b) {
    return a.rgbRed == qRed(b) && a.rgbGreen == qGreen(b) && a.rgbBlue == qBlue(b);
}

} // namespace save_test

#pragma once

#include <QTextBrowser>

// The help window: the program's own help pages, opened at their contents.
class CHelpWindow : public QTextBrowser {
    Q_OBJECT

public:
    explicit CHelpWindow(QWidget* parent = nullptr);

    void ShowContents();
};

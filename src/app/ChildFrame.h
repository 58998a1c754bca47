#pragma once

#include <QMdiSubWindow>

#include <functional>
#include <memory>

class CFrameDoc;
class CFrameView;

// The child window of one document in the main window's MDI area. It owns the document; its view
// sits in its widget. Closing the window closes the document.
class CChildFrame : public QMdiSubWindow {
    Q_OBJECT

public:
    CChildFrame(std::unique_ptr<CFrameDoc> document, int menuId, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CFrameDoc& GetDocument() const { return *m_pDocument; }
    CFrameView* GetView() const { return m_pView; }
    void SetView(CFrameView* view);
    // The menu resource shown while this window is active.
    int MenuId() const { return m_nMenuId; }

    // Called once the document is closed, before the window goes.
    std::function<void(CChildFrame&)> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CloseDocument();
    // During a save: whether the user chose to abandon it (which is then done); true when none runs.
    bool AbandonSaveToClose();

    std::unique_ptr<CFrameDoc> m_pDocument;
    CFrameView* m_pView = nullptr;
    int m_nMenuId;
    bool m_bClosed = false;
    bool m_bAsking = false; // the question before abandoning a save is open
};

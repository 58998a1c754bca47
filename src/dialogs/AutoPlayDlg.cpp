/*
 * Lets the user gather a list of files and a zoom for continuous play. The constructor fills the
 * controls from m_files and m_nZoom, the buttons change only the controls, and accept writes the
 * result back, so cancelling leaves both values as they were. The file chooser is reached through
 * AutoPlayDialogs, so another implementation can be passed in.
 */
#include "dialogs/AutoPlayDlg.h"

#include "qt/DialogLooks.h"
#include "qt/FileFilters.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Labels and patterns alternate, separated by '|', and a double '|' ends the list. A pattern may
// hold several wildcards separated by ';'.
const char kAutoPlayFilter[] =
    "すべての画像ﾌｧｲﾙ (*.mpg;*.mov;*.avi;*.gif;*.bmp)|*.mpg;*.mov;*.avi;*.gif;*.bmp|MPEG File "
    "(*.mpg)|*.mpg|Quick Time Movie (*.mov)|*.mov|Video for Windows (*.avi)|*.avi|Gif File "
    "(*.gif)|*.gif|ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)|*.bmp|すべてのﾌｧｲﾙ (*.*)|*.*||";

namespace {

// The position in this list is the zoom value that is stored, for example 3 for 150%. Reordering
// the entries would change what existing values mean.
constexpr const char* kZoomTexts[] = {"50%", "75%", "100%", "150%", "200%", "ﾌﾙｽｸﾘｰﾝ"};

class CProgramAutoPlayDialogs : public AutoPlayDialogs {
public:
    bool GetOpenFileNames(QWidget* parent, const QString& filter, QStringList& paths) override {
        // The chosen names come back as a list: there is no fixed name buffer that could run short.
        QFileDialog dialog(parent);
        SizeFileDialog(dialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(OpenDialogNameFilters(filter));
        // Cancelling returns before paths is assigned, so the caller's list stays as it was.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        paths = dialog.selectedFiles();
        return true;
    }
    int Exec(CAutoPlayDlg& dialog) override { return dialog.exec(); }
};

} // namespace

AutoPlayDialogs& ProgramAutoPlayDialogs() {
    // One object shared by all callers, created on the first call.
    static CProgramAutoPlayDialogs dialogs;
    return dialogs;
}

CAutoPlayDlg::CAutoPlayDlg(QStringList& files, int32_t& zoom, AutoPlayDialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_files(files), m_nZoom(zoom), m_dialogs(dialogs) {
    setWindowTitle(QString::fromUtf8("連続再生"));

    auto* filesBox = new QGroupBox(QString::fromUtf8("連続再生するﾌｧｲﾙ"), this);
    m_pList = new QListWidget(filesBox);
    m_pList->setObjectName(QStringLiteral("Control1029"));
    auto* add = new QPushButton(QString::fromUtf8("ﾌｧｲﾙの追加(&A)..."), filesBox);
    add->setObjectName(QStringLiteral("Control1007"));
    // Push buttons in a QDialog are auto-default, so without this Enter would press the button
    // that has the focus instead of OK.
    add->setAutoDefault(false);
    auto* clear = new QPushButton(QString::fromUtf8("ﾌｧｲﾙのｸﾘｱ(&C)"), filesBox);
    clear->setObjectName(QStringLiteral("Control1008"));
    clear->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &CAutoPlayDlg::OnAddFiles);
    connect(clear, &QPushButton::clicked, this, &CAutoPlayDlg::OnClearFiles);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addWidget(add);
    fileButtons->addWidget(clear);
    fileButtons->addStretch();
    auto* filesLayout = new QVBoxLayout(filesBox);
    filesLayout->addWidget(m_pList);
    filesLayout->addLayout(fileButtons);

    auto* zoomBox = new QGroupBox(QString::fromUtf8("拡大・縮小"), this);
    m_pZoom = new QComboBox(zoomBox);
    m_pZoom->setObjectName(QStringLiteral("Control1030"));
    for (const char* text : kZoomTexts)
        m_pZoom->addItem(QString::fromUtf8(text));
    auto* zoomLayout = new QVBoxLayout(zoomBox);
    zoomLayout->addWidget(m_pZoom);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("ｷｬﾝｾﾙ"));
    // OK goes to this class's accept, which stores the choices, while Cancel goes straight to
    // QDialog and stores nothing.
    connect(buttons, &QDialogButtonBox::accepted, this, &CAutoPlayDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filesBox);
    layout->addWidget(zoomBox);
    layout->addWidget(buttons);

    for (const QString& path : std::as_const(m_files))
        AddString(path);
    // The combo box must already hold its entries, or there would be nothing for the index to
    // select.
    m_pZoom->setCurrentIndex(m_nZoom);
    MakeFixedSizeDialog(*this);
}

// Returns the entries in the order shown, which is sorted and not the order in which they were
// added.
QStringList CAutoPlayDlg::Entries() const {
    QStringList entries;
    for (int i = 0; i < m_pList->count(); ++i)
        entries.append(m_pList->item(i)->text());
    return entries;
}

// Keeps the list sorted without regard to case by walking up from the end. Adding "B.gif" to
// "a.gif" and "c.gif" starts at row 2, passes "c.gif" and inserts at row 1. An equal text goes
// after the one already there, as duplicates are not checked here.
void CAutoPlayDlg::AddString(const QString& text) {
    int row = m_pList->count();
    while (row > 0 && m_pList->item(row - 1)->text().compare(text, Qt::CaseInsensitive) > 0)
        --row;
    m_pList->insertItem(row, text);
}

// Gives the first row whose text starts with the prefix, ignoring case, or -1. It is not a test
// for equality: "clip.mp" finds "clip.mpg".
int CAutoPlayDlg::FindString(const QString& prefix) const {
    for (int i = 0; i < m_pList->count(); ++i) {
        if (m_pList->item(i)->text().startsWith(prefix, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

void CAutoPlayDlg::OnAddFiles() {
    QStringList paths;
    if (!m_dialogs.GetOpenFileNames(this, QString::fromUtf8(kAutoPlayFilter), paths))
        return;
    // An entry that begins with the path already stands for it.
    for (const QString& path : std::as_const(paths)) {
        // The search sees paths added earlier in this loop too, so a repeated path within one
        // selection is also added once.
        if (FindString(path) < 0)
            AddString(path);
    }
}

void CAutoPlayDlg::OnClearFiles() {
    m_pList->clear();
}

void CAutoPlayDlg::accept() {
    // Both values are stored before QDialog::accept closes the dialog, so they are ready when exec
    // returns.
    m_files = Entries();
    m_nZoom = m_pZoom->currentIndex();
    QDialog::accept();
}

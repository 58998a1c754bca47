/*
 * Finds out why a file did not open by testing the file system from the plainest cause on; a file
 * that exists, is no folder, can be read and is not empty is put down to its content, worded by
 * document kind.
 */
#include "app/OpenFailure.h"

#include <QFile>
#include <QFileInfo>

namespace {

OpenFailure ContentFailure(DocumentKind kind) {
    switch (kind) {
    case DocumentKind::Gif:
        return {QStringLiteral("not a GIF file this program reads"),
                QString::fromUtf8("このﾌﾟﾛｸﾞﾗﾑで読めるGIFﾌｧｲﾙではありません")};
    case DocumentKind::Bmp:
        return {QStringLiteral("not a BMP picture this program reads"),
                QString::fromUtf8("このﾌﾟﾛｸﾞﾗﾑで読めるﾋﾞｯﾄﾏｯﾌﾟではありません")};
    case DocumentKind::Script:
        return {QStringLiteral("not a script this program reads, or a picture it names is missing"),
                QString::fromUtf8("読めないｽｸﾘﾌﾟﾄか、ｽｸﾘﾌﾟﾄの画像ﾌｧｲﾙが見つかりません")};
    // Leaves the switch for the return below, which also gives a value outside the enumeration an
    // answer.
    case DocumentKind::Movie:
        break;
    }
    return {QStringLiteral("not a movie this program plays"),
            QString::fromUtf8("このﾌﾟﾛｸﾞﾗﾑで再生できる動画ではありません")};
}

} // namespace

OpenFailure DescribeOpenFailure(const QString& path, DocumentKind kind) {
    const QFileInfo info(path);
    if (!info.exists())
        return {QStringLiteral("no such file"), QString::fromUtf8("ﾌｧｲﾙが見つかりません")};
    // Tested before the trial open, because opening a folder fails too and would be reported as
    // missing permission.
    if (info.isDir())
        return {QStringLiteral("is a folder"), QString::fromUtf8("ﾌｫﾙﾀﾞです")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot be read (no permission)"),
                QString::fromUtf8("読み取りが許可されていません")};
    if (file.size() == 0)
        return {QStringLiteral("the file is empty"), QString::fromUtf8("ﾌｧｲﾙが空です")};
    return ContentFailure(kind);
}

#include "platform/automation/OleError.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/xls/XlsWriter.h"
#include "platform/spreadsheet/xlsx/XlsxWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

namespace {

[[noreturn]] void fail(const QString& fileName, const QString& why) {
    throw EOleError(QStringLiteral("Cannot save \"%1\": %2").arg(QDir::toNativeSeparators(fileName), why));
}

void checkTarget(const QFileInfo& target) {
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        fail(target.filePath(), QStringLiteral("the folder %1 does not exist").arg(folder.filePath()));
    if (target.isDir()) fail(target.filePath(), QStringLiteral("it is a folder"));
    if (target.exists() && !target.isWritable())
        fail(target.filePath(), QStringLiteral("the file is read-only"));
}

void saveXls(const WorkbookData& book, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail(path, file.errorString());
    QString error;
    if (!writeXlsWorkbook(book, file, &error)) {
        file.cancelWriting();
        fail(path, error);
    }
    if (!file.commit()) fail(path, file.errorString());
}

// The writer library opens files by name, so it writes a named temporary file that is renamed into place.
void saveXlsx(const WorkbookData& book, const QString& path) {
    const QFileInfo target(path);
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open()) fail(path, temp.errorString());
    temp.close();
    QString error;
    if (!writeXlsxWorkbook(book, temp.fileName(), &error)) fail(path, error);
    const QFileDevice::Permissions permissions = target.exists()
                                                     ? QFile::permissions(path)
                                                     : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(temp.fileName(), permissions);
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
}

} // namespace

void saveWorkbookAs(const WorkbookData& book, const QString& fileName) {
    if (fileName.trimmed().isEmpty()) throw EOleError(QStringLiteral("Cannot save: the file name is empty"));
    const QFileInfo target(fileName);
    checkTarget(target);
    if (target.suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        saveXlsx(book, target.absoluteFilePath());
    else
        saveXls(book, target.absoluteFilePath());
}

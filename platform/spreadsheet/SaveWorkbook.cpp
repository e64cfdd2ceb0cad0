/*
 * Saves a workbook's data to a file: the target is checked, the suffix picks the writer, and the
 * writer fills a FileReplacement that takes the target's place on commit. Failures end in an
 * EOleError naming the file and the reason.
 */
#include "platform/automation/OleError.h"
#include "platform/spreadsheet/FileReplacement.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/xls/XlsWriter.h"
#include "platform/spreadsheet/xlsx/XlsxWriter.h"

#include <QDir>
#include <QFileInfo>


namespace {

[[noreturn]] void fail(const QString& fileName, const QString& why) {
    throw EOleError(QStringLiteral("Cannot save \"%1\": %2").arg(QDir::toNativeSeparators(fileName), why));
}

// Runs before a temporary file is made. The read-only test matters because a rename needs write
// access to the folder, not to the file it replaces.
void checkTarget(const QFileInfo& target) {
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        fail(target.filePath(), QStringLiteral("the folder %1 does not exist").arg(folder.filePath()));
    if (target.isDir()) fail(target.filePath(), QStringLiteral("it is a folder"));
    if (target.exists() && !target.isWritable())
        fail(target.filePath(), QStringLiteral("the file is read-only"));
}

void saveXls(const WorkbookData& book, const QString& path) {
    FileReplacement file(path);
    QString error;
    // The chain stops at the first failing step, so error holds that step's reason.
    if (!file.open(&error) || !writeXlsWorkbook(book, file.device(), &error) || !file.commit(&error))
        fail(path, error);
}

void saveXlsx(const WorkbookData& book, const QString& path) {
    FileReplacement file(path);
    QString error;
    if (!file.open(&error) || !writeXlsxWorkbook(book, file.device(), &error) || !file.commit(&error))
        fail(path, error);
}

} // namespace

void saveWorkbookAs(const WorkbookData& book, const QString& fileName) {
    if (fileName.trimmed().isEmpty()) throw EOleError(QStringLiteral("Cannot save: the file name is empty"));
    const QFileInfo target(fileName);
    checkTarget(target);
    // Only the last suffix counts, in either case: "a.XLSX" is written as xlsx, "a.xlsx.bak" and
    // "a" as xls.
    if (target.suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        saveXlsx(book, target.absoluteFilePath());
    else
        saveXls(book, target.absoluteFilePath());
}

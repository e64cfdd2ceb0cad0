#include "platform/automation/OleError.h"
#include "platform/spreadsheet/OutputFile.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/xls/XlsWriter.h"
#include "platform/spreadsheet/xlsx/XlsxWriter.h"

#include <QDir>

namespace {

[[noreturn]] void fail(const QString& fileName, const QString& why) {
    throw EOleError(QStringLiteral("Cannot save \"%1\": %2").arg(QDir::toNativeSeparators(fileName), why));
}

void saveXls(const WorkbookData& book, const QString& path) {
    OutputFile file(path);
    QString error;
    if (!file.open(OutputFile::Access::Seekable, &error) || !writeXlsWorkbook(book, file.device(), &error) ||
        !file.commit(&error))
        fail(path, error);
}

// The writer library opens files by name: it writes the temporary file by its name.
void saveXlsx(const WorkbookData& book, const QString& path) {
    OutputFile file(path);
    QString error;
    if (!file.open(OutputFile::Access::ByName, &error) ||
        !writeXlsxWorkbook(book, file.temporaryPath(), &error) || !file.commit(&error))
        fail(path, error);
}

} // namespace

void saveWorkbookAs(const WorkbookData& book, const QString& fileName) {
    if (fileName.trimmed().isEmpty()) throw EOleError(QStringLiteral("Cannot save: the file name is empty"));
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        saveXlsx(book, fileName);
    else
        saveXls(book, fileName);
}

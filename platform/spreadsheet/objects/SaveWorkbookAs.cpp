/*
 * Saves a workbook in the format its file name's ending picks. saveWorkbookAs chooses the writer
 * and the access it needs, and save runs it on an OutputFile. Failures reported on the way end in
 * fail, which throws an EOleError with the file name and the reason.
 */
#include "platform/spreadsheet/objects/SaveWorkbookAs.h"

#include "platform/automation/OleError.h"
#include "platform/core/OutputFile.h"
#include "platform/core/UserTexts.h"
#include "platform/spreadsheet/xls/XlsWriter.h"
#include "platform/spreadsheet/xlsx/XlsxWriter.h"

#include <QDir>

using namespace quelvar::automation;
using quelvar::core::OutputFile;

namespace quelvar::spreadsheet {

namespace {

[[noreturn]] void fail(const QString& fileName, const QString& why) {
    throw EOleError(core::texts::cannotSave(QDir::toNativeSeparators(fileName), why));
}

using Writer = bool (*)(const WorkbookData&, QIODevice&, QString*);

// The .xls writer patches what it wrote; the .xlsx writer only appends, so it can stream into a pipe.
void save(const WorkbookData& book, const QString& path, OutputFile::Access access, Writer write) {
    OutputFile file(path);
    QString error;
    // The first step to fail leaves its reason in error and skips the rest, so commit is never
    // reached after a failed write.
    if (!file.open(access, &error) || !write(book, file.device(), &error) || !file.commit(&error)) fail(path, error);
}

} // namespace

void saveWorkbookAs(const WorkbookData& book, const QString& fileName) {
    if (fileName.trimmed().isEmpty())
        throw EOleError(QStringLiteral("Não foi possível salvar: falta o nome do arquivo"));
    // Case does not matter: "Report.XLSX" gets the .xlsx writer. Any other ending, or none, gets
    // the .xls writer, with the name left as given.
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        save(book, fileName, OutputFile::Access::Sequential, writeXlsxWorkbook);
    else
        save(book, fileName, OutputFile::Access::Seekable, writeXlsWorkbook);
}

} // namespace quelvar::spreadsheet

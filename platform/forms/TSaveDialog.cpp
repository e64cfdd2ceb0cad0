#include "platform/forms/TSaveDialog.h"

#include "platform/forms/ModalHook.h"

#include <QApplication>
#include <QFileDialog>

namespace quelvar::forms {

QStringList TSaveDialog::nameFilters(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('(')))
            result << description;
        else
            result << QStringLiteral("%1 (%2)").arg(description, pattern);
    }
    return result;
}

QString TSaveDialog::filterExtension(const QString& nameFilter) {
    // "Pasta de trabalho do Excel (*.xlsx)": the first pattern's extension, when it names one.
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    const QString patterns = open < 0 ? nameFilter : nameFilter.mid(open + 1).chopped(1);
    const QString first = patterns.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const QString extension = first.startsWith(QLatin1String("*.")) ? first.mid(2) : QString();
    if (extension.contains(QLatin1Char('*')) || extension.contains(QLatin1Char('?'))) return QString();
    return extension;
}

bool TSaveDialog::Execute() {
    QFileDialog dialog(QApplication::activeWindow(), title_);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    // Our own dialog everywhere, so it behaves the same on every desktop and tests can drive it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !overwritePrompt_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = nameFilters(filter_);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    QString suffix = defaultExt_;
    if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    // A name typed without an extension takes the one of the type chosen, once the user picks another.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
        const QString extension = filterExtension(chosen);
        if (!extension.isEmpty()) dialog.setDefaultSuffix(extension);
    });
    if (!fileName_.isEmpty()) dialog.selectFile(fileName_);
    if (execModal(dialog) != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return false;
    fileName_ = files.first();
    return true;
}

} // namespace quelvar::forms

/*
 * Turns an error message or exception into a modal critical box, captioned from the running
 * program's file name.
 */
#include "platform/forms/ErrorReport.h"

#include "platform/core/ErrorMessage.h"
#include "platform/forms/ModalHook.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace quelvar::forms {

using namespace quelvar::core;

QString applicationTitle() {
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    // A file named QUELVAR.SQL.exe is cut to QUELVAR above and becomes Quelvar here.
    if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString errorReportText(const QString& message) {
    // Compares character codes: "Failed" gains a full stop, while "Failed!" stays as it is because
    // '!' sorts before '.'. The empty test must come first, as back() needs a character.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void showErrorReport(const QString& message) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorReportText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorReport"));
    execModal(box);
}

void showErrorReport(const std::exception& error) {
    showErrorReport(errorMessage(error));
}

} // namespace quelvar::forms

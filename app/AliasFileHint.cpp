#include "app/AliasFileHint.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quelvar::app {

namespace {

// Found beside the program first, so an installation unpacked anywhere points to its own copy.
QString exampleAliasFile() {
    const QString beside = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                           QStringLiteral("/" QUELVAR_EXAMPLES_FROM_BINDIR "/aliases.ini"));
    if (QFileInfo::exists(beside)) return beside;
    return QStringLiteral(QUELVAR_EXAMPLES_DIR "/aliases.ini");
}

} // namespace

QString missingAliasFileHint(const QString& location) {
    if (QFileInfo::exists(location)) return {};
    return QStringLiteral("Arquivo de aliases não encontrado: %1 (exemplo em %2)")
        .arg(location, exampleAliasFile());
}

} // namespace quelvar::app

#pragma once

#include <QString>

// What the window and the command line both tell the user, kept in one place so the two say it alike.
namespace quelvar::core::texts {

inline QString cannotConnect() {
    return QStringLiteral("Não foi Possivel Conectar ao Banco de Dados: ");
}
inline QString nothingToExport() {
    return QStringLiteral("Nenhum registro a ser Exportado!");
}
// Put before the reason the results were not saved.
inline QString resultsNotSaved() {
    return QStringLiteral("Não foi possível salvar os resultados: ");
}
inline QString cannotSave(const QString& fileName, const QString& why) {
    return QStringLiteral("Não foi possível salvar \"%1\": %2").arg(fileName, why);
}

} // namespace quelvar::core::texts

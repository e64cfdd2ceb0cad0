/*
 * Forwards the read-only check and transaction to the connection's engine, and holds the refusal
 * texts.
 */
#include "platform/data/ReadOnlyStatement.h"

#include "platform/data/Engines.h"

#include <utility>

namespace quelvar::data {

QString severalStatements() {
    return QStringLiteral("O texto tem mais de um comando SQL: só um comando que apenas lê dados é aceito");
}
QString changesData() {
    return QStringLiteral("O comando altera o banco de dados: só um comando que apenas lê dados é aceito");
}
QString returnsNoRows() {
    return QStringLiteral("O comando não devolve linhas: só um comando que apenas lê dados é aceito");
}

QString readOnlyRefusal(const QSqlDatabase& db, const QString& sql) {
    return engineFor(db).readOnlyRefusal(db, sql);
}

ReadOnlyTransaction::ReadOnlyTransaction(const QSqlDatabase& db)
    : rollback_(engineFor(db).beginReadOnly(db)) {}

// rollback_ is emptied before the call, so the destructor does nothing after an explicit end(); an
// empty function from the engine is skipped too.
void ReadOnlyTransaction::end() {
    if (const std::function<void()> rollback = std::exchange(rollback_, nullptr)) rollback();
}

} // namespace quelvar::data

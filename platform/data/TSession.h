#pragma once

#include "platform/engine/EngineSettings.h"

#include <QList>
#include <QObject>
#include <QString>

namespace quelvar::data {

class TDatabase;

// The database session: the databases that queries of the same owner find by name, and the engine's settings
// they connect with.
class TSession : public QObject {
    Q_OBJECT
public:
    // The platform's names, kept as the component's public surface; our own additions below are camelCase.
    explicit TSession(QObject* owner = nullptr, const QString& sessionName = QStringLiteral("Session1"),
                      engine::EngineSettings settings = {});
    ~TSession() override;

    QString SessionName() const { return sessionName_; }
    bool Active() const { return active_; }
    void SetActive(bool active);
    TDatabase* FindDatabase(const QString& databaseName) const;

    // Our own additions.
    const engine::EngineSettings& engineSettings() const { return settings_; }
    // Takes effect at the next connection.
    void setEngineSettings(engine::EngineSettings settings) { settings_ = std::move(settings); }

    void addDatabase(TDatabase* database);
    void removeDatabase(TDatabase* database);

private:
    QString sessionName_;
    bool active_ = true; // active from loading
    engine::EngineSettings settings_;
    QList<TDatabase*> databases_;
};

} // namespace quelvar::data

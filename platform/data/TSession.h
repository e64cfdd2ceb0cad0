#pragma once

#include <QList>
#include <QObject>
#include <QString>

class TDatabase;

// The database session: the registry through which queries find their connection by name.
class TSession : public QObject {
    Q_OBJECT
public:
    explicit TSession(QObject* owner = nullptr, const QString& sessionName = QStringLiteral("Session1"));
    ~TSession() override;

    QString SessionName() const { return sessionName_; }
    bool Active() const { return active_; }
    void SetActive(bool active);

    void addDatabase(TDatabase* database);
    void removeDatabase(TDatabase* database);
    TDatabase* FindDatabase(const QString& databaseName) const;

    static TSession* find(const QString& sessionName);

private:
    QString sessionName_;
    bool active_ = true; // active from loading
    QList<TDatabase*> databases_;
};

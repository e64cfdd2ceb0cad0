#pragma once

#include <QDialog>

class QLineEdit;
class QLabel;

namespace quelvar::forms {

// "Database Login": the database name, the user name and a masked password.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(const QString& databaseName, const QString& userName, QWidget* parent = nullptr);
    QString userName() const;
    QString password() const;

private:
    QLabel* databaseName_;
    QLineEdit* userName_;
    QLineEdit* password_;
};

// Shows the dialog; false when the user cancels. userName may be changed by the user.
bool loginDialog(const QString& databaseName, QString& userName, QString& password);

} // namespace quelvar::forms

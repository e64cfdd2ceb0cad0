/*
 * Asks for a user name and password in a modal form built in code. loginDialog fills the form,
 * runs it through execModal and copies the fields back only after it was accepted.
 */
#include "platform/forms/LoginDialog.h"

#include "platform/forms/ModalHook.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace quelvar::forms {

LoginDialog::LoginDialog(const QString& databaseName, const QString& userName, QWidget* parent)
    : QDialog(parent), databaseName_(new QLabel(databaseName, this)),
      userName_(new QLineEdit(userName, this)), password_(new QLineEdit(this)) {
    // The object names let code that receives the dialog, such as a modal hook, find its fields.
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("Database Login"));
    databaseName_->setObjectName(QStringLiteral("DatabaseName"));
    userName_->setObjectName(QStringLiteral("UserName"));
    password_->setObjectName(QStringLiteral("Password"));
    password_->setEchoMode(QLineEdit::Password);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The layout is installed on the dialog itself, which owns the labels, fields and buttons and
    // destroys them with it.
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Banco de dados:"), databaseName_);
    form->addRow(QStringLiteral("Usuário:"), userName_);
    form->addRow(QStringLiteral("Senha:"), password_);
    form->addRow(buttons);
    (userName.isEmpty() ? userName_ : password_)->setFocus();
}

QString LoginDialog::userName() const {
    return userName_->text();
}
QString LoginDialog::password() const {
    return password_->text();
}

// On cancel both arguments keep their old values. A password passed in is not shown: the field
// starts empty.
bool loginDialog(const QString& databaseName, QString& userName, QString& password) {
    LoginDialog dialog(databaseName, userName, QApplication::activeWindow());
    if (execModal(dialog) != QDialog::Accepted) return false;
    // The dialog is still alive after its loop ends, so its fields can be read here.
    userName = dialog.userName();
    password = dialog.password();
    return true;
}

} // namespace quelvar::forms

#pragma once

#include "platform/forms/ModalHook.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <deque>
#include <functional>

// Answers the program's modal boxes instead of a user, and keeps what each one showed.
class ModalRecorder {
public:
    struct Box {
        QString kind; // the dialog's object name
        QString caption;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    using Answer = std::function<int(QDialog&)>;

    ModalRecorder() {
        previous_ = quelvar::forms::setModalHook([this](QDialog& d) { return answer(d); });
    }
    ~ModalRecorder() { quelvar::forms::setModalHook(previous_); }

    // The next dialogs get these answers in turn; message boxes without one are answered OK,
    // any other dialog without one is cancelled.
    void thenAnswer(Answer answer) { answers_.push_back(std::move(answer)); }

    const QList<Box>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }
    QString texts() const {
        QStringList all;
        for (const Box& b : boxes_)
            all << b.caption + QStringLiteral(": ") + b.text;
        return all.join(QStringLiteral(" | "));
    }

private:
    int answer(QDialog& d) {
        Box box{d.objectName(), d.windowTitle(), {}, QMessageBox::NoIcon};
        if (auto* message = qobject_cast<QMessageBox*>(&d)) {
            box.text = message->text();
            box.icon = message->icon();
        }
        boxes_.append(box);
        if (!answers_.empty()) {
            Answer next = std::move(answers_.front());
            answers_.pop_front();
            return next(d);
        }
        return qobject_cast<QMessageBox*>(&d) ? int(QMessageBox::Ok) : int(QDialog::Rejected);
    }

    quelvar::forms::ModalHook previous_;
    std::deque<Answer> answers_;
    QList<Box> boxes_;
};
